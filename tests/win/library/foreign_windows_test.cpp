// Any program on the desktop can send our windows messages that name a window of its own
// (WM_COMMAND's and WM_CTLCOLOR*'s lParam), set properties on any window, and write into a
// window's extra bytes. Only windows this thread made for controls are taken for controls: the
// others go to the default handling, and nothing written into a window of ours changes which
// control its messages reach. Another thread stands in for another program.
#include "form_fixture.h"
#include "harness.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using pvtest::MainFormStateTest;
using pvtest::MainFormTest;

// Windows made on a thread of their own, as another program would have them, each with a
// property under the name our library once read its control from.
class ForeignWindows {
public:
    explicit ForeignWindows(std::vector<HANDLE> properties) : FProperties(std::move(properties))
    {
        FReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        FThread = CreateThread(nullptr, 0, Run, this, 0, &FThreadId);
        WaitForSingleObject(FReady, 10000);
    }
    ~ForeignWindows()
    {
        PostThreadMessageW(FThreadId, WM_QUIT, 0, 0);
        WaitForSingleObject(FThread, 10000);
        CloseHandle(FThread);
        CloseHandle(FReady);
    }
    ForeignWindows(const ForeignWindows&) = delete;
    ForeignWindows& operator=(const ForeignWindows&) = delete;

    const std::vector<HWND>& Windows() const { return FWindows; }

private:
    static DWORD WINAPI Run(void* param)
    {
        auto* self = static_cast<ForeignWindows*>(param);
        for (HANDLE value : self->FProperties) {
            HWND wnd = CreateWindowExW(0, L"BUTTON", L"foreign", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
            SetPropW(wnd, L"Pixelvista.Control", value);
            self->FWindows.push_back(wnd);
        }
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists before we are ready
        SetEvent(self->FReady);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        for (HWND wnd : self->FWindows) {
            RemovePropW(wnd, L"Pixelvista.Control");
            DestroyWindow(wnd);
        }
        return 0;
    }

    std::vector<HANDLE> FProperties;
    std::vector<HWND> FWindows;
    HANDLE FReady = nullptr, FThread = nullptr;
    DWORD FThreadId = 0;
};

TEST_F(MainFormStateTest, MessagesNamingAnotherThreadsWindowsGoToTheDefaultHandling)
{
    // One property is an address nothing lives at; the other is our own check button, so a
    // library that trusted the property would start the test.
    const ForeignWindows foreign({reinterpret_cast<HANDLE>(0x41414140), static_cast<HANDLE>(static_cast<ui::TWinControl*>(Form().BDeadPixel))});
    ASSERT_EQ(2u, foreign.Windows().size());
    HWND receivers[] = {Wnd(), Form().pnControl->Handle(), Form().pnPrepare->Handle()};
    HDC dc = GetDC(Wnd());
    for (HWND other : foreign.Windows()) {
        ASSERT_NE(nullptr, other);
        const LPARAM named = reinterpret_cast<LPARAM>(other);
        for (HWND to : receivers) {
            SCOPED_TRACE(to == Wnd() ? "to the form" : to == Form().pnControl->Handle() ? "to the page" : "to the panel");
            SendMessageW(to, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), named);
            for (UINT msg : {WM_CTLCOLORBTN, WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT}) {
                const LRESULT expected = DefWindowProcW(to, msg, reinterpret_cast<WPARAM>(dc), named);
                EXPECT_EQ(expected, SendMessageW(to, msg, reinterpret_cast<WPARAM>(dc), named)) << "message " << msg;
            }
            NMHDR header{other, 1, BN_CLICKED};
            SendMessageW(to, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&header));
            DRAWITEMSTRUCT item{};
            item.CtlType = ODT_BUTTON;
            item.hwndItem = other;
            item.hDC = dc;
            SendMessageW(to, WM_DRAWITEM, 1, reinterpret_cast<LPARAM>(&item));
        }
    }
    ReleaseDC(Wnd(), dc);
    Settle();
    EXPECT_FALSE(Form().TestActive()) << "a foreign window's message clicked our button";

    // Our own button's notification still clicks it.
    SendMessageW(Form().pnControl->Handle(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Form().BDeadPixel->Handle()));
    EXPECT_TRUE(WaitFor([&] { return Form().TestActive(); }));
}

// The windows of our own class: the form and every window under it that is not a system control.
struct OwnClassWindows {
    explicit OwnClassWindows(HWND form) : atom(static_cast<ATOM>(GetClassLongPtrW(form, GCW_ATOM))), windows{form}
    {
        EnumChildWindows(form, Add, reinterpret_cast<LPARAM>(this));
    }
    static BOOL CALLBACK Add(HWND wnd, LPARAM param)
    {
        auto* self = reinterpret_cast<OwnClassWindows*>(param);
        if (GetClassLongPtrW(wnd, GCW_ATOM) == self->atom)
            self->windows.push_back(wnd);
        return TRUE;
    }
    ATOM atom;
    std::vector<HWND> windows;
};

// What another program can do to our windows: write `value` at every offset of their extra
// bytes, if they have any, then post each a left click at (1, 1).
struct Tampering {
    std::vector<HWND> windows;
    LONG_PTR value;
    int written = 0;

    static DWORD WINAPI Run(void* param)
    {
        auto* self = static_cast<Tampering*>(param);
        for (HWND wnd : self->windows) {
            const auto extra = static_cast<int>(GetClassLongPtrW(wnd, GCL_CBWNDEXTRA));
            for (int offset = 0; offset + static_cast<int>(sizeof(LONG_PTR)) <= extra; ++offset) {
                SetWindowLongPtrW(wnd, offset, self->value);
                ++self->written;
            }
            PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
            PostMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
        }
        return 0;
    }
};

// In front: it ends with a real click on the check button.
TEST_F(MainFormTest, WhatAnotherThreadWritesIntoOurWindowsChangesNoControlsMessages)
{
    const std::vector<HWND> windows = OwnClassWindows(Wnd()).windows;
    ASSERT_GE(windows.size(), 3u) << "the form, the page and the panel";
    const RECT place = WindowRect();
    // An address nothing lives at, and our own check button: a window procedure that took its
    // control from the window would fault on the one and click the other.
    for (LONG_PTR value : {static_cast<LONG_PTR>(0x41414140),
                           reinterpret_cast<LONG_PTR>(static_cast<ui::TWinControl*>(Form().BDeadPixel))}) {
        SCOPED_TRACE("value " + std::to_string(value));
        Tampering tampering{windows, value};
        HANDLE thread = CreateThread(nullptr, 0, Tampering::Run, &tampering, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
        CloseHandle(thread);
        std::printf("%d extra-byte writes into %u windows of ours\n", tampering.written,
                    static_cast<unsigned>(windows.size()));
        Settle();
        EXPECT_FALSE(Form().TestActive()) << "a click on the page or the panel started the test";
        EXPECT_EQ(place, WindowRect());
    }
    // The page and the check button still work.
    ClickControl(*Form().BDeadPixel);
    EXPECT_TRUE(WaitFor([&] { return Form().TestActive(); }));
}

} // namespace
