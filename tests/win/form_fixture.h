// A fixture that runs the real main form in this process: the application object, the form
// from its stored description, the message loop (with its keyboard preview), real input
// through SendInput, and waits on conditions with a bounded timeout.
#pragma once

#include "harness.h"
#include "main.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>


namespace pvtest {

// Input records as SendInput takes them; mouse positions are absolute screen pixels on the
// primary monitor.
INPUT KeyInput(WORD vk, bool up);
INPUT MouseInput(int x, int y, DWORD flags);

// The instruction panel's resolution line for a width x height display, spelt out here rather
// than taken from the program's texts: "Разрешение экрана: 1024 x 768" and a line break.
std::u16string ExpectedResolutionLine(int width, int height);

// The form shown and brought to the foreground, as the tests that give it real input or read
// its pixels need (keys go to the foreground window; a window in front of ours would take its
// clicks and cover its pixels). A system that refuses the foreground fails the test, saying so.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() = default;
    explicit MainFormTest(bool inFront) : FInFront(inFront) {}

    void SetUp() override;
    void TearDown() override;

    TMainForm& Form() { return *MainForm; }
    HWND Wnd() { return MainForm->Handle(); }

    // Runs the application's message loop until `condition` holds or `timeoutMs` passes.
    bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 5000);
    // Runs the loop until no message is waiting (input included): all effects of input
    // sent so far have happened, paints too.
    void Settle();

    // Real input, as a user would give it: it goes to the focused window.
    void Key(WORD vk, bool shift = false, bool ctrl = false);
    // A key held down: its press, `repeats` more key-downs while it is down (what the
    // system's auto-repeat sends), then its release.
    void HoldKey(WORD vk, int repeats);
    void MoveMouse(int x, int y);
    void Click(int x, int y, bool right = false);
    // Queues a right click and then keys, delivered in order: the keys reach the popup menu
    // that the click opens (its own loop runs inside the click's handler).
    void RightClickThenKeys(int x, int y, std::initializer_list<WORD> keys);

    // Screen rectangle of a control (windowed or graphic).
    RECT ScreenRect(ui::TControl& control);
    void ClickControl(ui::TControl& control, bool right = false);

    // The window's outer rectangle as the system reports it.
    RECT WindowRect();
    std::wstring WindowCaption();
    // Saves a capture of `area` (screen coordinates) as build/<name>.png.
    void SaveScreenshot(const wchar_t* name, const RECT& area);

private:
    bool FInFront = true;
};

// The form shown wherever the system puts it, in front or not: for tests that only read its
// state, with no input and no look at the screen.
class MainFormStateTest : public MainFormTest {
protected:
    MainFormStateTest() : MainFormTest(false) {}
};


// Watches, from a timer (which also fires inside a modal window's own loop), for modal windows
// of this thread: popup menus ("#32768") or message boxes ("#32770"). Each one that appears
// is recorded, then closed with a real Esc, so a test can open one by real input and go on.
class ModalWatcher {
public:
    struct Seen {
        std::wstring caption;            // window text: a message box's title
        std::vector<std::wstring> texts; // a menu's item captions, or a message box's texts
        RECT rect{};                     // where it showed, in screen coordinates
    };
    explicit ModalWatcher(const wchar_t* className);
    ~ModalWatcher();
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;

    const std::vector<Seen>& Windows() const { return FSeen; }
    // Some window ignored Esc for a second and was shut by force.
    bool Forced() const { return FForced; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void Check();

    std::wstring FClass;
    UINT_PTR FTimer = 0;
    HWND FOpen = nullptr;
    DWORD FEscSentAt = 0;
    std::vector<Seen> FSeen;
    bool FForced = false;
};

} // namespace pvtest
