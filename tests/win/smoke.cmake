pv_add_test_program(NAME smoke_test SOURCES smoke_test.cpp LIBS pv_form_fixture)
