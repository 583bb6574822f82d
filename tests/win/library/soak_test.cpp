// A long run of the real form: many enter/leave cycles of the full-screen test with advances in
// between, all through the application's message loop (key preview, button clicks, mouse presses
// on the test area, now and then real input and the right-click menu), with paints pumped after
// every step. Every cycle must give back the exact dialog bounds and a consistent state, and the
// whole run must not grow GDI or USER objects, the program's own C++ allocations (counted exactly
// by the operator new and delete below), the heaps or private memory.
//   PV_SOAK_CYCLES (default 1000) cycles of PV_SOAK_ADVANCES (default 10) advances each.
#include "form_fixture.h"
#include "harness.h"
#include "main_texts.h"

#include <malloc.h>
#include <psapi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// ---- the program's own allocations ----
// The library is linked into this program, so every new and delete of the form and its controls
// comes here: live blocks and bytes are known exactly, whatever the heap underneath reports.
namespace {
volatile LONG g_liveBlocks = 0;
volatile LONG g_liveBytes = 0;

void* CountedNew(std::size_t size)
{
    for (;;) {
        if (void* p = std::malloc(size ? size : 1)) {
            InterlockedIncrement(&g_liveBlocks);
            InterlockedExchangeAdd(&g_liveBytes, static_cast<LONG>(_msize(p)));
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void CountedDelete(void* p) noexcept
{
    if (!p)
        return;
    InterlockedDecrement(&g_liveBlocks);
    InterlockedExchangeAdd(&g_liveBytes, -static_cast<LONG>(_msize(p)));
    std::free(p);
}
} // namespace

// The nothrow forms stay libstdc++'s, which call these.
void* operator new(std::size_t size) { return CountedNew(size); }
void* operator new[](std::size_t size) { return CountedNew(size); }
void operator delete(void* p) noexcept { CountedDelete(p); }
void operator delete[](void* p) noexcept { CountedDelete(p); }
void operator delete(void* p, std::size_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedDelete(p); }

using pixelvista::kTestColorCount;
using pixelvista::TestColors;

namespace {

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// ---- counting what the process holds ----
// Wine 8 answers 0 to GetGuiResources and to GetProcessMemoryInfo's PrivateUsage, so each count
// also has an in-process way, and the test uses whichever is shown to work (see Counter).

// Live GDI objects, by probing every slot of the handle table: under Wine a handle given without
// its upper (generation) word names whatever lives in that slot now.
DWORD ProbeGdiObjects()
{
    DWORD n = 0;
    for (UINT_PTR slot = 1; slot <= 0xFFFF; ++slot)
        n += GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0;
    return n;
}

BOOL CALLBACK CountWindow(HWND, LPARAM count)
{
    ++*reinterpret_cast<DWORD*>(count);
    return TRUE;
}

BOOL CALLBACK CountWindowAndChildren(HWND wnd, LPARAM count)
{
    ++*reinterpret_cast<DWORD*>(count);
    EnumChildWindows(wnd, CountWindow, count); // all descendants
    return TRUE;
}

// USER objects of this (one-thread) program: its windows, hidden ones included, and its menus.
// Menus are found through USER's handle table: under Wine 16-bit handles run from 0x20 in steps
// of 2, and one given without its upper word names whatever lives in that slot now. (Probing
// windows that way costs a server call per handle; enumerating them does not.)
DWORD CountUserObjects()
{
    DWORD n = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindowAndChildren, reinterpret_cast<LPARAM>(&n));
    for (UINT_PTR h = 0x20; h <= 0xFFFE; h += 2)
        n += IsMenu(reinterpret_cast<HMENU>(h)) != FALSE;
    return n;
}

// Committed private memory, summed over the address space (what "private bytes" means).
SIZE_T ScanPrivateBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* p = nullptr; VirtualQuery(p, &info, sizeof(info)) == sizeof(info);) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= p)
            break;
        p = next;
    }
    return total;
}

// Bytes handed out by every heap of the process (malloc's included): finer than private bytes,
// which grow only by whole pages and chunks.
SIZE_T HeapBytesInUse()
{
    HANDLE heaps[64];
    const DWORD n = GetProcessHeaps(64, heaps);
    SIZE_T total = 0;
    for (DWORD i = 0; i < n && i < 64; ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

// Wine 10's heap, like Windows' low-fragmentation heap, serves a small block size from pools of
// its own once that size has been used often enough (under Wine 10: 2048 allocations, or 17
// blocks alive at once), and HeapWalk shows each pool as one busy block however many of its slots
// are free. A size crossing that line during the run would look like growth (Wine 8 has no
// pools). Holding enough blocks of every small size at once, on every heap, switches them all
// before the first sample; a pool that fills up still shows as a new busy block.
void SettlePools()
{
    HANDLE heaps[64];
    const DWORD n = GetProcessHeaps(64, heaps);
    std::array<void*, 24> blocks;
    for (DWORD i = 0; i < n && i < 64; ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        for (SIZE_T size = 8; size <= 16u << 10; size += 8) {
            std::size_t held = 0;
            while (held < blocks.size() && (blocks[held] = HeapAlloc(heaps[i], 0, size)))
                ++held;
            while (held)
                HeapFree(heaps[i], 0, blocks[--held]);
        }
        HeapUnlock(heaps[i]);
    }
}

SIZE_T ReportedPrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters)))
        return 0;
    return counters.PrivateUsage;
}

// One way of counting one kind of thing; the system's own counter is used when it can be shown
// to follow objects made and freed here, else the in-process one.
struct Counter {
    const char* what;
    const char* how;
    std::function<SIZE_T()> count;
};

// True when `count` rises by `expected` while `make` holds its objects and comes back when
// they are freed, give or take `slack` (heap bookkeeping).
template <class Make, class Free>
bool Follows(const std::function<SIZE_T()>& count, SIZE_T expected, Make make, Free free, SIZE_T slack = 0)
{
    const SIZE_T before = count();
    auto held = make();
    const SIZE_T during = count();
    free(held);
    const SIZE_T after = count();
    return during >= before + expected && during <= before + expected + slack && after >= before &&
           after <= before + slack;
}

std::vector<HBRUSH> MakeBrushes()
{
    std::vector<HBRUSH> v;
    for (int i = 0; i < 16; ++i)
        v.push_back(CreateSolidBrush(RGB(i, 2 * i, 3 * i)));
    return v;
}
void FreeBrushes(const std::vector<HBRUSH>& v)
{
    for (HBRUSH b : v)
        DeleteObject(b);
}
// Eight menus and eight windows (four top-level, each with a child).
std::pair<std::vector<HMENU>, std::vector<HWND>> MakeUserObjects()
{
    std::pair<std::vector<HMENU>, std::vector<HWND>> v;
    for (int i = 0; i < 8; ++i)
        v.first.push_back(CreatePopupMenu());
    for (int i = 0; i < 4; ++i) {
        HWND top = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        v.second.push_back(top);
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
    }
    return v;
}
void FreeUserObjects(const std::pair<std::vector<HMENU>, std::vector<HWND>>& v)
{
    for (HMENU m : v.first)
        DestroyMenu(m);
    for (HWND w : v.second)
        DestroyWindow(w);
}

Counter GdiCounter()
{
    std::function<SIZE_T()> system = [] { return SIZE_T{GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)}; };
    if (Follows(system, 16, MakeBrushes, FreeBrushes))
        return {"GDI objects", "GetGuiResources", system};
    std::function<SIZE_T()> probe = [] { return SIZE_T{ProbeGdiObjects()}; };
    if (Follows(probe, 16, MakeBrushes, FreeBrushes))
        return {"GDI objects", "handle-table probe", probe};
    return {"GDI objects", nullptr, nullptr};
}

Counter UserCounter()
{
    std::function<SIZE_T()> system = [] { return SIZE_T{GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)}; };
    if (Follows(system, 16, MakeUserObjects, FreeUserObjects))
        return {"USER objects", "GetGuiResources", system};
    std::function<SIZE_T()> own = [] { return SIZE_T{CountUserObjects()}; };
    if (Follows(own, 16, MakeUserObjects, FreeUserObjects))
        return {"USER objects", "window enumeration and menu-handle probe", own};
    return {"USER objects", nullptr, nullptr};
}

Counter PrivateCounter()
{
    // 4 MiB committed and touched must show as 4 MiB more.
    const SIZE_T size = 4u << 20;
    auto make = [&] {
        void* p = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (p)
            for (SIZE_T i = 0; i < size; i += 4096)
                static_cast<char*>(p)[i] = 1;
        return p;
    };
    auto free = [](void* p) { VirtualFree(p, 0, MEM_RELEASE); };
    std::function<SIZE_T()> system = ReportedPrivateBytes;
    if (Follows(system, size, make, free))
        return {"private bytes", "GetProcessMemoryInfo", system};
    std::function<SIZE_T()> scan = ScanPrivateBytes;
    if (Follows(scan, size, make, free))
        return {"private bytes", "VirtualQuery scan", scan};
    return {"private bytes", nullptr, nullptr};
}

Counter HeapCounter()
{
    // Blocks larger than any pool's, so each shows as itself.
    const std::size_t size = 20000;
    auto make = [&] {
        std::array<void*, 16> blocks;
        for (void*& b : blocks)
            b = std::malloc(size);
        return blocks;
    };
    auto free = [](const std::array<void*, 16>& blocks) {
        for (void* b : blocks)
            std::free(b);
    };
    std::function<SIZE_T()> walk = HeapBytesInUse;
    if (Follows(walk, 16 * size, make, free, 1024))
        return {"heap bytes", "HeapWalk", walk};
    return {"heap bytes", nullptr, nullptr};
}

Counter CppCounter()
{
    // No container here: its own storage would be one more block.
    auto make = [] {
        std::array<char*, 16> blocks;
        for (char*& b : blocks)
            b = new char[24];
        return blocks;
    };
    auto free = [](const std::array<char*, 16>& blocks) {
        for (char* b : blocks)
            delete[] b;
    };
    std::function<SIZE_T()> live = [] { return static_cast<SIZE_T>(g_liveBlocks); };
    if (Follows(live, 16, make, free))
        return {"C++ allocations", "this program's operator new and delete", live};
    return {"C++ allocations", nullptr, nullptr};
}

COLORREF ScreenPixel(int x, int y)
{
    HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(nullptr, dc);
    return c;
}

class SoakTest : public pvtest::MainFormTest {
protected:
    // Runs the loop until nothing is waiting and the form has nothing left to paint.
    void Pump()
    {
        ui::Application->ProcessMessages();
        GdiFlush();
    }

    // Keys go where the system would send them: to the window with the focus.
    void PostKey(WORD vk)
    {
        HWND target = GetFocus() ? GetFocus() : Wnd();
        PostMessageW(target, WM_KEYDOWN, vk, 1);
        PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
        Pump();
    }

    void PostLeftClick(int x, int y)
    {
        const LPARAM at = MAKELPARAM(x, y);
        PostMessageW(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(Wnd(), WM_LBUTTONUP, 0, at);
        Pump();
    }

    void PostButtonClick(ui::TButton& button)
    {
        PostMessageW(button.Handle(), BM_CLICK, 0, 0);
        Pump();
    }

    // The ways a user starts the test; `real` uses SendInput.
    void Enter(int cycle, bool real)
    {
        if (real)
            cycle % 2 ? ClickControl(*Form().BDeadPixel) : Key(VK_SPACE);
        else if (cycle % 2)
            PostButtonClick(*Form().BDeadPixel);
        else
            PostKey(VK_SPACE);
    }

    // The ways a user advances; the panel's button only while the panel is up.
    void Advance(int cycle, int step, bool real)
    {
        const int way = (cycle + step) % 4;
        if (step == 0 && way == 3) {
            real ? ClickControl(*Form().BStart) : PostButtonClick(*Form().BStart);
        } else if (way == 0 || way == 3) {
            real ? Key(VK_SPACE) : PostKey(VK_SPACE);
        } else if (way == 1) {
            real ? Key(VK_RETURN) : PostKey(VK_RETURN);
        } else {
            // A corner of the test area, clear of the instruction panel.
            real ? Click(5, 5) : PostLeftClick(5, 5);
        }
    }

    void Leave(bool real, bool menu)
    {
        if (menu)
            RightClickThenKeys(9, 9, {VK_DOWN, VK_RETURN});
        else if (real)
            Key(VK_ESCAPE);
        else
            PostKey(VK_ESCAPE);
    }

    std::string CheckFullScreen(const RECT& monitor)
    {
        TMainForm& f = Form();
        if (!f.TestActive())
            return "the test did not start";
        if (!(WindowRect() == monitor))
            return "full-screen bounds " + ::testing::PrintToString(WindowRect()) + ", monitor " +
                   ::testing::PrintToString(monitor);
        if (!f.spArea->Visible() || !f.pnPrepare->Visible() || f.pnControl->Visible())
            return "test area or instruction panel hidden, or dialog page shown, in full screen";
        if (f.ColorIndex() != -1 || f.spArea->Brush()->Bitmap() != f.PatternTile() || !f.PatternTile())
            return "the test did not start on the checkerboard";
        if (GetWindowLongW(Wnd(), GWL_STYLE) & WS_CAPTION)
            return "full screen still has a caption";
        return {};
    }

    std::string CheckAdvanced(int advances)
    {
        TMainForm& f = Form();
        const int expected = (advances - 1) % kTestColorCount;
        if (f.ColorIndex() != expected + 1)
            return "colour index " + std::to_string(f.ColorIndex()) + " after " + std::to_string(advances) +
                   " advances, expected " + std::to_string(expected + 1);
        if (f.spArea->Brush()->Color() != TestColors[expected] || f.spArea->Brush()->Bitmap())
            return "test area not filled with colour " + std::to_string(expected);
        if (f.pnPrepare->Visible())
            return "instruction panel still shown after an advance";
        if (GetUpdateRect(Wnd(), nullptr, FALSE))
            return "a paint is still pending";
        return {};
    }

    std::string CheckDialog(const RECT& dialog)
    {
        TMainForm& f = Form();
        if (f.TestActive())
            return "the test did not end";
        if (!(WindowRect() == dialog))
            return "dialog bounds " + ::testing::PrintToString(WindowRect()) + ", expected " +
                   ::testing::PrintToString(dialog);
        if (f.spArea->Visible() || f.pnPrepare->Visible() || !f.pnControl->Visible())
            return "dialog page not restored (test area or panel shown)";
        if (!IsWindowVisible(Wnd()) || !(GetWindowLongW(Wnd(), GWL_STYLE) & WS_CAPTION))
            return "dialog hidden or without its caption";
        if (GetFocus() != f.BDeadPixel->Handle())
            return "the dialog's button lost the focus";
        return {};
    }
};

struct Sample {
    int cycle;
    SIZE_T gdi, user, bytes, heap, cppBlocks, cppBytes;
};

TEST_F(SoakTest, ManyCyclesKeepBoundsStateAndResources)
{
    const int cycles = EnvInt("PV_SOAK_CYCLES", 1000);
    const int advances = EnvInt("PV_SOAK_ADVANCES", 10);
    // Past the first use of every way in: the first popup menu makes Wine's menu fonts and
    // bitmaps once (ten GDI objects, kept for the life of the process).
    const int warmup = std::min(10, cycles - 1);

    const Counter counters[] = {GdiCounter(), UserCounter(), PrivateCounter(), HeapCounter(), CppCounter()};
    for (const Counter& c : counters) {
        ASSERT_TRUE(c.count) << "no way to count " << c.what << " here";
        std::printf("counting %s by %s\n", c.what, c.how);
    }
    SettlePools();

    const RECT dialog = WindowRect();
    const ui::TRect m = Form().NearestMonitorRect();
    const RECT monitor{m.Left, m.Top, m.Right, m.Bottom};
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(cycles / 100 + 3)); // no growth of our own during the run
    auto sample = [&](int cycle) {
        samples.push_back({cycle, counters[0].count(), counters[1].count(), counters[2].count(), counters[3].count(),
                           counters[4].count(), static_cast<SIZE_T>(g_liveBytes)});
    };
    int totalAdvances = 0;
    const DWORD started = GetTickCount();

    for (int cycle = 0; cycle < cycles; ++cycle) {
        // Every 50th cycle by real input, every 100th left through the right-click menu.
        const bool real = cycle % 50 == 5;
        const bool menu = cycle % 100 == 3;
        if (cycle == warmup || (cycle > warmup && cycle % 100 == 0))
            sample(cycle);

        Enter(cycle, real);
        ASSERT_EQ("", CheckFullScreen(monitor)) << "cycle " << cycle;
        // The checkerboard reached the screen: neighbours differ, alternate pixels match.
        if (cycle % 10 == 0) {
            const COLORREF a = ScreenPixel(1, 1), b = ScreenPixel(2, 1), c = ScreenPixel(2, 2);
            ASSERT_TRUE(a != b && a == c && (a == RGB(0, 0, 0) || a == RGB(255, 255, 255)))
                << "cycle " << cycle << ": no checkerboard on screen";
        }
        for (int step = 0; step < advances; ++step) {
            Advance(cycle, step, real);
            ++totalAdvances;
            ASSERT_EQ("", CheckAdvanced(step + 1)) << "cycle " << cycle << ", advance " << step + 1;
        }
        if (cycle % 10 == 0) {
            ASSERT_EQ(TestColors[(advances - 1) % kTestColorCount], ScreenPixel(monitor.right / 2, monitor.bottom - 3))
                << "cycle " << cycle << ": the last colour did not reach the screen";
        }
        Leave(real, menu);
        ASSERT_EQ("", CheckDialog(dialog)) << "cycle " << cycle;
    }
    const DWORD elapsed = GetTickCount() - started;
    sample(cycles);
    std::printf("%d cycles, %d advances in %lu ms\n", cycles, totalAdvances, static_cast<unsigned long>(elapsed));
    for (const Sample& s : samples)
        std::printf("  before cycle %4d: %u GDI, %u USER objects, %u KiB private, %u bytes of heap, "
                    "%u C++ blocks of %u bytes\n",
                    s.cycle, unsigned(s.gdi), unsigned(s.user), unsigned(s.bytes / 1024), unsigned(s.heap),
                    unsigned(s.cppBlocks), unsigned(s.cppBytes));

    ASSERT_GE(samples.size(), 2u);
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    EXPECT_EQ(first.gdi, last.gdi) << "GDI objects grew";
    EXPECT_EQ(first.user, last.user) << "USER objects grew";
    // The program's own allocations are counted exactly: not one block may be left over.
    EXPECT_EQ(first.cppBlocks, last.cppBlocks) << "C++ allocations left alive";
    EXPECT_EQ(first.cppBytes, last.cppBytes) << "bytes of C++ allocations left alive";
    // Private memory grows by pages and heap chunks, so it gets room for a few. The heaps' count
    // (flat over the full run here, on both Wines) takes in what the system allocates for the
    // program and its malloc too, with room only for a few blocks of Wine's caches: a block of
    // more than 4 bytes lost per cycle exceeds it (in whole pools when its size is pooled).
    EXPECT_LE(last.bytes, first.bytes + (256u << 10))
        << "private bytes grew by " << (last.bytes - first.bytes) / 1024 << " KiB";
    EXPECT_LE(last.heap, first.heap + (4u << 10)) << "heap use grew by " << (last.heap - first.heap) << " bytes";
}

} // namespace
