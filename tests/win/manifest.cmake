# The manifest's DPI awareness, seen in pixels: at 192 dpi pixelvista.exe shows the one-pixel
# checkerboard over the physical monitor, and a copy whose manifest says "unaware" does not. The
# test program carries the same manifest (COMCTL6), so it sees physical pixels; a copy of it
# declared unaware is the probe that tells whether the platform honours the manifest.
pv_add_test_program(NAME manifest_dpi_test SOURCES manifest_dpi_test.cpp NO_GTEST_MAIN COMCTL6 LIBS pv_win_harness)
