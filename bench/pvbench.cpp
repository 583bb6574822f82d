// Benchmark of the test screens, in one process on one display:
//   pvbench.exe PIXELVISTA_EXE BARE_EXE DIALOG_EXE [LAUNCHES STARTS ADVANCE_ROUNDS LEAVES]
// Prints "key value" lines (times in milliseconds, memory in KiB); scripts/bench.sh runs it on
// each display size and turns the lines into a table.
//
// Every timed step ends when its pixels are on the X server: the message loop has handled
// every message and paint (under Wine it also sends the window's new pixels to the server),
// GdiFlush has emptied GDI's batch, and a one-pixel read of the screen, a round trip to the
// server, shows the new content at a pixel that the step changes.
#include "main.h"
#include "main_texts.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using pixelvista::TestColors;

// ---- time and numbers ----

double NowMs()
{
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / perMs;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // nearest rank
    std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(v.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, v.size());
    return v[rank - 1];
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Report(const char* key, double value) { std::printf("%s %.3f\n", key, value); }

void ReportSeries(const std::string& name, const std::vector<double>& ms)
{
    Report((name + "_median").c_str(), Median(ms));
    Report((name + "_p95").c_str(), Percentile(ms, 0.95));
    Report((name + "_n").c_str(), static_cast<double>(ms.size()));
}

// ---- the screen ----

HDC gScreen = nullptr;
int gWidth = 0, gHeight = 0;

// The pixel as the X server has it now: the read is a round trip, so every drawing request
// sent before it has been applied.
COLORREF ScreenPixel(POINT p) { return GetPixel(gScreen, p.x, p.y); }

struct Check {
    POINT at;
    COLORREF expected;
};

// Waits (bounded) until every checked pixel shows its colour. `late` counts the steps whose
// pixels were not there at the first read after the step's painting had finished.
bool WaitForScreen(std::initializer_list<Check> checks, int& late)
{
    GdiFlush();
    const double deadline = NowMs() + 3000;
    bool first = true;
    for (;;) {
        bool all = true;
        for (const Check& c : checks)
            if (ScreenPixel(c.at) != c.expected) {
                all = false;
                break;
            }
        if (all)
            return true;
        if (first)
            ++late;
        first = false;
        if (NowMs() > deadline)
            return false;
        ui::Application->ProcessMessages();
        GdiFlush();
    }
}

// Copies the screen into memory: 0x00RRGGBB per pixel, rows top to bottom.
std::vector<std::uint32_t> CaptureScreen()
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(gWidth) * gHeight);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = gWidth;
    bi.bmiHeader.biHeight = -gHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(gScreen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(gScreen);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, gWidth, gHeight, gScreen, 0, 0, SRCCOPY);
    GdiFlush();
    std::copy_n(static_cast<const std::uint32_t*>(bits), pixels.size(), pixels.begin());
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return pixels;
}

COLORREF AsColorRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The checkerboard's colour at a monitor pixel inside its black outline.
COLORREF BoardColour(POINT p) { return (p.x + p.y) % 2 == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255); }

// The first of `candidates` whose pixel differs between two captures (else the first).
POINT FirstChanged(const std::vector<POINT>& candidates, const std::vector<std::uint32_t>& before,
                   const std::vector<std::uint32_t>& after)
{
    for (POINT p : candidates) {
        const std::size_t i = static_cast<std::size_t>(p.y) * gWidth + p.x;
        if (before[i] != after[i])
            return p;
    }
    return candidates.front();
}

// Counts pixels of the whole screen that are not what a solid screen of `colour` (inside the
// black outline) or, with `panel`, the checkerboard outside the panel should show.
std::size_t WrongPixels(const std::vector<std::uint32_t>& shot, const COLORREF* colour, const RECT* panel)
{
    std::size_t wrong = 0;
    for (int y = 0; y < gHeight; ++y)
        for (int x = 0; x < gWidth; ++x) {
            const POINT p{x, y};
            if (panel && PtInRect(panel, p))
                continue;
            const bool ring = x == 0 || y == 0 || x == gWidth - 1 || y == gHeight - 1;
            const COLORREF want = ring ? RGB(0, 0, 0) : colour ? *colour : BoardColour(p);
            if (AsColorRef(shot[static_cast<std::size_t>(y) * gWidth + x]) != want)
                ++wrong;
        }
    return wrong;
}

// ---- input and the message loop ----

// Handles every waiting message, paints included.
void RunUntilIdle()
{
    const double deadline = NowMs() + 3000;
    for (;;) {
        ui::Application->ProcessMessages();
        const DWORD waiting = HIWORD(GetQueueStatus(QS_ALLINPUT));
        if ((waiting & (QS_INPUT | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_PAINT)) == 0 || NowMs() > deadline)
            return;
    }
}

void SendKey(WORD vk)
{
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

void SendClick(POINT p)
{
    INPUT in[3]{};
    const DWORD flags[3] = {0, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 3; ++i) {
        in[i].type = INPUT_MOUSE;
        in[i].mi.dx = static_cast<LONG>((p.x * 65536LL + gWidth / 2) / gWidth);
        in[i].mi.dy = static_cast<LONG>((p.y * 65536LL + gHeight / 2) / gHeight);
        in[i].mi.dwFlags = flags[i] | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    }
    SendInput(3, in, sizeof(INPUT));
}

// A key-down and key-up as the focused window receives them, straight into the queue: the
// moment of posting is the moment of delivery, without Wine's input path before it.
void PostKey(HWND form, WORD vk)
{
    HWND target = GetFocus() ? GetFocus() : form;
    const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, vk, static_cast<LPARAM>(1 | (scan << 16)));
    PostMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
}

// A left click in the middle of a button, posted to it.
void PostClick(HWND button)
{
    RECT r;
    GetClientRect(button, &r);
    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(button, WM_LBUTTONUP, 0, at);
}

// ---- memory ----

struct Memory {
    double workingSetKiB = 0, privateKiB = 0;
};

// Committed private memory, counted region by region; Wine leaves PrivateUsage at 0.
double PrivateBytes(HANDLE process)
{
    double bytes = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* at = nullptr; VirtualQueryEx(process, at, &info, sizeof(info)) == sizeof(info);) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            bytes += static_cast<double>(info.RegionSize);
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return bytes;
}

Memory MemoryOf(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof(pmc);
    Memory m;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc))) {
        m.workingSetKiB = static_cast<double>(pmc.WorkingSetSize) / 1024;
        m.privateKiB = static_cast<double>(pmc.PrivateUsage) / 1024;
    }
    if (m.privateKiB == 0)
        m.privateKiB = PrivateBytes(process) / 1024;
    return m;
}

void ReportMemory(const std::string& name, const Memory& m)
{
    Report((name + "_working_set_kib").c_str(), m.workingSetKiB);
    Report((name + "_private_kib").c_str(), m.privateKiB);
}

// ---- another program, started and driven through its windows ----

BOOL CALLBACK FindVisibleWindow(HWND wnd, LPARAM param);

class Program {
public:
    // Starts `exe`; `Started()` tells whether that worked.
    explicit Program(const std::string& exe)
    {
        std::string command = "\"" + exe + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &FInfo)) {
            std::fprintf(stderr, "pvbench: cannot start %s (error %lu)\n", exe.c_str(), GetLastError());
            FInfo = PROCESS_INFORMATION{};
        }
    }
    ~Program()
    {
        if (!FInfo.hProcess)
            return;
        if (FWindow)
            PostMessageW(FWindow, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(FInfo.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(FInfo.hProcess, 1);
        CloseHandle(FInfo.hThread);
        CloseHandle(FInfo.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return FInfo.hProcess != nullptr; }
    HANDLE Process() const { return FInfo.hProcess; }
    HWND Window() const { return FWindow; }

    // Waits until the program waits for input and the bottom-right pixel of its window's
    // client area shows the dialog's face colour: its dialog is on the screen.
    bool WaitForDialog(double deadline)
    {
        WaitForInputIdle(FInfo.hProcess, 10000);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        while (NowMs() < deadline) {
            if (!FWindow)
                EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(this));
            if (FWindow) {
                RECT client;
                GetClientRect(FWindow, &client);
                POINT p{client.right - 2, client.bottom - 2};
                ClientToScreen(FWindow, &p);
                if (client.right > 2 && ScreenPixel(p) == face)
                    return true;
            }
            Sleep(0);
        }
        return false;
    }

private:
    friend BOOL CALLBACK FindVisibleWindow(HWND wnd, LPARAM param);
    PROCESS_INFORMATION FInfo{};
    HWND FWindow = nullptr;
};

BOOL CALLBACK FindVisibleWindow(HWND wnd, LPARAM param)
{
    auto* program = reinterpret_cast<Program*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    if (pid == program->FInfo.dwProcessId && IsWindowVisible(wnd)) {
        program->FWindow = wnd;
        return FALSE;
    }
    return TRUE;
}

// ---- launch: process start until its dialog is on the screen ----

double TimeLaunch(const std::string& exe)
{
    const double start = NowMs();
    Program program(exe);
    if (!program.Started() || !program.WaitForDialog(start + 20000))
        return -1;
    return NowMs() - start;
}

// Each round's ratio of ours to `yardstick`: the spread of the pairs, with the load each met.
void ReportRatios(const std::string& name, const std::vector<double>& ours, const std::vector<double>& yardstick)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < yardstick.size(); ++i)
        if (ours[i] > 0 && yardstick[i] > 0)
            ratios.push_back(ours[i] / yardstick[i]);
    Report((name + "_median").c_str(), Median(ratios));
    Report((name + "_p25").c_str(), Percentile(ratios, 0.25));
    Report((name + "_p75").c_str(), Percentile(ratios, 0.75));
}

// In turns (A B C A B C), so that a change of the machine's load meets every program alike.
void BenchLaunch(const std::string& pixelvista, const std::string& bare, const std::string& dialog, int rounds)
{
    std::vector<double> ours, theirs, plain; // -1: that launch failed
    for (int i = 0; i <= rounds; ++i) { // the first round warms the caches and is not counted
        const double a = TimeLaunch(pixelvista);
        const double b = TimeLaunch(bare);
        const double c = TimeLaunch(dialog);
        if (i == 0)
            continue;
        ours.push_back(a);
        theirs.push_back(b);
        plain.push_back(c);
    }
    auto succeeded = [](std::vector<double> v) {
        v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
        return v;
    };
    Report("launch_failed", static_cast<double>(std::count_if(ours.begin(), ours.end(), [](double x) { return x < 0; }) +
                                                std::count_if(theirs.begin(), theirs.end(), [](double x) { return x < 0; }) +
                                                std::count_if(plain.begin(), plain.end(), [](double x) { return x < 0; })));
    ReportSeries("launch", succeeded(ours));
    ReportSeries("launch_bare", succeeded(theirs));
    ReportSeries("launch_dialog", succeeded(plain));
    ReportRatios("launch_per_bare", ours, theirs);
    ReportRatios("launch_per_dialog", ours, plain);
}

// ---- leave: Esc in the test until the desktop shows again at the screen's top-left ----

BOOL CALLBACK FindVisibleButton(HWND wnd, LPARAM param);

// The desktop reads black under Wine, as the test's outline does; this pixel of the corner is
// white on the checkerboard and the button face on the bare window's full screen.
const POINT kCornerPixel{2, 1};

template <class Condition> bool WaitUntil(Condition done, double timeoutMs)
{
    const double deadline = NowMs() + timeoutMs;
    while (!done())
        if (NowMs() > deadline)
            return false;
    return true;
}

// One program's start and leave; returns the leave's time, or -1, and in `dialogMs` the time
// until the dialog is painted again (its client area's bottom-right pixel in the button face).
// Both programs are driven the same way, from outside, by messages posted to their windows.
double TimedLeave(Program& program, bool bare, POINT p, COLORREF desktop, double& dialogMs)
{
    HWND wnd = program.Window();
    if (bare) {
        PostMessageW(wnd, WM_KEYDOWN, VK_RETURN, 1);
    } else {
        HWND button = nullptr;
        EnumChildWindows(wnd, FindVisibleButton, reinterpret_cast<LPARAM>(&button));
        PostClick(button);
    }
    const auto covers = [&] {
        RECT r{};
        GetWindowRect(wnd, &r);
        return r.left == 0 && r.top == 0 && r.right == gWidth && r.bottom == gHeight && ScreenPixel(p) != desktop;
    };
    if (!WaitUntil(covers, 5000))
        return -1;
    Sleep(150); // the start's painting and the transfer to the server are over
    const double t0 = NowMs();
    PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(wnd, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(1 | (3u << 30)));
    const bool shown = WaitUntil([&] { return ScreenPixel(p) == desktop; }, 5000);
    const double ms = NowMs() - t0;
    const auto painted = [&] {
        RECT client;
        GetClientRect(wnd, &client);
        POINT corner{client.right - 2, client.bottom - 2};
        ClientToScreen(wnd, &corner);
        return client.right < gWidth && ScreenPixel(corner) == GetSysColor(COLOR_BTNFACE);
    };
    dialogMs = WaitUntil(painted, 5000) ? NowMs() - t0 : -1;
    Sleep(150); // the dialog's painting is over
    return shown ? ms : -1;
}

void BenchLeave(const std::string& pixelvista, const std::string& bare, int rounds)
{
    Program ours(pixelvista);
    if (!ours.Started() || !ours.WaitForDialog(NowMs() + 20000))
        return;
    Program theirs(bare);
    if (!theirs.Started() || !theirs.WaitForDialog(NowMs() + 20000))
        return;
    // Both dialogs sit in the middle of the screen, one over the other; the corner shows the
    // desktop until one of them covers the screen.
    const POINT p = kCornerPixel;
    const COLORREF desktop = ScreenPixel(p);
    std::vector<double> a, b, dialogA, dialogB;
    int failed = 0;
    for (int i = 0; i <= rounds; ++i) { // the first round warms up and is not counted
        double dx = 0, dy = 0;
        const double x = TimedLeave(ours, false, p, desktop, dx);
        const double y = TimedLeave(theirs, true, p, desktop, dy);
        failed += (x < 0) + (y < 0) + (dx < 0) + (dy < 0);
        if (i == 0 || x < 0 || y < 0 || dx < 0 || dy < 0)
            continue;
        a.push_back(x);
        b.push_back(y);
        dialogA.push_back(dx);
        dialogB.push_back(dy);
    }
    ReportSeries("leave", a);
    ReportSeries("leave_bare", b);
    ReportSeries("leave_dialog", dialogA);
    ReportSeries("leave_dialog_bare", dialogB);
    Report("leave_failed", failed);
}

// ---- memory of pixelvista.exe itself: the dialog, the start, 1,000 advances ----

BOOL CALLBACK FindVisibleButton(HWND wnd, LPARAM param)
{
    wchar_t cls[16] = L"";
    GetClassNameW(wnd, cls, 16);
    if (IsWindowVisible(wnd) && lstrcmpiW(cls, L"Button") == 0) {
        *reinterpret_cast<HWND*>(param) = wnd;
        return FALSE;
    }
    return TRUE;
}

bool WaitForPixel(POINT p, COLORREF expected, double timeoutMs)
{
    const double deadline = NowMs() + timeoutMs;
    while (ScreenPixel(p) != expected)
        if (NowMs() > deadline)
            return false;
    return true;
}

void BenchMemory(const std::string& pixelvista, int advances)
{
    Program program(pixelvista);
    if (!program.Started() || !program.WaitForDialog(NowMs() + 20000)) {
        std::fprintf(stderr, "pvbench: pixelvista.exe showed no dialog\n");
        return;
    }
    ReportMemory("dialog", MemoryOf(program.Process()));

    HWND button = nullptr;
    EnumChildWindows(program.Window(), FindVisibleButton, reinterpret_cast<LPARAM>(&button));
    RECT r{};
    GetWindowRect(button, &r);
    SendClick(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    // Started: the window covers the screen, the dialog is gone from the middle, and the
    // checkerboard is in the corner. Memory is read a quarter of a second later, settled.
    const double deadline = NowMs() + 10000;
    const POINT corner{gWidth - 2, gHeight - 3}, centre{gWidth / 2, gHeight / 2};
    for (;;) {
        RECT w{};
        GetWindowRect(program.Window(), &w);
        if ((w.right - w.left == gWidth && w.bottom - w.top == gHeight &&
             ScreenPixel(corner) == BoardColour(corner) && ScreenPixel(centre) != GetSysColor(COLOR_BTNFACE)) ||
            NowMs() > deadline)
            break;
        Sleep(0);
    }
    Sleep(250);
    ReportMemory("after_start", MemoryOf(program.Process()));

    // the middle of the screen: under the panel until the first advance
    int wrong = 0;
    for (int i = 0; i < advances; ++i) {
        SendKey(VK_SPACE);
        if (!WaitForPixel(centre, TestColors[i % pixelvista::kTestColorCount], 3000))
            ++wrong;
    }
    Report("memory_advances", advances);
    Report("memory_advances_not_shown", wrong);
    ReportMemory("after_advances", MemoryOf(program.Process()));
}

// ---- the test screens, in this process with the real main form ----

// A pattern brush of the program's checkerboard (black where x + y is even) from a tile
// `width` pixels wide and 2 high.
HBRUSH CheckerboardBrush(int width)
{
    HDC screen = GetDC(nullptr);
    HBITMAP tile = CreateCompatibleBitmap(screen, width, 2);
    ReleaseDC(nullptr, screen);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, tile);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < width; ++x)
            SetPixelV(mem, x, y, (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    SelectObject(mem, old);
    DeleteDC(mem);
    HBRUSH brush = CreatePatternBrush(tile);
    DeleteObject(tile);
    return brush;
}

class ScreensBench {
public:
    void Run(int startRounds, int advanceRounds, int advancesPerRound);

private:
    HWND Wnd() const { return MainForm->Handle(); }
    POINT ButtonCentre() const
    {
        RECT r;
        GetWindowRect(MainForm->BDeadPixel->Handle(), &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    RECT PanelRect() const
    {
        RECT r;
        GetWindowRect(MainForm->pnPrepare->Handle(), &r);
        return r;
    }
    COLORREF ShownColour() const { return TestColors[MainForm->ColorIndex() - 1]; }

    void WarmUpStart();
    void Leave();
    double TimedStart();
    double TimedPatternFloor(HBRUSH pattern);
    // A posted key-down, or with `sendInput` one through Wine's input path. paintMs: until the
    // message loop is idle again.
    double TimedAdvance(bool sendInput, double& paintMs);
    double TimedSolidFloor(int colour);
    // The floor: the whole client area in one PatBlt, as directly as GDI allows.
    void Fill(HBRUSH brush);

    // Pixels that a start changes: one of the checkerboard (near the screen's bottom-right
    // corner, the last painted) and one of the panel; and what the dialog shows there.
    POINT FBoardPixel{}, FPanelPixel{};
    COLORREF FBoardBefore = 0, FPanelBefore = 0, FPanelAfter = 0;
    POINT FLast{}; // the last pixel of the area inside the outline
    int FLateStarts = 0, FLateAdvances = 0, FLateFloors = 0, FFailed = 0;
    HBRUSH FSolid[pixelvista::kTestColorCount] = {};
    HBRUSH FPattern = nullptr;     // from the 2 x 2 tile
    HBRUSH FPatternWide = nullptr; // the same pattern from a 64 x 2 tile, as the program makes it
    HBRUSH FMarker = nullptr; // a colour that neither the checkerboard nor the test shows
};

void ScreensBench::WarmUpStart()
{
    const auto before = CaptureScreen();
    SendClick(ButtonCentre());
    RunUntilIdle();
    GdiFlush();
    const auto after = CaptureScreen(); // a round trip: what the server shows now

    std::vector<POINT> corner, panel;
    for (int k = 0; k < 16; ++k)
        corner.push_back(POINT{gWidth - 2 - k, gHeight - 2});
    const RECT r = PanelRect();
    for (int k = 0; k < 16; ++k)
        panel.push_back(POINT{r.right - 4 - k, r.bottom - 4});
    FBoardPixel = FirstChanged(corner, before, after);
    FPanelPixel = FirstChanged(panel, before, after);
    auto at = [](const std::vector<std::uint32_t>& shot, POINT p) {
        return AsColorRef(shot[static_cast<std::size_t>(p.y) * gWidth + p.x]);
    };
    FBoardBefore = at(before, FBoardPixel);
    FPanelBefore = at(before, FPanelPixel);
    FPanelAfter = at(after, FPanelPixel);
    if (FBoardBefore == BoardColour(FBoardPixel) || FPanelBefore == FPanelAfter)
        std::fprintf(stderr, "pvbench: no pixel tells the start apart from the dialog\n");
    Report("verify_checkerboard_wrong_pixels", static_cast<double>(WrongPixels(after, nullptr, &r)));
}

void ScreensBench::Leave()
{
    SendKey(VK_ESCAPE);
    RunUntilIdle();
    int ignored = 0;
    if (!WaitForScreen({{FBoardPixel, FBoardBefore}, {FPanelPixel, FPanelBefore}}, ignored))
        ++FFailed;
}

double ScreensBench::TimedStart()
{
    const double t0 = NowMs();
    PostClick(MainForm->BDeadPixel->Handle());
    RunUntilIdle();
    if (!WaitForScreen({{FBoardPixel, BoardColour(FBoardPixel)}, {FPanelPixel, FPanelAfter}}, FLateStarts))
        ++FFailed;
    return NowMs() - t0;
}

double ScreensBench::TimedPatternFloor(HBRUSH pattern)
{
    Fill(FMarker);
    int ignored = 0;
    WaitForScreen({{FBoardPixel, RGB(255, 0, 0)}}, ignored);

    const double t0 = NowMs();
    Fill(pattern);
    if (!WaitForScreen({{FBoardPixel, BoardColour(FBoardPixel)}}, FLateFloors))
        ++FFailed;
    return NowMs() - t0;
}

double ScreensBench::TimedAdvance(bool sendInput, double& paintMs)
{
    const double t0 = NowMs();
    if (sendInput)
        SendKey(VK_SPACE);
    else
        PostKey(Wnd(), VK_SPACE);
    RunUntilIdle();
    paintMs = NowMs() - t0;
    if (!WaitForScreen({{FLast, ShownColour()}}, FLateAdvances))
        ++FFailed;
    return NowMs() - t0;
}

double ScreensBench::TimedSolidFloor(int colour)
{
    const double t0 = NowMs();
    Fill(FSolid[colour]);
    if (!WaitForScreen({{FLast, TestColors[colour]}}, FLateFloors))
        ++FFailed;
    return NowMs() - t0;
}

void ScreensBench::Fill(HBRUSH brush)
{
    HDC dc = GetDC(Wnd());
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, 0, 0, gWidth, gHeight, PATCOPY);
    SelectObject(dc, old);
    ReleaseDC(Wnd(), dc);
    // Wine sends a window's new pixels to the X server from the message loop, as after any
    // paint of the program: one pass of it belongs to the floor too.
    ui::Application->ProcessMessages();
}

void ScreensBench::Run(int startRounds, int advanceRounds, int advancesPerRound)
{
    ui::Application->Initialize();
    ui::Application->MainFormOnTaskBar = true;
    ui::Application->Title = u"Pixelvista";
    ui::Application->CreateForm(MainForm);
    MainForm->Show();
    RunUntilIdle();

    FLast = POINT{gWidth - 2, gHeight - 2};
    for (int i = 0; i < pixelvista::kTestColorCount; ++i)
        FSolid[i] = CreateSolidBrush(TestColors[i]);
    FMarker = CreateSolidBrush(RGB(255, 0, 0));
    FPattern = CheckerboardBrush(2);
    FPatternWide = CheckerboardBrush(64);

    // ---- start: the click on the dialog's button until checkerboard and panel are shown
    WarmUpStart();
    Leave();
    std::vector<double> starts, patternFloors, widePatternFloors;
    for (int i = 0; i < startRounds; ++i) {
        starts.push_back(TimedStart());
        patternFloors.push_back(TimedPatternFloor(FPattern));
        widePatternFloors.push_back(TimedPatternFloor(FPatternWide));
        Leave();
    }
    ReportSeries("start", starts);
    ReportSeries("floor_pattern", patternFloors);
    ReportSeries("floor_pattern_wide", widePatternFloors);
    Report("start_late", FLateStarts);

    // ---- advance: Space until the next colour covers the screen
    PostClick(MainForm->BDeadPixel->Handle());
    RunUntilIdle();
    double paint = 0;
    for (int i = 0; i < 16; ++i) // warm-up: two rounds of the colours
        TimedAdvance(false, paint);
    std::vector<double> advances, paints, realInput, solidFloors;
    for (int round = 0; round < advanceRounds; ++round) {
        for (int i = 0; i < advancesPerRound; ++i) {
            advances.push_back(TimedAdvance(false, paint));
            paints.push_back(paint);
        }
        const int shown = MainForm->ColorIndex() - 1;
        for (int i = 0; i < advancesPerRound; ++i)
            solidFloors.push_back(TimedSolidFloor((shown + 1 + i) % pixelvista::kTestColorCount));
        TimedAdvance(false, paint); // the form paints over the floor's last fill, untimed
        for (int i = 0; i < advancesPerRound / 5; ++i)
            realInput.push_back(TimedAdvance(true, paint));
    }
    ReportSeries("advance", advances);
    ReportSeries("advance_painted", paints);
    ReportSeries("advance_sendinput", realInput);
    ReportSeries("floor_solid", solidFloors);
    Report("advance_late", FLateAdvances);
    Report("floor_late", FLateFloors);

    const COLORREF shown = ShownColour();
    Report("verify_solid_wrong_pixels", static_cast<double>(WrongPixels(CaptureScreen(), &shown, nullptr)));
    Report("failed_waits", FFailed);

    for (HBRUSH b : FSolid)
        DeleteObject(b);
    DeleteObject(FPattern);
    DeleteObject(FPatternWide);
    DeleteObject(FMarker);
    MainForm->Free();
    MainForm = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: pvbench PIXELVISTA_EXE BARE_EXE DIALOG_EXE [LAUNCHES STARTS ADVANCE_ROUNDS LEAVES]\n");
        return 2;
    }
    const int launches = argc > 4 ? std::atoi(argv[4]) : 30;
    const int starts = argc > 5 ? std::atoi(argv[5]) : 40;
    const int advanceRounds = argc > 6 ? std::atoi(argv[6]) : 5; // 200 advances each
    const int leaves = argc > 7 ? std::atoi(argv[7]) : 30;

    gScreen = GetDC(nullptr);
    gWidth = GetSystemMetrics(SM_CXSCREEN);
    gHeight = GetSystemMetrics(SM_CYSCREEN);
    std::printf("screen %dx%d\n", gWidth, gHeight);
    std::fflush(stdout);

    // A count of 0 leaves its part out (e.g. "15 0 0 0": launches only).
    if (launches > 0)
        BenchLaunch(argv[1], argv[2], argv[3], launches);
    if (leaves > 0)
        BenchLeave(argv[1], argv[2], leaves);
    std::fflush(stdout);
    if (advanceRounds > 0)
        BenchMemory(argv[1], 1000);
    std::fflush(stdout);
    if (starts > 0 && advanceRounds > 0)
        ScreensBench().Run(starts, advanceRounds, 200);
    std::fflush(stdout);
    ReleaseDC(nullptr, gScreen);
    return 0;
}
