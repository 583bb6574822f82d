# The dialog, the full-screen test's states and input, and the application's error box.
pv_add_test_program(NAME dialog_test SOURCES dialog_test.cpp LIBS pv_form_fixture)
pv_add_test_program(NAME test_states_test SOURCES test_states_test.cpp LIBS pv_form_fixture)
pv_add_test_program(NAME exception_test SOURCES exception_test.cpp LIBS pv_form_fixture)
