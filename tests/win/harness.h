// Helpers for tests that drive real windows under Wine: waiting on conditions while the
// message loop runs, and reading back the pixels that reached the screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Copies the whole virtual screen (all monitors) through the screen DC.
ScreenCapture CaptureScreen();
// Copies one rectangle of the screen, e.g. a window's GetWindowRect.
ScreenCapture CaptureRect(const RECT& area);

// Writes the capture as an 8-bit RGB PNG. Returns false if the file cannot be written.
bool SavePng(const ScreenCapture& capture, const std::wstring& path);

// A command-line argument (ANSI, as Wine passes it) as a wide string, e.g. a program's path.
inline std::wstring WideArgument(const char* arg)
{
    const int chars = MultiByteToWideChar(CP_ACP, 0, arg, -1, nullptr, 0);
    std::wstring out(chars > 0 ? static_cast<std::size_t>(chars - 1) : 0, L'\0');
    if (chars > 1)
        MultiByteToWideChar(CP_ACP, 0, arg, -1, &out[0], chars);
    return out;
}

} // namespace pvtest
