# The form at the display's scale: one program, run by the list at each system DPI (and the
# desktop's own). Screenshots go to scale-<dpi>dpi-<size>-*.png in the output folder.
pv_add_test_program(NAME scale_test SOURCES scale_test.cpp LIBS pv_form_fixture)
