# Robustness under Wine: damaged copies of the program, and a long run of the real form.

pv_add_wine_test(NAME broken_resources_test
  SOURCES broken_resources_test.cpp
  NO_GTEST_MAIN
  LIBS pv_win_harness
  ARGS ${PV_TEST_PROGRAM})
add_dependencies(broken_resources_test pixelvista)

# The full run: 1000 enter/leave cycles, 10000 advances. A smaller screen keeps each full-screen
# paint cheap; the behaviour does not depend on the size.
pv_add_wine_test(NAME soak_test
  SOURCES soak_test.cpp
  LIBS pv_form_fixture psapi
  SCREEN 1024x768
  TIMEOUT 300)
