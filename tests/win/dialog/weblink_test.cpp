// The dialog page under the check button: description, version line, caption and the web
// address, and what a click on the address hands to the shell. The user's browser is played
// by browser_recorder.sh, which Wine's winebrowser starts with the address; it logs one line per
// start, so a test sees exactly what was opened and how often. On Windows there is no such
// stand-in, so the tests that open something run under Wine only.
//   weblink_test --pv-out=DIR [--pv-record-browser=UNIX-PATH-OF-browser_recorder.sh]
#include "browser_recorder.h"
#include "form_fixture.h"
#include "harness.h"

#include <objbase.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using pvtest::MainFormTest;

namespace {

// The host is short enough for the whole address to show in the 212-pixel edit.
const wchar_t kAddress[] = L"http://pv.test/notes/lcd/dead_pixels/";
constexpr DWORD kBrowserTimeoutMs = 30000;

const std::wstring kLogWin = pvtest::OutputPath(L"weblink-browser.log");
// A batch file that leaves a line in the log when something runs it.
const std::wstring kProbeWin = pvtest::OutputPath(L"weblink-probe.cmd");

std::wstring Backslashed(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::vector<std::string> LoggedLines() { return pvtest::FileLines(kLogWin); }

using pvtest::Joined;
using pvtest::Narrow;

// Processes this one started (winebrowser, cmd) that are still running.
int RunningChildren()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry))
        if (entry.th32ParentProcessID == GetCurrentProcessId())
            ++count;
    CloseHandle(snap);
    return count;
}

// How far `text` reaches when drawn unclipped in `font`, `ink` on `background`: one past its
// last column that is not the background. Drawn in the colours it has on screen, since the
// edges of smoothed text (grey or ClearType) depend on both.
int DrawnWidth(HFONT font, const std::wstring& text, COLORREF ink, COLORREF background)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 1000, 40);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap), oldFont = SelectObject(dc, font);
    RECT all{0, 0, 1000, 40};
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SetTextColor(dc, ink);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
    int end = 0;
    for (int x = 0; x < 1000; ++x)
        for (int y = 0; y < 40; ++y)
            if (GetPixel(dc, x, y) != background) {
                end = x + 1;
                break;
            }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return end;
}

// One past the last column of `r` (screen coordinates) that is not `background`, counted
// from r.left; 0 when there is none.
int InkEnd(const pvtest::ScreenCapture& shot, const RECT& r, COLORREF background)
{
    int end = 0;
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            if (shot.Pixel(x, y) != background) {
                end = x - r.left + 1;
                break;
            }
    return end;
}

bool IsCheckerboard(const pvtest::ScreenCapture& shot, const RECT& r)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = shot.Pixel(x, y);
            if ((c != RGB(0, 0, 0) && c != RGB(255, 255, 255)) || (x + 1 < r.right && c == shot.Pixel(x + 1, y)))
                return false;
        }
    return true;
}

// The parts of `r` outside `hole`: up to four bands, above, below, left and right of it.
std::vector<RECT> Outside(const RECT& r, const RECT& hole)
{
    RECT cut;
    if (!IntersectRect(&cut, &r, &hole))
        return {r};
    std::vector<RECT> bands;
    const RECT candidates[] = {{r.left, r.top, r.right, cut.top},
                               {r.left, cut.bottom, r.right, r.bottom},
                               {r.left, cut.top, cut.left, cut.bottom},
                               {cut.right, cut.top, r.right, cut.bottom}};
    for (const RECT& band : candidates)
        if (!IsRectEmpty(&band))
            bands.push_back(band);
    return bands;
}

// The address's edit as the screen shows it, in the edit's own columns: the row with the most
// pixels of the link's colour (the underline), its first and last such pixel, where the ink
// ends, and whether the four corners are the dialog's colour (no frame).
struct AddressOnScreen {
    int underline = -1, first = -1, last = -1, inkEnd = 0;
    bool faceCorners = false;
};

AddressOnScreen MeasureAddress(const pvtest::ScreenCapture& shot, COLORREF blue, COLORREF face)
{
    AddressOnScreen a;
    int bestRun = 0;
    for (int y = 0; y < shot.Height(); ++y) {
        int run = 0;
        for (int x = 0; x < shot.Width(); ++x)
            run += shot.Pixel(shot.bounds.left + x, shot.bounds.top + y) == blue;
        if (run > bestRun)
            bestRun = run, a.underline = y;
    }
    if (a.underline < 0)
        return a;
    for (int x = 0; x < shot.Width(); ++x)
        if (shot.Pixel(shot.bounds.left + x, shot.bounds.top + a.underline) == blue) {
            if (a.first < 0)
                a.first = x;
            a.last = x;
        }
    a.inkEnd = InkEnd(shot, shot.bounds, face);
    const RECT& b = shot.bounds;
    a.faceCorners = shot.Pixel(b.left, b.top) == face && shot.Pixel(b.right - 1, b.top) == face &&
                    shot.Pixel(b.left, b.bottom - 1) == face && shot.Pixel(b.right - 1, b.bottom - 1) == face;
    return a;
}

class WebLinkTest : public MainFormTest {
protected:
    void TearDown() override
    {
        // Nothing this test started may outlive it.
        EXPECT_TRUE(WaitFor([] { return RunningChildren() == 0; }, kBrowserTimeoutMs));
        MainFormTest::TearDown();
    }

    HWND Edit() { return Form().edWeb->Handle(); }
    // Counts the clicks that reach the address's handler.
    void CountClicks()
    {
        ui::TNotifyEvent handler = Form().edWeb->OnClick;
        ASSERT_TRUE(handler);
        Form().edWeb->OnClick = [this, handler](ui::TObject* sender) {
            ++FClicks;
            handler(sender);
        };
    }
    RECT EditRect() { return ScreenRect(*Form().edWeb); }
    // Clicks the address `dx` pixels right of its left edge: far enough apart, two clicks
    // are two clicks, not a double click.
    void ClickAddress(int dx)
    {
        const RECT r = EditRect();
        Click(r.left + dx, (r.top + r.bottom) / 2);
    }
    int FClicks = 0;
};

// Tests that let the address reach the shell, with the recorder as the browser.
class OpenedLinkTest : public WebLinkTest {
protected:
    void SetUp() override
    {
        const std::wstring script = pvtest::CommandLineOption(L"pv-record-browser");
        const std::string log = pvtest::UnixPath(kLogWin);
        if (!pvtest::UnderWine() || script.empty() || log.empty())
            GTEST_SKIP() << "the browser is played through Wine's browser setting (--pv-record-browser)";
        DeleteFileW(kLogWin.c_str());
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(kLogWin.c_str()));
        // winebrowser splits the entry into arguments and appends the address as the last one
        FRecorder = std::make_unique<pvtest::BrowserRecorder>(script, log);
        WebLinkTest::SetUp();
    }
    void TearDown() override
    {
        if (!FRecorder)
            return; // skipped: nothing was set up
        WebLinkTest::TearDown();
    }

    bool WaitForLines(std::size_t n)
    {
        return WaitFor([n] { return LoggedLines().size() >= n; }, kBrowserTimeoutMs);
    }
    // A valid address clicked last: once its line has arrived and every process started
    // since has ended, the log holds all that was opened before it.
    void ExpectOnlyTheAddressOpens()
    {
        SetWindowTextW(Edit(), kAddress);
        ClickAddress(30);
        ASSERT_TRUE(WaitForLines(1)) << "the recorder never ran";
        ASSERT_TRUE(WaitFor([] { return RunningChildren() == 0; }, kBrowserTimeoutMs));
        EXPECT_EQ(std::vector<std::string>{Narrow(kAddress)}, LoggedLines()) << Joined(LoggedLines());
    }

    std::unique_ptr<pvtest::BrowserRecorder> FRecorder;
};

// How many times COM is initialised on this thread (its apartment's references), read by an
// initialise-and-undo watched by an initialise spy; 0 where it is not.
int ComReferences()
{
    struct Spy : IInitializeSpy {
        DWORD references = 0;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
        {
            *out = iid == IID_IUnknown || iid == IID_IInitializeSpy ? this : nullptr;
            return *out ? S_OK : E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT hr, DWORD, DWORD refs) override
        {
            references = refs;
            return hr;
        }
        HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD) override { return S_OK; }
    } spy;
    ULARGE_INTEGER cookie{};
    if (FAILED(CoRegisterInitializeSpy(&spy, &cookie)))
        return -1;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr))
        CoUninitialize();
    CoRevokeInitializeSpy(cookie);
    return SUCCEEDED(hr) ? static_cast<int>(spy.references) - 1 : -1;
}

// First in this file: the program's first click on the address happens here.
TEST_F(OpenedLinkTest, FirstClickInitialisesComOnceApartmentThreaded)
{
    // Wine's imm32 initialises COM on a thread with windows already; Windows may not.
    const int before = ComReferences();
    ASSERT_GE(before, 0);
    ClickAddress(20);
    ASSERT_TRUE(WaitForLines(1)) << "the recorder never ran";
    ClickAddress(120);
    ASSERT_TRUE(WaitForLines(2));

    // Once, for both clicks, and held: the shell may use COM on this thread at any time.
    EXPECT_EQ(before + 1, ComReferences()) << "(is this test not the first to click the address?)";
    // A single-threaded apartment, as the shell's documentation asks of its callers.
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    ASSERT_EQ(S_OK, CoGetApartmentType(&type, &qualifier));
    EXPECT_TRUE(type == APTTYPE_MAINSTA || type == APTTYPE_STA) << "apartment type " << type;
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

TEST_F(OpenedLinkTest, ClickOpensTheAddressInTheBrowserOncePerClick)
{
    CountClicks();
    EXPECT_EQ(kAddress, std::wstring(reinterpret_cast<const wchar_t*>(Form().edWeb->Text().c_str())));
    ClickAddress(20);
    ASSERT_TRUE(WaitForLines(1)) << "the recorder never ran";
    EXPECT_EQ(std::vector<std::string>{Narrow(kAddress)}, LoggedLines());
    EXPECT_FALSE(Form().TestActive());

    ClickAddress(120);
    EXPECT_EQ(2, FClicks);
    ASSERT_TRUE(WaitForLines(2));
    ASSERT_TRUE(WaitFor([] { return RunningChildren() == 0; }, kBrowserTimeoutMs));
    EXPECT_EQ((std::vector<std::string>{Narrow(kAddress), Narrow(kAddress)}), LoggedLines()) << Joined(LoggedLines());
}

// The second press of a double click is a press, but no second click.
TEST_F(OpenedLinkTest, DoubleClickOpensTheAddressOnce)
{
    CountClicks();
    const RECT r = EditRect();
    const int x = r.left + 30, y = (r.top + r.bottom) / 2;
    DoubleClick(x, y);
    DWORD from = 0, to = 0;
    SendMessageW(Edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_LT(from, to) << "the edit saw a double click: it selects a word";
    EXPECT_EQ(1, FClicks);
    ASSERT_TRUE(WaitForLines(1)) << "the recorder never ran";
    // Both presses were handled in Settle: whatever they started is running or done.
    ASSERT_TRUE(WaitFor([] { return RunningChildren() == 0; }, kBrowserTimeoutMs));
    EXPECT_EQ(std::vector<std::string>{Narrow(kAddress)}, LoggedLines()) << Joined(LoggedLines());
}

TEST_F(OpenedLinkTest, PressOnTheAddressReleasedElsewhereOpensNothing)
{
    CountClicks();
    const RECT edit = EditRect();
    const RECT label = ScreenRect(*Form().Label2);
    const int y = (edit.top + edit.bottom) / 2;
    ASSERT_EQ("", pvtest::SendInputAndWait({pvtest::MouseInput(edit.left + 40, y, 0),
                                            pvtest::MouseInput(edit.left + 40, y, MOUSEEVENTF_LEFTDOWN),
                                            pvtest::MouseInput(label.left + 40, (label.top + label.bottom) / 2, 0)}));
    Settle();
    ASSERT_EQ("", pvtest::SendInputAndWait(
                      {pvtest::MouseInput(label.left + 40, (label.top + label.bottom) / 2, MOUSEEVENTF_LEFTUP)}));
    Settle();
    EXPECT_EQ(0, FClicks);
    ExpectOnlyTheAddressOpens();
    EXPECT_EQ(1, FClicks);
}

// Every text here, handed to the shell, runs something the log would show (see the next test).
std::vector<std::wstring> ProbeTexts()
{
    return {
        Backslashed(kProbeWin),               // a program on disk
        L"file:///" + kProbeWin,              // the same as a file address
        L"HTTP://",                           // a scheme without a host
        L"http:// pv.test/",                  // blanks
        L"http://pv.test/\" --new-window \"", // quotes
        L"http://pv.test/\r\nnotes",          // control characters
        L"mailto:someone@pv.test",            // another scheme
    };
}

void WriteProbe()
{
    std::ofstream probe(kProbeWin.c_str(), std::ios::binary);
    probe << "@echo probe %0>>\"" << Narrow(Backslashed(kLogWin)) << "\"\r\n";
}

TEST_F(OpenedLinkTest, ShellOpensEveryProbeWhenGivenItDirectly)
{
    // Shows that the probes of the next test would be seen if the link passed them on.
    WriteProbe();
    std::size_t lines = 0;
    for (const std::wstring& text : ProbeTexts()) {
        ShellExecuteW(Wnd(), L"OPEN", text.c_str(), L"", L"", SW_SHOWNORMAL);
        EXPECT_TRUE(WaitForLines(++lines)) << "not seen: " << Narrow(text);
        lines = LoggedLines().size();
    }
}

TEST_F(OpenedLinkTest, TextThatIsNotAWebAddressOpensNothing)
{
    WriteProbe();
    std::vector<std::wstring> texts = ProbeTexts();
    texts.insert(texts.end(), {L"C:\\windows\\system32\\calc.exe", L"cmd /c " + Backslashed(kProbeWin),
                               L"javascript:alert(1)", L"\\\\localhost\\C$\\windows\\notepad.exe",
                               L"notes/lcd/dead_pixels/", L""});
    CountClicks();
    int clicks = 0;
    for (const std::wstring& text : texts) {
        // any program on the desktop can do this
        SetWindowTextW(Edit(), text.c_str());
        ASSERT_EQ(Narrow(text), Narrow(reinterpret_cast<const wchar_t*>(Form().edWeb->Text().c_str())));
        ClickAddress(++clicks % 2 ? 10 : 110);
        EXPECT_EQ(clicks, FClicks) << "the click did not reach the handler: " << Narrow(text);
    }
    ExpectOnlyTheAddressOpens();
}

TEST_F(OpenedLinkTest, TabReachesTheAddressAndEnterThereOpensNothing)
{
    CountClicks();
    ASSERT_EQ(Form().BDeadPixel->Handle(), GetFocus());
    EXPECT_EQ(1, Form().edWeb->TabOrder());
    Key(VK_TAB);
    ASSERT_EQ(Edit(), GetFocus());
    Key(VK_RETURN);
    Key(VK_SPACE);
    EXPECT_FALSE(Form().TestActive());
    Key(VK_TAB);
    EXPECT_EQ(Form().BDeadPixel->Handle(), GetFocus());
    Key(VK_TAB, /*shift=*/true);
    EXPECT_EQ(Edit(), GetFocus());
    Key(VK_TAB, /*shift=*/true);
    EXPECT_EQ(Form().BDeadPixel->Handle(), GetFocus());
    EXPECT_EQ(0, FClicks);
    EXPECT_EQ(0, RunningChildren());
    ExpectOnlyTheAddressOpens();
}

TEST_F(WebLinkTest, TypingAndPastingLeaveTheAddressAsItIs)
{
    const wchar_t pasted[] = L"C:\\windows\\system32\\calc.exe";
    ASSERT_TRUE(OpenClipboard(Wnd()));
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof(pasted));
    memcpy(GlobalLock(mem), pasted, sizeof(pasted));
    GlobalUnlock(mem);
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, mem));
    CloseClipboard();

    Key(VK_TAB);
    ASSERT_EQ(Edit(), GetFocus());
    EXPECT_TRUE(GetWindowLongW(Edit(), GWL_STYLE) & ES_READONLY);
    auto textIsTheAddress = [&] {
        wchar_t text[256] = {};
        GetWindowTextW(Edit(), text, 256);
        return std::wstring(text) == kAddress;
    };
    for (bool selectAll : {false, true}) {
        SendMessageW(Edit(), EM_SETSEL, selectAll ? 0 : 7, selectAll ? -1 : 7);
        for (WORD vk : {WORD('X'), WORD(VK_BACK), WORD(VK_DELETE), WORD(VK_SPACE)})
            Key(vk);
        Key('V', false, /*ctrl=*/true);
        Key(VK_INSERT, /*shift=*/true);
        Key('X', false, /*ctrl=*/true);
        Key(VK_DELETE, /*shift=*/true);
        Key('Z', false, /*ctrl=*/true);
        EXPECT_TRUE(textIsTheAddress()) << "after keys, select all: " << selectAll;
        for (UINT msg : {WM_PASTE, WM_CUT, WM_CLEAR, EM_UNDO})
            SendMessageW(Edit(), msg, 0, 0);
        SendMessageW(Edit(), WM_CHAR, 'q', 1);
        EXPECT_TRUE(textIsTheAddress()) << "after messages, select all: " << selectAll;
    }
    EXPECT_EQ(kAddress, std::wstring(reinterpret_cast<const wchar_t*>(Form().edWeb->Text().c_str())));
    EXPECT_FALSE(Form().TestActive());
}

TEST_F(WebLinkTest, HandCursorOverTheAddressOnly)
{
    const RECT edit = EditRect();
    MoveMouse((edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), GetCursor());
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), info.hCursor);

    const RECT label = ScreenRect(*Form().Label2);
    MoveMouse((label.left + label.right) / 2, (label.top + label.bottom) / 2);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), GetCursor());
}

TEST_F(WebLinkTest, AddressLooksLikeALinkAndShowsInFull)
{
    const std::wstring address = kAddress;
    ASSERT_EQ(L"http://", address.substr(0, 7));
    ASSERT_EQ(L"/notes/lcd/dead_pixels/", address.substr(address.size() - 23));
    EXPECT_EQ(address, std::wstring(reinterpret_cast<const wchar_t*>(Form().edWeb->Text().c_str())));

    HWND edit = Edit();
    EXPECT_TRUE(Form().edWeb->ReadOnly());
    EXPECT_EQ(0, GetWindowLongW(edit, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE));
    EXPECT_EQ(0, GetWindowLongW(edit, GWL_STYLE) & (WS_BORDER | WS_DLGFRAME));
    EXPECT_TRUE(Form().edWeb->ParentColor());
    EXPECT_EQ(pvtest::Rgb(ui::clBtnFace), pvtest::Rgb(Form().edWeb->Color()));
    EXPECT_EQ(ui::TCursor::crHandPoint, Form().edWeb->Cursor());

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0));
    ASSERT_NE(nullptr, font);
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(font, sizeof(lf), &lf));
    EXPECT_STREQ(L"Tahoma", lf.lfFaceName);
    EXPECT_EQ(-11, lf.lfHeight);
    EXPECT_EQ(DEFAULT_CHARSET, lf.lfCharSet);
    EXPECT_TRUE(lf.lfUnderline);
    EXPECT_FALSE(lf.lfItalic || lf.lfStrikeOut || lf.lfWeight > FW_NORMAL);

    // Measured, the whole text fits between the edit's margins.
    SIZE extent{};
    {
        HDC dc = GetDC(edit);
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, address.c_str(), static_cast<int>(address.size()), &extent);
        SelectObject(dc, old);
        ReleaseDC(edit, dc);
    }
    RECT client;
    GetClientRect(edit, &client);
    const DWORD margins = static_cast<DWORD>(SendMessageW(edit, EM_GETMARGINS, 0, 0));
    const int left = LOWORD(margins), right = HIWORD(margins);
    const COLORREF blue = RGB(0, 0, 255), face = GetSysColor(COLOR_BTNFACE);
    const int drawn = DrawnWidth(font, address, blue, face);
    std::printf("address: %d px measured, %d px drawn; edit client %d px, margins %d + %d\n", int(extent.cx), drawn,
                int(client.right), left, right);
    EXPECT_EQ(212, client.right);
    EXPECT_LE(left + extent.cx + right, client.right);

    // On screen: blue, underlined, on the dialog's colour, and all of it: the ink reaches as far
    // as the text drawn unclipped, as far as the edit shows it (under Wine the screen and a
    // bitmap smooth text apart, and the screen's last edge may lie a pixel further), and the
    // underline, solid blue however text is smoothed, runs under the whole text. Real Tahoma's
    // ink reaches its advance, and a ClearType fringe may lie one pixel past it: the ink may
    // reach one pixel into the right margin.
    const int width = EditRect().right - EditRect().left;
    auto looksRight = [&](const AddressOnScreen& a) {
        return a.underline >= 0 && a.first == left && a.inkEnd - left >= std::min(drawn, width - left - right) &&
               a.inkEnd <= width - right + 1 && a.last + 1 == left + extent.cx && a.faceCorners;
    };
    // Once the edit's frame has reached the screen: a newly shown window's paint reaches it at the
    // compositor's next frame.
    AddressOnScreen a;
    pvtest::WaitForScreen(EditRect(), [&](const pvtest::ScreenCapture& s) {
        a = MeasureAddress(s, blue, face);
        return looksRight(a);
    });
    ASSERT_GE(a.underline, 0) << "no blue pixels";
    EXPECT_EQ(left, a.first);
    EXPECT_GE(a.inkEnd - left, std::min(drawn, width - left - right)) << "the address is cut off";
    EXPECT_LE(a.inkEnd, width - right + 1);
    EXPECT_EQ(left + extent.cx, a.last + 1) << "the underline stops short of the text";
    EXPECT_TRUE(a.faceCorners) << "a frame: corners not the dialog's colour";
}

TEST_F(WebLinkTest, LabelsShowTheirWholeCaptions)
{
    struct Expected {
        ui::TLabel* label;
        int left, top;
    };
    const Expected labels[] = {{Form().Label1, 18, 202}, {Form().Label2, 18, 234}, {Form().Label3, 18, 185}};
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const RECT page = ScreenRect(*Form().pnControl);
    // Where each caption's ink must end on screen, from the label's left edge.
    struct Ink {
        const char* name;
        RECT area;
        int end;
    };
    std::vector<Ink> inks;
    for (const Expected& e : labels) {
        ui::TLabel& l = *e.label;
        SCOPED_TRACE(l.Name);
        EXPECT_TRUE(l.AutoSize());
        EXPECT_TRUE(l.ParentFont());
        EXPECT_EQ(u"Tahoma", l.Font()->Name());
        EXPECT_EQ(-11, l.Font()->Height());
        EXPECT_EQ(RUSSIAN_CHARSET, l.Font()->Charset());
        EXPECT_EQ(pvtest::Rgb(ui::clWindowText), pvtest::Rgb(l.Font()->Color()));
        EXPECT_EQ(e.left, l.Left());
        EXPECT_EQ(e.top, l.Top());
        const std::wstring caption(reinterpret_cast<const wchar_t*>(l.Caption().c_str()));
        SIZE extent{};
        {
            HDC dc = GetDC(nullptr);
            HGDIOBJ old = SelectObject(dc, l.Font()->Handle());
            GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
            SelectObject(dc, old);
            ReleaseDC(nullptr, dc);
        }
        const int drawn = DrawnWidth(l.Font()->Handle(), caption, GetSysColor(COLOR_WINDOWTEXT), face);
        std::printf("%s: %d x %d measured, %d drawn\n", l.Name.c_str(), int(extent.cx), int(extent.cy), drawn);
        EXPECT_EQ(extent.cx, l.Width());
        EXPECT_EQ(13, l.Height());
        EXPECT_EQ(extent.cy, l.Height());
        EXPECT_LE(l.Left() + l.Width(), Form().pnControl->Width());
        // Real Tahoma's ink reaches its advance, and a ClearType fringe may lie one pixel past it.
        EXPECT_LE(drawn, l.Width() + 1);
        // On screen the ink ends where the caption drawn unclipped ends, or at the label's edge,
        // which clips it (nothing else is to the right of the labels).
        RECT r = ScreenRect(l);
        r.right = page.right;
        inks.push_back({l.Name.c_str(), r, std::min(drawn, l.Width())});
    }
    // Once the page's frame has reached the screen.
    const pvtest::ScreenCapture shot = pvtest::WaitForScreen(page, [&](const pvtest::ScreenCapture& c) {
        return std::all_of(inks.begin(), inks.end(), [&](const Ink& i) { return InkEnd(c, i.area, face) == i.end; });
    });
    for (const Ink& i : inks)
        EXPECT_EQ(i.end, InkEnd(shot, i.area, face)) << i.name << ": where the ink ends on screen";
}

TEST_F(WebLinkTest, PageReadsButtonDescriptionVersionCaptionAddress)
{
    TMainForm& f = Form();
    ui::TControl* order[] = {f.BDeadPixel, f.Label3, f.Label1, f.Label2, f.edWeb};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_LE(order[i]->Top() + order[i]->Height(), order[i + 1]->Top()) << order[i + 1]->Name;
    }
    const RECT client = ScreenRect(*f.pnControl);
    for (ui::TControl* c : order) {
        const RECT r = ScreenRect(*c);
        EXPECT_TRUE(r.left >= client.left && r.right <= client.right && r.bottom <= client.bottom) << c->Name;
    }
    SaveScreenshot(L"dialog", WindowRect());
}

TEST_F(WebLinkTest, PageIsHiddenDuringTheTestAndReturnsUnchanged)
{
    TMainForm& f = Form();
    ui::TControl* page[] = {f.Label1, f.Label2, f.Label3, f.edWeb};
    std::vector<ui::TRect> bounds;
    std::vector<ui::UnicodeString> texts;
    for (ui::TControl* c : page)
        bounds.push_back(c->BoundsRect());
    for (ui::TLabel* l : {f.Label1, f.Label2, f.Label3})
        texts.push_back(l->Caption());
    texts.push_back(f.edWeb->Text());
    // the page's strip, from the description to the address
    auto pageStrip = [&] {
        RECT r{f.Label3->Left(), f.Label3->Top(), f.edWeb->Left() + f.edWeb->Width(), f.edWeb->Top() + f.edWeb->Height()};
        MapWindowPoints(f.pnControl->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // The page as the screen shows it once painting and composition are done.
    bool settled = false;
    const pvtest::ScreenCapture before = pvtest::SteadyCapture(pageStrip(), 5000, &settled);
    ASSERT_TRUE(settled) << "the page kept changing on screen";

    StartTest();
    EXPECT_FALSE(IsWindowVisible(f.edWeb->Handle()));
    const RECT panel = ScreenRect(*f.pnPrepare);
    // Where each control sat on the page, the checkerboard shows, except where the panel covers
    // it (on a small display the panel reaches over the page's place).
    std::vector<std::pair<std::string, RECT>> bands;
    for (ui::TControl* c : page) {
        SCOPED_TRACE(c->Name);
        EXPECT_FALSE(c->Showing());
        RECT r{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
        MapWindowPoints(f.Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
        const std::vector<RECT> uncovered = Outside(r, panel);
        ASSERT_FALSE(uncovered.empty()) << "the panel covers all of it: nothing left to look at";
        for (const RECT& band : uncovered)
            bands.emplace_back(c->Name, band);
    }
    // Once the full screen's frame has reached the screen.
    const pvtest::ScreenCapture screen = pvtest::WaitForScreen(pvtest::PrimaryScreen(), [&](const pvtest::ScreenCapture& c) {
        return std::all_of(bands.begin(), bands.end(), [&](const auto& b) { return IsCheckerboard(c, b.second); });
    });
    for (const auto& b : bands)
        EXPECT_TRUE(IsCheckerboard(screen, b.second)) << b.first << " at " << b.second;

    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !f.TestActive(); }));
    Settle();
    EXPECT_TRUE(IsWindowVisible(f.edWeb->Handle()));
    for (std::size_t i = 0; i < std::size(page); ++i) {
        SCOPED_TRACE(page[i]->Name);
        EXPECT_TRUE(page[i]->Showing());
        EXPECT_EQ(bounds[i], page[i]->BoundsRect());
    }
    EXPECT_EQ(texts[0], f.Label1->Caption());
    EXPECT_EQ(texts[1], f.Label2->Caption());
    EXPECT_EQ(texts[2], f.Label3->Caption());
    EXPECT_EQ(texts[3], f.edWeb->Text());
    // Once the dialog's frame has reached the screen, it is the page as it was.
    const pvtest::ScreenCapture after =
        pvtest::WaitForScreen(pageStrip(), [&](const pvtest::ScreenCapture& c) { return c.bgr == before.bgr; });
    EXPECT_EQ(before.bounds.left, after.bounds.left);
    EXPECT_EQ(before.bounds.top, after.bounds.top);
    EXPECT_TRUE(before.bgr == after.bgr) << "the page looks different after the test";
}

} // namespace
