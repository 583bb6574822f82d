# The dialog page and its web link (under Wine the list gives it a recorder to play the browser).
pv_add_test_program(NAME weblink_test SOURCES weblink_test.cpp LIBS pv_form_fixture shell32 ole32)
