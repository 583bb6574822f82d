// Helpers for tests that drive real windows (under Wine, or on Windows itself): waiting on
// conditions while the message loop runs, reading back the pixels that reached the screen, and
// the paths a test program is given at run time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Rectangles compare and print in assertions (gtest finds these in the global namespace).
inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r)
{
    return os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace pvtest {

// Dispatches every message waiting in this thread's queue.
void PumpMessages();

// Pumps messages and re-checks `condition` until it holds or `timeout_ms` has passed.
// Returns the last result of `condition`.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms = 5000);

// A copy of screen pixels; coordinates are screen coordinates.
struct ScreenCapture {
    RECT bounds{};                  // the captured screen rectangle
    std::vector<std::uint32_t> bgr; // 0x00RRGGBB per pixel, rows top to bottom

    int Width() const { return bounds.right - bounds.left; }
    int Height() const { return bounds.bottom - bounds.top; }
    bool Contains(int x, int y) const;
    // The colour at screen point (x, y) as a COLORREF (0x00BBGGRR); CLR_INVALID outside.
    COLORREF Pixel(int x, int y) const;
};

// Whether each channel of `pixel` lies between those of `a` and `b` (either way round): what
// smoothed text of colour `b` on `a` gives, grey or ClearType.
bool Between(COLORREF pixel, COLORREF a, COLORREF b);

// The primary monitor as the system reports it now: (0, 0) to SM_CXSCREEN x SM_CYSCREEN. Tests
// take every expected place from it, so they hold on whatever desktop they run on.
RECT PrimaryScreen();
// A `width` x `height` rectangle centred in `area` as the program centres its windows: each
// half of the difference truncated toward zero, so the 640-pixel panel on a 601-pixel screen
// starts at -19, not -20.
RECT CentredIn(const RECT& area, int width, int height);

// Copies the whole virtual screen (all monitors) through the screen DC.
ScreenCapture CaptureScreen();
// Copies one rectangle of the screen, e.g. a window's GetWindowRect.
ScreenCapture CaptureRect(const RECT& area);

// Writes the capture as an 8-bit RGB PNG. Returns false if the file cannot be written.
bool SavePng(const ScreenCapture& capture, const std::wstring& path);

// Every path a test program needs comes from its command line, as ctest passes it (no path is
// compiled in; under Wine the build tree is on drive Z:, on Windows it is where it was built):
//   --pv-program=PATH   the pixelvista.exe under test
//   --pv-out=DIR        where captures and logs go; without it, the folder of the test program
// The value of --NAME=VALUE (name given without the dashes); empty when it is not there.
std::wstring CommandLineOption(const wchar_t* name);
// --pv-program; empty when the command line names none.
std::wstring ProgramUnderTest();
// `fileName` in the output folder.
std::wstring OutputPath(const std::wstring& fileName);

// A command-line argument (ANSI, as Wine passes it) as a wide string.
inline std::wstring WideArgument(const char* arg)
{
    const int chars = MultiByteToWideChar(CP_ACP, 0, arg, -1, nullptr, 0);
    std::wstring out(chars > 0 ? static_cast<std::size_t>(chars - 1) : 0, L'\0');
    if (chars > 1)
        MultiByteToWideChar(CP_ACP, 0, arg, -1, &out[0], chars);
    return out;
}

// True when this process runs under Wine rather than on Windows.
bool UnderWine();
// Under Wine: the Unix path of a Windows path (for programs Wine starts on the Unix side);
// empty on Windows or when it has none.
std::string UnixPath(const std::wstring& path);

// ---- other processes: the built program, started as a user starts it ----

// A started program, ended (by force if it still runs) and cleaned up however the test leaves it.
class Launched {
public:
    // `directory`: the folder it starts in; empty for this process's own.
    explicit Launched(const std::wstring& program, const std::wstring& arguments = L"",
                      const std::wstring& directory = L"");
    ~Launched();
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    bool Started() const { return FStarted; }
    DWORD Pid() const { return FInfo.dwProcessId; }
    bool Exited() const { return WaitExit(0); }
    bool WaitExit(DWORD ms) const { return WaitForSingleObject(FInfo.hProcess, ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() const;

private:
    PROCESS_INFORMATION FInfo{};
    bool FStarted = false;
};

// The visible top-level windows of a process: its message boxes, and all the others.
struct ProcessWindows {
    std::vector<HWND> boxes, others;
};
ProcessWindows WindowsOf(DWORD pid);

// Waits until the started program shows its one window and no message box: that window; null
// when a box shows, the program ends or `timeoutMs` passes.
HWND WaitForDialog(const Launched& program, DWORD timeoutMs);
// The first child of `parent` of window class `className` (visible, with `visibleOnly`), or null.
HWND ChildOfClass(HWND parent, const wchar_t* className, bool visibleOnly = false);

std::wstring ClassOf(HWND wnd);
// A window's outer rectangle, as GetWindowRect gives it.
RECT WindowRectOf(HWND wnd);
// A window's text, asked of its own thread (another process's edit holds its text itself).
std::wstring TextOf(HWND wnd);
// The texts of a message box's static controls: its message.
std::wstring BoxMessage(HWND box);

// Real input to whatever window is under the point or has the focus, as a user gives it; false
// if the system did not take all of it. Points are screen pixels of the primary monitor.
bool SendClick(POINT at);
bool SendKey(WORD vk);

// Brings `wnd` (this process's or another's) to the foreground the way the system allows it: the
// process that gave the last input event may set the foreground window, so a harmless input
// first (a mouse event that moves nothing), then SetForegroundWindow; failing that, again with
// this thread's input attached to the foreground thread's. Returns "" once `wnd` is in front,
// else a message that says the system refused and which window it kept in front. Only tests that
// give real input or read the screen need this; on Windows a console may hold the foreground.
std::string BringToForeground(HWND wnd, DWORD timeoutMs = 5000);

// A folder of its own, %TEMP%\pv_<name>\, emptied on the way in; removed with its files on the
// way out.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::wstring operator/(const std::wstring& file) const { return FPath + file; }
    const std::wstring& Path() const { return FPath; }

private:
    void Clear();
    std::wstring FPath;
};

} // namespace pvtest
