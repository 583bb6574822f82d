# The test screens: pixels of the checkerboard and colour screens (one program, run by the list
# on displays that centre or clip the panel differently), the instruction panel's layout and
# texts, and flicker-free repaints.
pv_add_test_program(NAME panel_test SOURCES panel_test.cpp LIBS pv_form_fixture)
pv_add_test_program(NAME pixels_test SOURCES pixels_test.cpp LIBS pv_form_fixture)
pv_add_test_program(NAME flicker_test SOURCES flicker_test.cpp LIBS pv_form_fixture comctl32)

# Painting: a paint that throws, system colour changes, and PrintWindow against the screen.
pv_add_test_program(NAME painting_test SOURCES painting_test.cpp LIBS pv_form_fixture)
