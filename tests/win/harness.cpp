#include "harness.h"

#include <shellapi.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace pvtest {

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        PumpMessages();
        if (condition())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return condition();
        // Wake on the next message, or re-check soon: some conditions (pixels reaching the
        // X server, another process) arrive without a message to this thread.
        const DWORD slice = static_cast<DWORD>(deadline - now < 20 ? deadline - now : 20);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
    }
}

bool ScreenCapture::Contains(int x, int y) const
{
    return x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
}

COLORREF ScreenCapture::Pixel(int x, int y) const
{
    if (!Contains(x, y))
        return CLR_INVALID;
    const std::uint32_t v = bgr[static_cast<size_t>(y - bounds.top) * Width() + (x - bounds.left)];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

namespace {

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct ObjectDeleter {
    void operator()(HGDIOBJ obj) const { DeleteObject(obj); }
};
struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() { ReleaseDC(nullptr, dc); }
};

} // namespace

ScreenCapture CaptureRect(const RECT& area)
{
    ScreenCapture capture;
    capture.bounds = area;
    const int width = capture.Width(), height = capture.Height();
    if (width <= 0 || height <= 0)
        return capture;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    ScreenDc screen;
    std::unique_ptr<HDC__, DcDeleter> memory(CreateCompatibleDC(screen.dc));
    void* bits = nullptr;
    std::unique_ptr<void, ObjectDeleter> dib(
        CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !dib || !bits)
        return ScreenCapture{};
    HGDIOBJ old = SelectObject(memory.get(), dib.get());
    BitBlt(memory.get(), 0, 0, width, height, screen.dc, area.left, area.top, SRCCOPY | CAPTUREBLT);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    capture.bgr.assign(pixels, pixels + static_cast<size_t>(width) * height);
    for (auto& p : capture.bgr)
        p &= 0x00FFFFFF;
    SelectObject(memory.get(), old);
    return capture;
}

bool Between(COLORREF pixel, COLORREF a, COLORREF b)
{
    for (int shift : {0, 8, 16}) {
        const int p = (pixel >> shift) & 0xFF, x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        if (p < std::min(x, y) || p > std::max(x, y))
            return false;
    }
    return true;
}

RECT PrimaryScreen() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

RECT CentredIn(const RECT& area, int width, int height)
{
    const int left = area.left + (area.right - area.left - width) / 2;
    const int top = area.top + (area.bottom - area.top - height) / 2;
    return RECT{left, top, left + width, top + height};
}

ScreenCapture CaptureScreen()
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const RECT all{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                   top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return CaptureRect(all);
}

namespace {

void PutBigEndian(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void PutChunk(std::string& png, const char* type, const std::string& data)
{
    PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    PutBigEndian(png, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

} // namespace

bool SavePng(const ScreenCapture& capture, const std::wstring& path)
{
    const int width = capture.Width(), height = capture.Height();
    if (width <= 0 || height <= 0)
        return false;

    // Each row: filter byte 0, then R, G, B.
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * width));
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = capture.bgr[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<char>((v >> 16) & 0xFF));
            raw.push_back(static_cast<char>((v >> 8) & 0xFF));
            raw.push_back(static_cast<char>(v & 0xFF));
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", std::string());

    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    return fclose(file) == 0 && written;
}

std::wstring CommandLineOption(const wchar_t* name)
{
    const std::wstring prefix = L"--" + std::wstring(name) + L"=";
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args)
        return {};
    std::wstring value;
    for (int i = 1; i < count; ++i)
        if (std::wstring(args[i]).compare(0, prefix.size(), prefix) == 0)
            value = args[i] + prefix.size();
    LocalFree(args);
    return value;
}

std::wstring ProgramUnderTest() { return CommandLineOption(L"pv-program"); }

std::wstring OutputPath(const std::wstring& fileName)
{
    std::wstring dir = CommandLineOption(L"pv-out");
    if (dir.empty()) {
        wchar_t self[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        dir.assign(self, n);
        const std::size_t slash = dir.find_last_of(L"\\/");
        dir.resize(slash == std::wstring::npos ? 0 : slash);
    }
    return dir.empty() ? fileName : dir + L"/" + fileName;
}

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string UnixPath(const std::wstring& path)
{
    // Wine's own export; Windows has no such function.
    using ToUnix = char*(CDECL*)(const wchar_t*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto toUnix = kernel ? reinterpret_cast<ToUnix>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                         : nullptr;
    if (!toUnix)
        return {};
    char* converted = toUnix(path.c_str());
    if (!converted)
        return {};
    std::string out = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return out;
}

// ---- other processes ----

Launched::Launched(const std::wstring& program, const std::wstring& arguments, const std::wstring& directory)
{
    std::wstring command = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    FStarted = CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                              directory.empty() ? nullptr : directory.c_str(), &si, &FInfo) != FALSE;
}

Launched::~Launched()
{
    if (!FStarted)
        return;
    if (!Exited()) {
        TerminateProcess(FInfo.hProcess, 99);
        WaitExit(10000);
    }
    CloseHandle(FInfo.hThread);
    CloseHandle(FInfo.hProcess);
}

DWORD Launched::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(FInfo.hProcess, &code);
    return code;
}

namespace {

struct WindowSearch {
    DWORD pid;
    ProcessWindows found;
};

BOOL CALLBACK CollectWindow(HWND wnd, LPARAM param)
{
    auto& search = *reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    if (pid == search.pid && IsWindowVisible(wnd))
        (ClassOf(wnd) == L"#32770" ? search.found.boxes : search.found.others).push_back(wnd);
    return TRUE;
}

BOOL CALLBACK CollectStatic(HWND wnd, LPARAM param)
{
    if (_wcsicmp(ClassOf(wnd).c_str(), L"Static") == 0)
        *reinterpret_cast<std::wstring*>(param) += TextOf(wnd);
    return TRUE;
}

} // namespace

ProcessWindows WindowsOf(DWORD pid)
{
    WindowSearch search{pid, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForDialog(const Launched& program, DWORD timeoutMs)
{
    HWND wnd = nullptr;
    WaitUntil([&] {
        const ProcessWindows w = WindowsOf(program.Pid());
        wnd = w.others.size() == 1 && w.boxes.empty() ? w.others[0] : nullptr;
        return wnd != nullptr || !w.boxes.empty() || program.Exited();
    }, timeoutMs);
    return wnd;
}

namespace {
struct ChildSearch {
    const wchar_t* className;
    bool visibleOnly;
    HWND found;
};

BOOL CALLBACK FindChild(HWND wnd, LPARAM param)
{
    auto& search = *reinterpret_cast<ChildSearch*>(param);
    if (_wcsicmp(ClassOf(wnd).c_str(), search.className) == 0 && (!search.visibleOnly || IsWindowVisible(wnd)))
        search.found = wnd;
    return search.found == nullptr;
}
} // namespace

HWND ChildOfClass(HWND parent, const wchar_t* className, bool visibleOnly)
{
    ChildSearch search{className, visibleOnly, nullptr};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

RECT WindowRectOf(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    return r;
}

std::wstring ClassOf(HWND wnd)
{
    wchar_t name[64] = {};
    GetClassNameW(wnd, name, 64);
    return name;
}

std::wstring TextOf(HWND wnd)
{
    wchar_t text[2048] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(wnd, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 10000, &copied);
    return text;
}

std::wstring BoxMessage(HWND box)
{
    std::wstring text;
    EnumChildWindows(box, CollectStatic, reinterpret_cast<LPARAM>(&text));
    return text;
}

bool SendClick(POINT at)
{
    INPUT inputs[3] = {};
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    for (INPUT& in : inputs) {
        in.type = INPUT_MOUSE;
        // absolute coordinates run 0..65535 over the primary monitor
        in.mi.dx = static_cast<LONG>((at.x * 65536LL + cx / 2) / cx);
        in.mi.dy = static_cast<LONG>((at.y * 65536LL + cy / 2) / cy);
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP;
    return SendInput(3, inputs, sizeof(INPUT)) == 3;
}

bool SendKey(WORD vk)
{
    INPUT inputs[2] = {};
    for (INPUT& in : inputs) {
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

namespace {
std::string Ascii(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return out;
}

std::string Describe(HWND wnd)
{
    if (!wnd)
        return "no window";
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    return "\"" + Ascii(TextOf(wnd)) + "\" (class " + Ascii(ClassOf(wnd)) + ", process " + std::to_string(pid) + ")";
}
} // namespace

std::string BringToForeground(HWND wnd, DWORD timeoutMs)
{
    const auto inFront = [wnd] { return GetForegroundWindow() == wnd; };
    if (WaitUntil(inFront, 0))
        return "";
    INPUT nothing{};
    nothing.type = INPUT_MOUSE; // no flags: no move, no button
    SendInput(1, &nothing, sizeof(INPUT));
    if (SetForegroundWindow(wnd) && WaitUntil(inFront, timeoutMs))
        return "";
    // The fallback: with our input state joined to the foreground thread's, the system treats
    // the call as that thread's.
    const HWND holder = GetForegroundWindow();
    const DWORD self = GetCurrentThreadId(), other = holder ? GetWindowThreadProcessId(holder, nullptr) : 0;
    const bool attached = other && other != self && AttachThreadInput(self, other, TRUE);
    SetForegroundWindow(wnd);
    if (attached)
        AttachThreadInput(self, other, FALSE);
    if (WaitUntil(inFront, timeoutMs))
        return "";
    return "the system refused to bring " + Describe(wnd) +
           " to the foreground (after a SendInput, SetForegroundWindow, then with the input attached to the "
           "foreground thread's); in front: " + Describe(GetForegroundWindow());
}

TempFolder::TempFolder(const std::wstring& name)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    FPath = std::wstring(temp) + L"pv_" + name + L"\\";
    Clear();
    CreateDirectoryW(FPath.c_str(), nullptr);
}

TempFolder::~TempFolder()
{
    Clear();
    RemoveDirectoryW(FPath.c_str());
}

void TempFolder::Clear()
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((FPath + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
        DeleteFileW((FPath + found.cFileName).c_str());
    while (FindNextFileW(find, &found));
    FindClose(find);
}

} // namespace pvtest
