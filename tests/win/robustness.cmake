# Robustness: damaged copies of the program, and a long run of the real form.
pv_add_test_program(NAME broken_resources_test SOURCES broken_resources_test.cpp NO_GTEST_MAIN
  LIBS pv_win_harness)

pv_add_test_program(NAME soak_test SOURCES soak_test.cpp LIBS pv_form_fixture psapi)

# Messages from other programs' windows reach our controls only as the default handling.
pv_add_test_program(NAME foreign_windows_test SOURCES foreign_windows_test.cpp LIBS pv_form_fixture)
