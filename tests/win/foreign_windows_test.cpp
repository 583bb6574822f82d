// Any program on the desktop can send our windows messages that name a window of its own
// (WM_COMMAND's and WM_CTLCOLOR*'s lParam), and set properties on any window. Only windows this
// thread made for controls are taken for controls: the others go to the default handling.
// Windows of another thread stand in for another program's.
#include "form_fixture.h"
#include "harness.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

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

TEST_F(MainFormTest, MessagesNamingAnotherThreadsWindowsGoToTheDefaultHandling)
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

} // namespace
