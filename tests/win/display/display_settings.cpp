// Display changes for the black-box tests:
//   display_settings.exe announce WxH+X+Y [WxH+X+Y ...]
//     Tells the programs on the desktop that the display changed, as Windows does after any
//     change of resolution or monitor layout: waits (at most 20 s) until EnumDisplayMonitors
//     reports exactly the monitors given, in Windows coordinates, then broadcasts
//     WM_DISPLAYCHANGE with the primary's size. Wine 8 takes a change made with xrandr into its
//     monitor list but sends no message about it; the tests make the change with xrandr and
//     then run this.
//   display_settings.exe set WxH
//     Sets the primary monitor's resolution through ChangeDisplaySettingsEx, as the display
//     settings do; Wine applies it with RandR and broadcasts WM_DISPLAYCHANGE itself.
// Exit code 0; 1 when the monitors never matched (they are printed) or the change failed.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

int Usage()
{
    std::fprintf(stderr, "usage: display_settings.exe announce WxH+X+Y [WxH+X+Y ...] | set WxH\n");
    return 2;
}

int SetResolution(const char* size)
{
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    long w = 0, h = 0;
    if (std::sscanf(size, "%ldx%ld", &w, &h) != 2)
        return Usage();
    mode.dmPelsWidth = static_cast<DWORD>(w);
    mode.dmPelsHeight = static_cast<DWORD>(h);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (result != DISP_CHANGE_SUCCESSFUL) {
        std::fprintf(stderr, "display_settings: ChangeDisplaySettingsEx to %s gave %ld\n", size, result);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "set") == 0)
        return SetResolution(argv[2]);
    if (argc < 3 || std::strcmp(argv[1], "announce") != 0)
        return Usage();
    std::vector<Monitor> wanted;
    for (int i = 2; i < argc; ++i) {
        long w = 0, h = 0, x = 0, y = 0;
        if (std::sscanf(argv[i], "%ldx%ld%ld%ld", &w, &h, &x, &y) != 4)
            return Usage();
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
        std::fprintf(stderr, "display_settings: the monitors are");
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
