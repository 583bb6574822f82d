# The test screens: pixels of the checkerboard and colour screens, the instruction panel's
# layout and texts, and flicker-free repaints.
pv_add_wine_test(NAME panel_test SOURCES panel_test.cpp LIBS pv_form_fixture)

# The same pixel checks on displays that centre the panel differently: 601 wide truncates
# a negative half, the smaller ones clip the panel (800 x 400 at top and bottom only,
# 600 x 400 on every side). On Windows the desktop has the one size it has.
set(pv_pixel_screens 1920x1080 601x700 800x400 600x400)
if(NOT CMAKE_CROSSCOMPILING)
  set(pv_pixel_screens desktop)
endif()
foreach(size ${pv_pixel_screens})
  pv_add_wine_test(NAME pixels_test_${size} SOURCES pixels_test.cpp LIBS pv_form_fixture SCREEN ${size})
endforeach()

pv_add_wine_test(NAME flicker_test SOURCES flicker_test.cpp LIBS pv_form_fixture comctl32)

# Painting: a paint that throws, system colour changes, and PrintWindow against the screen.
pv_add_wine_test(NAME painting_test SOURCES painting_test.cpp LIBS pv_form_fixture)
