# The dialog page and its web link. The browser is played by record-browser.sh, which the test
# names in Wine's browser setting while it runs; the log goes to the build dir.
pv_add_wine_test(NAME weblink_test SOURCES weblink_test.cpp LIBS pv_form_fixture shell32 ole32)
target_compile_definitions(weblink_test PRIVATE
  PV_RECORD_BROWSER="${CMAKE_CURRENT_LIST_DIR}/record-browser.sh"
  PV_BUILD_DIR_UNIX="${CMAKE_BINARY_DIR}")
