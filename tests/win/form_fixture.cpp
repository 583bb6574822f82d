#include "form_fixture.h"

#include "harness.h"

namespace pvtest {

namespace {
void SendInputs(INPUT* inputs, UINT count) { ASSERT_EQ(count, SendInput(count, inputs, sizeof(INPUT))); }
} // namespace

INPUT KeyInput(WORD vk, bool up)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

INPUT MouseInput(int x, int y, DWORD flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    // absolute coordinates run 0..65535 over the primary monitor
    in.mi.dx = static_cast<LONG>((x * 65536LL + GetSystemMetrics(SM_CXSCREEN) / 2) / GetSystemMetrics(SM_CXSCREEN));
    in.mi.dy = static_cast<LONG>((y * 65536LL + GetSystemMetrics(SM_CYSCREEN) / 2) / GetSystemMetrics(SM_CYSCREEN));
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    return in;
}

std::u16string ExpectedResolutionLine(int width, int height)
{
    std::u16string line = u"Разрешение экрана: ";
    for (char c : std::to_string(width) + " x " + std::to_string(height))
        line += static_cast<char16_t>(c);
    return line + u"\r\n";
}

void MainFormTest::SetUp()
{
    static bool initialised = false;
    if (!initialised) {
        ui::Application->Initialize();
        ui::Application->MainFormOnTaskBar = true;
        ui::Application->Title = u"Pixelvista";
        initialised = true;
    }
    ui::Application->CreateForm(MainForm);
    MainForm->Show();
    if (FInFront) {
        const std::string refused = BringToForeground(Wnd());
        ASSERT_TRUE(refused.empty()) << refused;
    }
    Settle();
}

void MainFormTest::TearDown()
{
    if (MainForm) {
        MainForm->Free();
        MainForm = nullptr;
    }
    // Release any key or button a failed test left pressed.
    Settle();
}

bool MainFormTest::WaitFor(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        ui::Application->ProcessMessages();
        if (condition())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void MainFormTest::Settle()
{
    // Input from SendInput is queued by the time it returns; paint requests follow it.
    WaitFor([] { return HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0; });
    ui::Application->ProcessMessages();
    GdiFlush();
}

void MainFormTest::Key(WORD vk, bool shift, bool ctrl)
{
    INPUT in[6];
    UINT n = 0;
    if (shift) in[n++] = KeyInput(VK_SHIFT, false);
    if (ctrl) in[n++] = KeyInput(VK_CONTROL, false);
    in[n++] = KeyInput(vk, false);
    in[n++] = KeyInput(vk, true);
    if (ctrl) in[n++] = KeyInput(VK_CONTROL, true);
    if (shift) in[n++] = KeyInput(VK_SHIFT, true);
    SendInputs(in, n);
    Settle();
}

void MainFormTest::HoldKey(WORD vk, int repeats)
{
    std::vector<INPUT> in(static_cast<std::size_t>(repeats) + 1, KeyInput(vk, false));
    in.push_back(KeyInput(vk, true));
    SendInputs(in.data(), static_cast<UINT>(in.size()));
    Settle();
}

void MainFormTest::MoveMouse(int x, int y)
{
    INPUT in = MouseInput(x, y, 0);
    SendInputs(&in, 1);
    Settle();
}

void MainFormTest::Click(int x, int y, bool right)
{
    INPUT in[3] = {MouseInput(x, y, 0), MouseInput(x, y, right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN),
                   MouseInput(x, y, right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP)};
    SendInputs(in, 3);
    Settle();
}

void MainFormTest::RightClickThenKeys(int x, int y, std::initializer_list<WORD> keys)
{
    std::vector<INPUT> in = {MouseInput(x, y, 0), MouseInput(x, y, MOUSEEVENTF_RIGHTDOWN),
                             MouseInput(x, y, MOUSEEVENTF_RIGHTUP)};
    for (WORD k : keys) {
        in.push_back(KeyInput(k, false));
        in.push_back(KeyInput(k, true));
    }
    SendInputs(in.data(), static_cast<UINT>(in.size()));
    Settle();
}

RECT MainFormTest::ScreenRect(ui::TControl& control)
{
    if (auto* w = dynamic_cast<ui::TWinControl*>(&control); w && w->HandleAllocated()) {
        RECT r;
        GetWindowRect(w->Handle(), &r);
        return r;
    }
    RECT r{control.Left(), control.Top(), control.Left() + control.Width(), control.Top() + control.Height()};
    MapWindowPoints(control.Parent()->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void MainFormTest::ClickControl(ui::TControl& control, bool right)
{
    const RECT r = ScreenRect(control);
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2, right);
}

RECT MainFormTest::WindowRect()
{
    RECT r{};
    GetWindowRect(Wnd(), &r);
    return r;
}

std::wstring MainFormTest::WindowCaption()
{
    wchar_t text[256] = {};
    GetWindowTextW(Wnd(), text, 256);
    return text;
}

void MainFormTest::SaveScreenshot(const wchar_t* name, const RECT& area)
{
    Settle();
    EXPECT_TRUE(SavePng(CaptureRect(area), OutputPath(std::wstring(name) + L".png")));
}


// ---- ModalWatcher ----

namespace {
ModalWatcher* gWatcher = nullptr; // one at a time: the timer procedure has no context
} // namespace

ModalWatcher::ModalWatcher(const wchar_t* className) : FClass(className)
{
    EXPECT_EQ(nullptr, gWatcher) << "one ModalWatcher at a time";
    gWatcher = this;
    FTimer = SetTimer(nullptr, 0, 10, Tick);
    EXPECT_NE(0u, FTimer);
}

ModalWatcher::~ModalWatcher()
{
    KillTimer(nullptr, FTimer);
    gWatcher = nullptr;
}

void CALLBACK ModalWatcher::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (gWatcher)
        gWatcher->Check();
}

namespace {
struct Search {
    const std::wstring* className;
    HWND found;
};

BOOL CALLBACK FindVisibleOfClass(HWND w, LPARAM p)
{
    auto* s = reinterpret_cast<Search*>(p);
    if (IsWindowVisible(w) && lstrcmpiW(ClassOf(w).c_str(), s->className->c_str()) == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectStaticTexts(HWND w, LPARAM p)
{
    if (lstrcmpiW(ClassOf(w).c_str(), L"Static") == 0 && !TextOf(w).empty())
        reinterpret_cast<std::vector<std::wstring>*>(p)->push_back(TextOf(w));
    return TRUE;
}
} // namespace

void ModalWatcher::Check()
{
    Search search{&FClass, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindVisibleOfClass, reinterpret_cast<LPARAM>(&search));
    HWND found = search.found;
    if (!found) {
        FOpen = nullptr;
        return;
    }
    if (found == FOpen) {
        if (GetTickCount() - FEscSentAt > 1000) {
            FForced = true;
            if (FClass == L"#32768")
                EndMenu();
            else
                PostMessageW(found, WM_CLOSE, 0, 0);
            FEscSentAt = GetTickCount();
        }
        return;
    }
    Seen seen;
    seen.caption = TextOf(found);
    GetWindowRect(found, &seen.rect);
    if (HMENU menu = reinterpret_cast<HMENU>(SendMessageW(found, MN_GETHMENU, 0, 0))) {
        for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
            wchar_t item[256] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), item, 256, MF_BYPOSITION);
            seen.texts.push_back(item);
        }
    } else {
        EnumChildWindows(found, CollectStaticTexts, reinterpret_cast<LPARAM>(&seen.texts));
    }
    FSeen.push_back(std::move(seen));
    FOpen = found;
    FEscSentAt = GetTickCount();
    INPUT esc[2] = {KeyInput(VK_ESCAPE, false), KeyInput(VK_ESCAPE, true)};
    SendInput(2, esc, sizeof(INPUT));
}

} // namespace pvtest
