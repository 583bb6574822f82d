# The dialog, the full-screen test's states and input, and the application's error box.
# Also starts the built program itself, as a user does.
pv_add_wine_test(NAME dialog_test SOURCES dialog_test.cpp LIBS pv_form_fixture ARGS ${PV_TEST_PROGRAM})
add_dependencies(dialog_test pixelvista)

# Many cases, each on a fresh form.
pv_add_wine_test(NAME test_states_test SOURCES test_states_test.cpp LIBS pv_form_fixture TIMEOUT 300)

pv_add_wine_test(NAME exception_test SOURCES exception_test.cpp LIBS pv_form_fixture)
