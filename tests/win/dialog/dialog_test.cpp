// The dialog as the user first sees it: its place, size, caption, focus and frame, the tile
// it owns, and the program's main window on the taskbar. Places follow the display's size.
#include "form_fixture.h"

#include "harness.h"

#include <cstdint>
#include <utility>
#include <vector>

using pvtest::MainFormStateTest;
using pvtest::MainFormTest;
using pvtest::ModalWatcher;

namespace {

// 480 x 320, centred on the primary screen ((720, 380) on 1920 x 1080, (272, 224) on 1024 x 768).
RECT Dialog() { return pvtest::CentredIn(pvtest::PrimaryScreen(), 480, 320); }

RECT ClientOnScreen(HWND wnd)
{
    RECT r;
    GetClientRect(wnd, &r);
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LONG_PTR Style(HWND wnd) { return GetWindowLongPtrW(wnd, GWL_STYLE); }
LONG_PTR ExStyle(HWND wnd) { return GetWindowLongPtrW(wnd, GWL_EXSTYLE); }

} // namespace

TEST_F(MainFormStateTest, DialogIsCentred480x320WithItsCaption)
{
    EXPECT_EQ(Dialog(), WindowRect());
    EXPECT_EQ(L"Pixelvista v0.91", WindowCaption());
    EXPECT_EQ(u"Pixelvista", ui::Application->Title);
}

TEST_F(MainFormTest, DialogFocusesCheckButtonAndHidesTheTest)
{
    EXPECT_EQ(Form().BDeadPixel->Handle(), GetFocus());
    EXPECT_FALSE(Form().TestActive());
    EXPECT_FALSE(Form().spArea->Visible());
    EXPECT_FALSE(Form().pnPrepare->Visible());
    EXPECT_FALSE(IsWindowVisible(Form().pnPrepare->Handle()));
    EXPECT_TRUE(IsWindowVisible(Form().pnControl->Handle()));
    // the dialog page fills the client area
    EXPECT_EQ(ClientOnScreen(Wnd()), ScreenRect(*Form().pnControl));
}

TEST_F(MainFormTest, RightClickInDialogOpensNoMenu)
{
    EXPECT_EQ(nullptr, Form().PopupMenu());
    {
        ModalWatcher menus(L"#32768");
        const RECT page = ScreenRect(*Form().pnControl);
        Click(page.right - 20, page.bottom - 20, true); // the page's background
        ClickControl(*Form().BDeadPixel, true);
        ClickControl(*Form().Label3, true);
        EXPECT_TRUE(menus.Windows().empty());
        EXPECT_FALSE(Form().TestActive());
    }
    // The same watch does see the test's menu: the silence above is real.
    Key(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Form().TestActive(); }));
    ModalWatcher menus(L"#32768");
    Click(10, 10, true);
    ASSERT_EQ(1u, menus.Windows().size());
    EXPECT_FALSE(menus.Forced());
}

TEST_F(MainFormStateTest, PatternTileIsOnePixelCheckerboard)
{
    const ui::TBitmap* tile = Form().PatternTile();
    ASSERT_NE(nullptr, tile);
    BITMAP info{};
    ASSERT_EQ(int(sizeof(info)), GetObjectW(tile->Handle(), sizeof(info), &info));
    EXPECT_EQ(2, info.bmWidth);
    EXPECT_EQ(2, info.bmHeight);
    HDC screen = GetDC(nullptr);
    // the default format of new bitmaps: the screen's
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES), info.bmBitsPixel * info.bmPlanes);

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 2;
    bi.bmiHeader.biHeight = -2; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::uint32_t pixels[4] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    const int rows = GetDIBits(screen, tile->Handle(), 0, 2, pixels, &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(2, rows);
    // 0x00RRGGBB per pixel, rows top to bottom: (0,0) (1,0) / (0,1) (1,1)
    EXPECT_EQ(0x000000u, pixels[0] & 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, pixels[1] & 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, pixels[2] & 0xFFFFFF);
    EXPECT_EQ(0x000000u, pixels[3] & 0xFFFFFF);
}

TEST_F(MainFormTest, BorderStylesFrameTheWindow)
{
    struct Frame {
        bool caption;
        RECT window, client;
    };
    auto frame = [&] { return Frame{(Style(Wnd()) & WS_CAPTION) == WS_CAPTION, WindowRect(), ClientOnScreen(Wnd())}; };

    const Frame dialog = frame();
    EXPECT_TRUE(dialog.caption);
    EXPECT_FALSE(Style(Wnd()) & WS_THICKFRAME) << "a dialog frame is not resizable";
    EXPECT_GT(dialog.client.top, dialog.window.top);
    EXPECT_LT(dialog.client.right - dialog.client.left, 480);

    StartTest();
    const Frame full = frame();
    EXPECT_FALSE(full.caption);
    EXPECT_FALSE(Style(Wnd()) & (WS_THICKFRAME | WS_DLGFRAME | WS_BORDER));
    EXPECT_EQ(pvtest::PrimaryScreen(), full.window);
    EXPECT_EQ(full.window, full.client) << "no frame: the client area is the whole monitor";

    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    const Frame back = frame();
    EXPECT_TRUE(back.caption);
    EXPECT_EQ(dialog.window, back.window);
    EXPECT_EQ(dialog.client, back.client);
    // the taskbar button stays with the window through both frames
    EXPECT_TRUE(ExStyle(Wnd()) & WS_EX_APPWINDOW);
}

// ---- construction, watched from before the window exists ----

namespace {
std::vector<std::pair<HWND, RECT>> gVisibleBounds;

LRESULT CALLBACK RecordVisibleBounds(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && GetAncestor(call->hwnd, GA_ROOT) == call->hwnd && IsWindowVisible(call->hwnd)) {
        RECT r;
        GetWindowRect(call->hwnd, &r);
        gVisibleBounds.emplace_back(call->hwnd, r);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

TEST(MainFormConstruction, StoredDesignSizeIsNeverVisible)
{
    gVisibleBounds.clear();
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, RecordVisibleBounds, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    ui::Application->Initialize();
    ui::Application->MainFormOnTaskBar = true;
    ui::Application->Title = u"Pixelvista";
    ui::Application->CreateForm(MainForm);
    HWND wnd = MainForm->Handle();
    ASSERT_NE(nullptr, wnd);

    // constructed: still hidden, and already at its dialog size
    EXPECT_FALSE(IsWindowVisible(wnd));
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(480, r.right - r.left);
    EXPECT_EQ(320, r.bottom - r.top);
    EXPECT_EQ(480, MainForm->Width());
    EXPECT_EQ(320, MainForm->Height());

    MainForm->Show();
    EXPECT_TRUE(pvtest::WaitUntil([&] { return IsWindowVisible(wnd); }));
    UnhookWindowsHookEx(hook);

    int seen = 0;
    for (const auto& [w, bounds] : gVisibleBounds)
        if (w == wnd) {
            ++seen;
            EXPECT_EQ(Dialog(), bounds);
        }
    EXPECT_GT(seen, 0) << "the hook saw the window shown";
    MainForm->Free();
    MainForm = nullptr;
}

// ---- the real program, started as a user starts it ----

TEST(Program, MainWindowIsTheDialogAndCarriesTheTaskbarButton)
{
    const std::wstring program = pvtest::ProgramUnderTest();
    ASSERT_FALSE(program.empty()) << "pass --pv-program=<path of pixelvista.exe>";
    pvtest::Launched launched(program);
    ASSERT_TRUE(launched.Started()) << "cannot start " << GetLastError();
    HWND wnd = nullptr;
    std::size_t visible = 0;
    EXPECT_TRUE(pvtest::WaitUntil([&] {
        const pvtest::ProcessWindows w = pvtest::WindowsOf(launched.Pid());
        visible = w.boxes.size() + w.others.size();
        wnd = !w.others.empty() ? w.others.front() : !w.boxes.empty() ? w.boxes.front() : nullptr;
        return wnd != nullptr;
    }, 20000));
    if (wnd) {
        RECT r;
        GetWindowRect(wnd, &r);
        EXPECT_EQ(Dialog(), r);
        wchar_t caption[64] = {};
        GetWindowTextW(wnd, caption, 64);
        EXPECT_STREQ(L"Pixelvista v0.91", caption);
        EXPECT_EQ(1u, visible) << "one window: no separate application window";
        EXPECT_TRUE(ExStyle(wnd) & WS_EX_APPWINDOW);
        EXPECT_EQ(nullptr, GetWindow(wnd, GW_OWNER));
        PostMessageW(wnd, WM_CLOSE, 0, 0);
    }
    EXPECT_TRUE(launched.WaitExit(10000)) << "the program did not end on WM_CLOSE";
    EXPECT_EQ(0u, launched.ExitCode());
}

namespace {

// A font as the system has it: the LOGFONT behind a handle.
LOGFONTW FontOf(HFONT font)
{
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    return lf;
}

} // namespace

// Every control's stored caption, font and colours, as loaded from the form description:
// the library's values and, for windows, the text and font the window itself was given.
TEST_F(MainFormStateTest, LoadedControlsHoldTheStoredCaptionsFontsAndColours)
{
    const BYTE kRussian = RUSSIAN_CHARSET, kDefault = DEFAULT_CHARSET;
    const ui::TColor kInk = 3355443; // $333333
    struct Stored {
        const char* name;
        ui::TControl* control;
        const char16_t* caption; // null: no caption
        const wchar_t* fontName;
        int fontHeight;
        BYTE charset;
        ui::TFontStyles style;
        ui::TColor fontColour, colour;
    };
    TMainForm& f = Form();
    const Stored stored[] = {
        {"MainForm", &f, u"Pixelvista v0.91", L"Tahoma", -11, kRussian, 0, ui::clWindowText, ui::clBtnFace},
        {"pnControl", f.pnControl, nullptr, L"Tahoma", -11, kRussian, 0, ui::clWindowText, ui::clBtnFace},
        {"BDeadPixel", f.BDeadPixel, u"Проверка на дефектные пиксели", L"Tahoma", -11, kRussian, 0,
         ui::clWindowText, ui::clBtnFace},
        {"Label1", f.Label1, u"v0.91 © 2026 Pixelvista Project", L"Tahoma", -11, kRussian, 0,
         ui::clWindowText, ui::clBtnFace},
        {"Label2", f.Label2, u"Подробнее о проверке на дефектные пиксели:", L"Tahoma", -11, kRussian, 0,
         ui::clWindowText, ui::clBtnFace},
        {"Label3", f.Label3, u"Утилита для проверки ЖК-монитора", L"Tahoma", -11, kRussian, 0,
         ui::clWindowText, ui::clBtnFace},
        {"edWeb", f.edWeb, u"http://pv.test/notes/lcd/dead_pixels/", L"Tahoma", -11, kDefault, ui::fsUnderline,
         ui::clBlue, ui::clBtnFace},
        {"pnPrepare", f.pnPrepare, nullptr, L"Tahoma", -11, kRussian, 0, ui::clWindowText, ui::clWhite},
        {"lbReolution", f.lbReolution, u"lbReolution", L"Verdana", -15, kRussian, 0, kInk, ui::clWhite},
        {"lbPrepareTopText", f.lbPrepareTopText, u"lbPrepareTopText", L"Verdana", -11, kRussian, 0, kInk, ui::clWhite},
        {"lbMainText", f.lbMainText, u"lbMainText", L"Verdana", -12, kRussian, 0, kInk, ui::clWhite},
        {"lbPrepareBottomText", f.lbPrepareBottomText, u"lbPrepareBottomText", L"Verdana", -12, kRussian, 0, kInk,
         ui::clWhite},
        {"BStart", f.BStart, u"Вперед >>", L"Tahoma", -12, kRussian, 0, ui::clWindowText, ui::clWhite},
    };
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.name);
        ui::TControl& c = *s.control;
        EXPECT_EQ(s.name, c.Name);
        ui::TFont& font = *c.Font();
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s.fontName)), font.Name());
        EXPECT_EQ(s.fontHeight, font.Height());
        EXPECT_EQ(s.charset, font.Charset());
        EXPECT_EQ(s.style, font.Style());
        EXPECT_EQ(pvtest::Rgb(s.fontColour), pvtest::Rgb(font.Color()));
        EXPECT_EQ(pvtest::Rgb(s.colour), pvtest::Rgb(c.Color()));

        // What was handed to the system: the font's face, height, charset and style ...
        const LOGFONTW lf = FontOf(font.Handle());
        EXPECT_STREQ(s.fontName, lf.lfFaceName);
        EXPECT_EQ(s.fontHeight, lf.lfHeight);
        EXPECT_EQ(s.charset, lf.lfCharSet);
        EXPECT_EQ((s.style & ui::fsUnderline) != 0, lf.lfUnderline != 0);
        EXPECT_EQ((s.style & ui::fsBold) ? FW_BOLD : FW_NORMAL, lf.lfWeight);

        std::u16string caption;
        if (auto* label = dynamic_cast<ui::TLabel*>(&c))
            caption = label->Caption();
        else if (auto* button = dynamic_cast<ui::TButton*>(&c))
            caption = button->Caption();
        else if (auto* edit = dynamic_cast<ui::TEdit*>(&c))
            caption = edit->Text();
        else if (auto* form = dynamic_cast<ui::TForm*>(&c))
            caption = form->Caption();
        EXPECT_EQ(s.caption ? std::u16string(s.caption) : std::u16string(), caption);

        // ... and for the system's own controls, their window text and the font they draw with.
        auto* w = dynamic_cast<ui::TWinControl*>(&c);
        if (!w || w == &f || dynamic_cast<ui::TPanel*>(w))
            continue;
        wchar_t text[128] = {};
        GetWindowTextW(w->Handle(), text, 128);
        EXPECT_EQ(std::u16string(s.caption), std::u16string(reinterpret_cast<const char16_t*>(text)));
        const auto given = reinterpret_cast<HFONT>(SendMessageW(w->Handle(), WM_GETFONT, 0, 0));
        EXPECT_EQ(font.Handle(), given);
    }
}
