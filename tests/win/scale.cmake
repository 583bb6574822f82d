# The form at the display's scale: one run per system DPI, each on a display large enough for
# the panel at that scale, and one where the scaled panel is clipped at top and bottom (1280 x 960
# on 1366 x 767: a negative half truncated, -96). Screenshots go to build/scale-<dpi>dpi-<size>-*.png.
# On Windows the desktop's own scale is the one case.
if(CMAKE_CROSSCOMPILING)
  set(pv_scale_cases 96:1920x1080 120:1920x1080 144:1920x1080 192:1920x1080 288:3840x2160 192:1366x767)
else()
  set(pv_scale_cases desktop:desktop)
endif()
foreach(case ${pv_scale_cases})
  string(REPLACE ":" ";" parts ${case})
  list(GET parts 0 dpi)
  list(GET parts 1 size)
  if(dpi STREQUAL "desktop")
    pv_add_wine_test(NAME scale_test_desktop SOURCES scale_test.cpp LIBS pv_form_fixture
                     ARGS ${PV_TEST_PROGRAM})
    add_dependencies(scale_test_desktop pixelvista)
  else()
    pv_add_wine_test(NAME scale_test_${dpi}dpi_${size} SOURCES scale_test.cpp LIBS pv_form_fixture
                     SCREEN ${size} DPI ${dpi} ARGS ${PV_TEST_PROGRAM} --pv-dpi=${dpi})
    add_dependencies(scale_test_${dpi}dpi_${size} pixelvista)
  endif()
endforeach()
