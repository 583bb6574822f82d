# The dialog page and its web link. Under Wine the browser is played by record-browser.sh, which
# the test names in Wine's browser setting while it runs; the log goes to the build dir. On
# Windows the tests that open the address are skipped: they would start the real browser.
set(pv_weblink_args "")
if(CMAKE_CROSSCOMPILING)
  set(pv_weblink_args "--pv-record-browser=${CMAKE_CURRENT_LIST_DIR}/record-browser.sh")
endif()
pv_add_wine_test(NAME weblink_test SOURCES weblink_test.cpp LIBS pv_form_fixture shell32 ole32 ARGS ${pv_weblink_args})
