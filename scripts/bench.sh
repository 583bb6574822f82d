#!/usr/bin/env bash
# Benchmark of the test screens: builds the program and the benchmark, runs the benchmark under
# Wine on a private Xvfb at 1920x1080 and at 3840x2160, and prints one table (Markdown).
#   scripts/bench.sh [BUILD_DIR]          (default: build/perf)
# Each display size is one run of bench/pvbench.exe: every ratio compares figures measured in
# the same process, on the same window; the launches of the three programs take turns. The raw
# figures stay in BUILD_DIR/bench-WxH.txt.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$(pwd)
build=${1:-build/perf}
mkdir -p "$build"
build=$(cd "$build" && pwd)

scripts/install-deps.sh >&2 # its messages are not part of the table
cmake -S . -B "$build" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DBUILD_TESTING=OFF -DPV_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target pvbench >/dev/null

sizes=(1920x1080 3840x2160)
for size in "${sizes[@]}"; do
  echo "bench: $size ..." >&2
  "$repo/scripts/wine-exec.sh" --screen "$size" "$build/bench/pvbench.exe" \
    "Z:$build/pixelvista.exe" "Z:$build/bench/bare.exe" "Z:$build/bench/dialog.exe" \
    </dev/null >"$build/bench-$size.txt"
done

exe_bytes=$(stat -c %s "$build/pixelvista.exe")
cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
wine_version=$(wine --version 2>/dev/null || echo unknown)

python3 - "$exe_bytes" "$(nproc)" "$cpu" "$wine_version" "${sizes[@]/#/$build/bench-}" <<'EOF'
import sys

exe_bytes, cpus, cpu, wine = sys.argv[1:5]
runs = []
for path in sys.argv[5:]:
    values = {}
    for line in open(path + ".txt"):
        key, _, value = line.strip().partition(" ")
        values[key] = value
    runs.append(values)

def num(run, key):
    return float(run.get(key, "nan"))

def ms(key):
    return ["%.2f (%.2f) ms" % (num(r, key + "_median"), num(r, key + "_p95")) for r in runs]

def ratio(a, b):
    return ["%.2f" % (num(r, a + "_median") / num(r, b + "_median")) for r in runs]

def paired(key):
    return ["%.2f (%.2f–%.2f)" % (num(r, key + "_median"), num(r, key + "_p25"), num(r, key + "_p75")) for r in runs]

def memory(key):
    return ["%.1f / %.1f MiB" % (num(r, key + "_working_set_kib") / 1024, num(r, key + "_private_kib") / 1024)
            for r in runs]

rows = [
    ("**advance**: key-down delivered → whole screen painted and on the X server, median (p95)",
     ms("advance"), "< 16.7 ms at 3840 × 2160"),
    ("floor: one `PatBlt` of the whole window, solid brush", ms("floor_solid"), ""),
    ("**advance / floor**", ratio("advance", "floor_solid"), "≤ 1.5"),
    ("advance from `SendInput` (Wine's input path included)", ms("advance_sendinput"), ""),
    ("**start**: click on `BDeadPixel` delivered → checkerboard and panel on the X server",
     ms("start"), ""),
    ("floor: one `PatBlt` of the whole window, 2 × 2 pattern brush", ms("floor_pattern"), ""),
    ("**start / floor**", ratio("start", "floor_pattern"), "≤ 2"),
    ("floor with the same pattern from a 64 × 2 tile, as the program makes its brush",
     ms("floor_pattern_wide"), ""),
    ("**leave**: Esc posted in the test → the desktop shows at the screen's top-left, `pixelvista.exe`",
     ms("leave"), ""),
    ("leave of the bare window (`bench/bare.cpp`: frame and bounds back)", ms("leave_bare"), ""),
    ("**leave / bare**", ratio("leave", "leave_bare"), "≤ 1.5 at 3840 × 2160"),
    ("leave until the dialog is painted again, `pixelvista.exe` / bare window",
     ["%s / %s" % pair for pair in zip(ms("leave_dialog"), ms("leave_dialog_bare"))], ""),
    ("**launch**: process start → dialog painted, `pixelvista.exe`", ms("launch"), ""),
    ("launch of a bare Win32 window (`bench/bare.cpp`)", ms("launch_bare"), ""),
    ("**launch / bare**", ratio("launch", "launch_bare"), "≤ 2"),
    ("… the same, round by round: median (quartiles) of each round's ratio", paired("launch_per_bare"), ""),
    ("launch of the dialog page written the plain Win32 way (`bench/dialog.cpp`: the same manifest, "
     "five controls and fonts)", ms("launch_dialog"), ""),
    ("**launch / plain dialog**", ratio("launch", "launch_dialog"), "≤ 1.15"),
    ("… the same, round by round: median (quartiles) of each round's ratio", paired("launch_per_dialog"), ""),
    ("`pixelvista.exe` working set / private bytes: dialog", memory("dialog"), ""),
    ("… after the start (checkerboard and panel)", memory("after_start"), ""),
    ("… after 1,000 advances", memory("after_advances"), ""),
]
sizes = [r.get("screen", "?").replace("x", " × ") for r in runs]
print("| measure | " + " | ".join(sizes) + " | goal |")
print("|---|" + "---|" * len(runs) + "---|")
for name, cells, goal in rows:
    print("| %s | %s | %s |" % (name, " | ".join(cells), goal))
kib = int(exe_bytes) / 1024
print("| **executable** `pixelvista.exe` | %s | ≤ 300 KB |" % " | ".join(["%d bytes (%.0f KiB)" % (int(exe_bytes), kib)] + [""] * (len(runs) - 1)))
print()
print("Samples: %s advances and floors, %s starts, %s leaves and %s launches of each program per display "
      "(after warm-up)." % (runs[0].get("advance_n", "?").split(".")[0], runs[0].get("start_n", "?").split(".")[0],
                            runs[0].get("leave_n", "?").split(".")[0], runs[0].get("launch_n", "?").split(".")[0]))
checks = []
for r, size in zip(runs, sizes):
    bad = [k for k in ("verify_checkerboard_wrong_pixels", "verify_solid_wrong_pixels", "failed_waits",
                       "leave_failed", "launch_failed", "memory_advances_not_shown") if num(r, k) != 0]
    checks.append("%s: %s" % (size, "all pixels as expected" if not bad else "FAILED " + ", ".join(bad)))
print("Checks: " + "; ".join(checks) + ".")
print("Machine: %s CPUs, %s; %s." % (cpus, cpu, wine))
EOF
