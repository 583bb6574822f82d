// What this process holds, counted while it runs: GDI and USER objects, private memory, the bytes
// its heaps hand out, and the program's own C++ allocations (this file replaces operator new and
// delete for the whole program). Each meter is taken only once a way of reading it is shown to
// follow objects made and freed here; and a run of readings is judged by how it grows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace pvtest {

// One way of counting one kind of thing.
struct Meter {
    const char* what;
    const char* how;              // null when no way was shown to work here
    std::function<SIZE_T()> read; // null alike
};

// The system's own counter where it follows objects made and freed here, else an in-process one:
// Wine 8 answers 0 to GetGuiResources and to GetProcessMemoryInfo's PrivateUsage.
Meter GdiObjects();
Meter UserObjects();
Meter PrivateBytes();
Meter HeapBytes();
Meter CppBlocks();

// The bytes of the program's C++ allocations alive now (their usable sizes).
SIZE_T CppBytes();

// Switches every small block size of every heap to its pool before a baseline, so that a size
// reaching its pool during a run does not look like growth (see the definition).
void SettlePools();

// One meter's readings over a run: (cycle, value), in order.
struct Reading {
    int cycle;
    double value;
};

// How a run of readings grows. A leak grows in every part of a run; a cache that fills once (a
// theme's, the text services', a heap's new pool) rises in one part and then stays. So the run is
// cut into four parts, each part's growth rate is the least-squares slope over its readings, and
// the run counts as growing at its second-slowest part's rate: one step, wherever it falls, does
// not make a trend, while a block lost every cycle, or every 100th, shows in every part.
struct Growth {
    double slope = 0;                 // least squares over the whole run, per cycle
    std::vector<double> parts;        // each part's slope, per cycle
    double sustained = 0;             // the second-slowest part's, per cycle
    int cycles = 0;                   // from the first reading to the last
    double SustainedOverRun() const { return sustained * cycles; }
};
// Needs at least 5 readings: the parts share their boundary readings, so each has two.
Growth GrowthOf(const std::vector<Reading>& readings);
// "first -> last; slope s per 1000 cycles; parts a, b, c, d; sustained x over the run".
std::string Describe(const Growth& growth, const std::vector<Reading>& readings);

} // namespace pvtest
