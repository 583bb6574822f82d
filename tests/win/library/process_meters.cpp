#include "process_meters.h"

#include <malloc.h>
#include <psapi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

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

namespace pvtest {

namespace {

// ---- in-process counts ----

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

SIZE_T ReportedPrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters)))
        return 0;
    return counters.PrivateUsage;
}

// ---- showing that a way of counting works ----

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

// Least-squares slope of readings [from, to].
double Slope(const std::vector<Reading>& r, std::size_t from, std::size_t to)
{
    const double n = static_cast<double>(to - from + 1);
    double sx = 0, sy = 0;
    for (std::size_t i = from; i <= to; ++i)
        sx += r[i].cycle, sy += r[i].value;
    const double mx = sx / n, my = sy / n;
    double sxy = 0, sxx = 0;
    for (std::size_t i = from; i <= to; ++i) {
        sxy += (r[i].cycle - mx) * (r[i].value - my);
        sxx += (r[i].cycle - mx) * (r[i].cycle - mx);
    }
    return sxx > 0 ? sxy / sxx : 0;
}

} // namespace

Meter GdiObjects()
{
    std::function<SIZE_T()> system = [] { return SIZE_T{GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)}; };
    if (Follows(system, 16, MakeBrushes, FreeBrushes))
        return {"GDI objects", "GetGuiResources", system};
    std::function<SIZE_T()> probe = [] { return SIZE_T{ProbeGdiObjects()}; };
    if (Follows(probe, 16, MakeBrushes, FreeBrushes))
        return {"GDI objects", "handle-table probe", probe};
    return {"GDI objects", nullptr, nullptr};
}

Meter UserObjects()
{
    std::function<SIZE_T()> system = [] { return SIZE_T{GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)}; };
    if (Follows(system, 16, MakeUserObjects, FreeUserObjects))
        return {"USER objects", "GetGuiResources", system};
    std::function<SIZE_T()> own = [] { return SIZE_T{CountUserObjects()}; };
    if (Follows(own, 16, MakeUserObjects, FreeUserObjects))
        return {"USER objects", "window enumeration and menu-handle probe", own};
    return {"USER objects", nullptr, nullptr};
}

Meter PrivateBytes()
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

Meter HeapBytes()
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

Meter CppBlocks()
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

SIZE_T CppBytes() { return static_cast<SIZE_T>(g_liveBytes); }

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

Growth GrowthOf(const std::vector<Reading>& readings)
{
    Growth g;
    if (readings.size() < 5)
        return g;
    const std::size_t last = readings.size() - 1;
    g.slope = Slope(readings, 0, last);
    g.cycles = readings[last].cycle - readings[0].cycle;
    // Four parts that share their boundary readings, so no step between parts goes unseen.
    for (std::size_t part = 0; part < 4; ++part)
        g.parts.push_back(Slope(readings, part * last / 4, (part + 1) * last / 4));
    std::vector<double> sorted = g.parts;
    std::sort(sorted.begin(), sorted.end());
    g.sustained = sorted[1];
    return g;
}

std::string Describe(const Growth& growth, const std::vector<Reading>& readings)
{
    char text[256];
    std::snprintf(text, sizeof text, "%.0f -> %.0f; slope %.2f per 1000 cycles; parts", readings.front().value,
                  readings.back().value, growth.slope * 1000);
    std::string out = text;
    for (double part : growth.parts) {
        std::snprintf(text, sizeof text, " %.2f", part * 1000);
        out += text;
    }
    std::snprintf(text, sizeof text, " per 1000 cycles; sustained %.2f over the %d cycles", growth.SustainedOverRun(),
                  growth.cycles);
    return out + text;
}

} // namespace pvtest
