// An exception that escapes an event handler ends up in the application's error box,
// captioned with the application's title, and the message loop carries on: the form still
// takes clicks and keys afterwards. A window that cannot be created, because the system
// refuses or because memory runs out, fails with an exception from its creation and no window
// left behind.
#include "form_fixture.h"

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

using pvtest::MainFormStateTest;
using pvtest::MainFormTest;
using pvtest::ModalWatcher;

namespace {

enum class Where { ButtonClick, FormKeyDown };
enum class What { StdException, Other };

struct ExceptionCase {
    Where where;
    What what;
};

[[noreturn]] void Throw(What what)
{
    if (what == What::StdException)
        throw std::runtime_error("handler failed on purpose");
    throw 42; // not derived from std::exception
}

class HandlerException : public MainFormTest, public ::testing::WithParamInterface<ExceptionCase> {
protected:
    // Gives the input that makes a handler throw: a click on a button added for it, or a
    // key that the form's keyboard preview passes to a throwing OnKeyDown.
    void MakeHandlerThrow()
    {
        const What what = GetParam().what;
        if (GetParam().where == Where::ButtonClick) {
            auto* button = new ui::TButton(&Form()); // owned and freed by the form
            button->SetCaption(u"Throw");
            button->SetBounds(250, 18, 100, 25);
            button->OnClick = [what](ui::TObject*) { Throw(what); };
            button->SetParent(Form().pnControl);
            Settle();
            ClickControl(*button);
        } else {
            ui::TKeyEvent original = Form().OnKeyDown;
            Form().OnKeyDown = [original, what](ui::TObject* sender, std::uint16_t& key, ui::TShiftState shift) {
                if (key == 'T')
                    Throw(what);
                original(sender, key, shift);
            };
            Key('T');
        }
    }
};

TEST_P(HandlerException, IsShownInTheErrorBoxAndTheLoopCarriesOn)
{
    {
        ModalWatcher boxes(L"#32770");
        MakeHandlerThrow();
        ASSERT_EQ(1u, boxes.Windows().size()) << "one error box";
        const ModalWatcher::Seen& box = boxes.Windows()[0];
        EXPECT_EQ(L"Pixelvista", box.caption);
        if (GetParam().what == What::StdException) {
            bool hasMessage = false;
            for (const std::wstring& text : box.texts)
                hasMessage = hasMessage || text == L"handler failed on purpose";
            EXPECT_TRUE(hasMessage) << "the box shows the exception's message";
        }
        EXPECT_FALSE(boxes.Forced()) << "Esc closes the box";
    }
    // The form still responds, to the mouse and to the keyboard.
    EXPECT_FALSE(Form().TestActive());
    ClickControl(*Form().BDeadPixel);
    ASSERT_TRUE(WaitFor([&] { return Form().TestActive(); }));
    Key(VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
}

INSTANTIATE_TEST_SUITE_P(Handlers, HandlerException,
                         ::testing::Values(ExceptionCase{Where::ButtonClick, What::StdException},
                                           ExceptionCase{Where::ButtonClick, What::Other},
                                           ExceptionCase{Where::FormKeyDown, What::StdException},
                                           ExceptionCase{Where::FormKeyDown, What::Other}),
                         [](const auto& info) {
                             return std::string(info.param.where == Where::ButtonClick ? "ButtonClick" : "FormKeyDown") +
                                    (info.param.what == What::StdException ? "StdException" : "OtherException");
                         });

} // namespace

namespace {

// A window of a class nobody registered: its creation must fail.
class UnregisteredClassWindow : public ui::TSystemControl {
public:
    using TSystemControl::TSystemControl;

protected:
    void FillCreateParams(CreateParams& params) override
    {
        TSystemControl::FillCreateParams(params);
        params.className = L"PixelvistaNoSuchClass";
    }
};

TEST_F(MainFormStateTest, WindowThatCannotBeCreatedSaysWhichAndTheSystemsError)
{
    auto* window = new UnregisteredClassWindow(&Form()); // owned and freed by the form
    window->Name = "pnMissing";
    try {
        window->SetParent(Form().pnControl); // the parent has its window: ours is made now
        FAIL() << "the window was created";
    } catch (const std::runtime_error& e) {
        // Windows says ERROR_CANNOT_FIND_WND_CLASS, Wine ERROR_CLASS_DOES_NOT_EXIST.
        const std::string prefix = "cannot create the window of pnMissing (error ", message = e.what();
        EXPECT_TRUE(message == prefix + std::to_string(ERROR_CANNOT_FIND_WND_CLASS) + ")" ||
                    message == prefix + std::to_string(ERROR_CLASS_DOES_NOT_EXIST) + ")")
            << message;
    }
    EXPECT_FALSE(window->HandleAllocated());
}

} // namespace

// This program's operator new fails once on demand, on the thread that asked: the way to give
// an allocation inside the library the bad_alloc of exhausted memory.
namespace {

std::atomic<DWORD> gFailNextAllocationOn{0}; // that thread's id, or 0

// Arms the failure for this thread's next allocation; disarmed when it has happened or at the
// end of the scope.
class NextAllocationFails {
public:
    NextAllocationFails() { gFailNextAllocationOn = GetCurrentThreadId(); }
    ~NextAllocationFails() { gFailNextAllocationOn = 0; }
    NextAllocationFails(const NextAllocationFails&) = delete;
    NextAllocationFails& operator=(const NextAllocationFails&) = delete;
    bool Happened() const { return gFailNextAllocationOn == 0; }
};

} // namespace

void* operator new(std::size_t size)
{
    DWORD thread = GetCurrentThreadId();
    if (gFailNextAllocationOn.load() == thread && gFailNextAllocationOn.compare_exchange_strong(thread, 0))
        throw std::bad_alloc();
    if (void* p = HeapAlloc(GetProcessHeap(), 0, size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

// A control whose first window finds no room in the library's table of windows: the first
// allocation while it is created fails, the table's insert (for our own class at WM_NCCREATE,
// inside the window procedure; for a system class right after CreateWindowEx).
template <class Control>
class NoRoomForTheFirstWindow : public Control {
public:
    using Control::Control;
    bool allocationFailed = false;

protected:
    HWND CreateHandle(const typename Control::CreateParams& params) override
    {
        if (attempts++ > 0)
            return Control::CreateHandle(params);
        NextAllocationFails failure;
        HWND wnd = Control::CreateHandle(params);
        allocationFailed = failure.Happened();
        return wnd;
    }

private:
    int attempts = 0;
};

int ChildWindows(HWND parent)
{
    int n = 0;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ++n;
    return n;
}

// Creation fails with the library's exception, leaves neither a window nor a handle, and the
// next attempt makes a working window.
template <class Control>
void CreationWithoutRoomFailsCleanly(TMainForm& form)
{
    auto* window = new NoRoomForTheFirstWindow<Control>(&form); // owned and freed by the form
    window->Name = "pnNoRoom";
    const HWND parent = form.pnControl->Handle();
    const int children = ChildWindows(parent);
    try {
        window->SetParent(form.pnControl); // the parent has its window: ours is made now
        FAIL() << "the window was created";
    } catch (const std::runtime_error& e) {
        const std::string prefix = "cannot create the window of pnNoRoom (error ", message = e.what();
        EXPECT_EQ(0u, message.rfind(prefix, 0)) << message;
    }
    EXPECT_TRUE(window->allocationFailed) << "the allocation did not fail: the test proves nothing";
    EXPECT_FALSE(window->HandleAllocated());
    EXPECT_EQ(children, ChildWindows(parent)) << "a window was left behind";

    window->HandleNeeded();
    ASSERT_TRUE(window->HandleAllocated());
    EXPECT_EQ(parent, GetParent(window->Handle()));
    EXPECT_EQ(window, ui::FindControl(window->Handle()));
    EXPECT_EQ(children + 1, ChildWindows(parent));
}

TEST_F(MainFormStateTest, OwnClassWindowWithoutRoomInTheTableIsNotCreated)
{
    CreationWithoutRoomFailsCleanly<ui::TPanel>(Form());
}

TEST_F(MainFormStateTest, SystemClassWindowWithoutRoomInTheTableIsNotCreated)
{
    CreationWithoutRoomFailsCleanly<ui::TButton>(Form());
}

} // namespace
