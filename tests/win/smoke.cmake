pv_add_wine_test(NAME smoke_test SOURCES smoke_test.cpp LIBS pv_form_fixture)
