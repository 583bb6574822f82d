# A DLL beside the program never runs inside it: copies of pixelvista.exe with a planted DLL
# beside them, under the names of the system DLLs the program or Wine would load.
add_library(planted_dll SHARED planted_dll.c)
set_target_properties(planted_dll PROPERTIES PREFIX "" OUTPUT_NAME planted)
target_link_options(planted_dll PRIVATE -static)

add_executable(planting_victim planting_victim.c)
target_link_options(planting_victim PRIVATE -static)

# Wine only: the planted names are Wine's built-ins, which its DLL overrides make it look for
# beside the program as Windows does, and the browser is played through Wine's setting.
if(CMAKE_CROSSCOMPILING)
  pv_add_wine_test(NAME planting_test
    SOURCES planting_test.cpp
    NO_GTEST_MAIN
    LIBS pv_win_harness
    TIMEOUT 300
    ARGS ${PV_TEST_PROGRAM} "--pv-planted-dll=${PV_WIN_DRIVE}$<TARGET_FILE:planted_dll>"
         "--pv-victim=${PV_WIN_DRIVE}$<TARGET_FILE:planting_victim>"
         "--pv-record-browser=${CMAKE_CURRENT_LIST_DIR}/record-browser.sh")
  add_dependencies(planting_test pixelvista planted_dll planting_victim)
endif()

# The loader itself, in-process: System32 or the manifest's side-by-side copy, never beside
# the program.
pv_add_wine_test(NAME system_library_test SOURCES system_library_test.cpp LIBS pv_form_fixture
  ARGS "--pv-planted-dll=${PV_WIN_DRIVE}$<TARGET_FILE:planted_dll>")
add_dependencies(system_library_test planted_dll)
