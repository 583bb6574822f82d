// Tells the programs on the desktop that the display changed, as Windows does after any change
// of resolution or monitor layout:
//   announce_display_change.exe WxH+X+Y [WxH+X+Y ...]
// Waits (at most 20 s) until EnumDisplayMonitors reports exactly the monitors given, in Windows
// coordinates, then broadcasts WM_DISPLAYCHANGE with the primary's size. Wine 8 takes a change
// made with xrandr into its monitor list but sends no message about it; the black-box tests
// make the change with xrandr and then run this. Exit code 0, or 1 when the monitors never
// matched (they are printed).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Monitor {
    long left, top, right, bottom;
    bool operator<(const Monitor& o) const
    {
        return left != o.left ? left < o.left : top != o.top ? top < o.top : right != o.right ? right < o.right : bottom < o.bottom;
    }
    bool operator==(const Monitor& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM found)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<Monitor>*>(found)->push_back(Monitor{r.left, r.top, r.right, r.bottom});
    return TRUE;
}

std::vector<Monitor> Monitors()
{
    std::vector<Monitor> found;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&found));
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Monitor> wanted;
    for (int i = 1; i < argc; ++i) {
        long w = 0, h = 0, x = 0, y = 0;
        if (std::sscanf(argv[i], "%ldx%ld%ld%ld", &w, &h, &x, &y) != 4) {
            std::fprintf(stderr, "usage: announce_display_change.exe WxH+X+Y [WxH+X+Y ...]\n");
            return 2;
        }
        wanted.push_back(Monitor{x, y, x + w, y + h});
    }
    std::sort(wanted.begin(), wanted.end());
    const DWORD deadline = GetTickCount() + 20000;
    std::vector<Monitor> seen = Monitors();
    while (!(seen == wanted) && GetTickCount() < deadline) {
        Sleep(20);
        seen = Monitors();
    }
    if (!(seen == wanted)) {
        std::fprintf(stderr, "announce_display_change: the monitors are");
        for (const Monitor& m : seen)
            std::fprintf(stderr, " (%ld,%ld)-(%ld,%ld)", m.left, m.top, m.right, m.bottom);
        std::fprintf(stderr, "\n");
        return 1;
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32,
                        MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
                        SMTO_ABORTIFHUNG, 5000, &result);
    return 0;
}
