# A DLL beside the program never runs inside it: copies of pixelvista.exe with a planted DLL
# beside them, under the names of the system DLLs the program or Wine would load.
add_library(planted_dll SHARED planted_dll.c)
set_target_properties(planted_dll PROPERTIES PREFIX "" OUTPUT_NAME planted)
target_link_options(planted_dll PRIVATE -static)

add_executable(planting_victim planting_victim.c)
target_link_options(planting_victim PRIVATE -static)

pv_add_test_program(NAME planting_test SOURCES planting_test.cpp NO_GTEST_MAIN LIBS pv_win_harness)
add_dependencies(planting_test planted_dll planting_victim)

# The loader itself, in-process: System32 or the manifest's side-by-side copy, never beside
# the program.
pv_add_test_program(NAME system_library_test SOURCES system_library_test.cpp LIBS pv_form_fixture)
add_dependencies(system_library_test planted_dll)
