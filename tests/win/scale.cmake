# The form at the display's scale: one run per system DPI, each on a display large enough for
# the panel at that scale, and one where the scaled panel is clipped at top and bottom (1280 x 960
# on 1366 x 767: a negative half truncated, -96). Screenshots go to build/scale-<dpi>dpi-<size>-*.png.
foreach(case 96:1920x1080 120:1920x1080 144:1920x1080 192:1920x1080 288:3840x2160 192:1366x767)
  string(REPLACE ":" ";" parts ${case})
  list(GET parts 0 dpi)
  list(GET parts 1 size)
  pv_add_wine_test(NAME scale_test_${dpi}dpi_${size} SOURCES scale_test.cpp LIBS pv_form_fixture
                   SCREEN ${size} DPI ${dpi})
  target_compile_definitions(scale_test_${dpi}dpi_${size} PRIVATE PV_DPI=${dpi}
                             PV_PROGRAM=L"Z:$<TARGET_FILE:pixelvista>")
  add_dependencies(scale_test_${dpi}dpi_${size} pixelvista)
endforeach()
