# The Windows program: our control library over Win32, the main form and the resources.

add_library(pv_ui STATIC
  src/ui/controls.cpp
  src/ui/extctrls.cpp
  src/ui/form_classes.cpp
  src/ui/forms.cpp
  src/ui/graphics.cpp
  src/ui/menus.cpp
  src/ui/shell.cpp
  src/ui/stdctrls.cpp
  src/ui/system_library.cpp
  src/ui/win.cpp)
# Windows' known DLLs only: comctl32, shell32 and the rest come from System32 at run time
# (src/ui/system_library.h).
target_link_libraries(pv_ui PUBLIC pv_core user32 gdi32 kernel32)
target_compile_definitions(pv_ui PUBLIC UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)

# The main unit, shared by the program and the tests that drive the real form.
add_library(pv_main STATIC src/main.cpp)
target_link_libraries(pv_main PUBLIC pv_ui)

# The resources, compiled once: the program, the test programs that drive the real form and the
# benchmark all link this one object ($<TARGET_OBJECTS:pv_resources>), so a change to anything
# the script embeds reaches every one of them. A source file's properties hold only in the
# folder that sets them: the script must be compiled here, where its dependencies are set.
add_library(pv_resources OBJECT resources/pixelvista.rc)
set_property(SOURCE resources/pixelvista.rc APPEND PROPERTY OBJECT_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/main.form
  ${CMAKE_SOURCE_DIR}/resources/prepare.png
  ${CMAKE_SOURCE_DIR}/resources/manifest.xml
  ${CMAKE_SOURCE_DIR}/resources/mainicon.ico)
target_compile_definitions(pv_resources PRIVATE UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
target_include_directories(pv_resources PRIVATE src)

add_executable(pixelvista WIN32 src/pixelvista.cpp $<TARGET_OBJECTS:pv_resources>)
target_link_libraries(pixelvista PRIVATE pv_main)
set_target_properties(pixelvista PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(MINGW)
  # One self-contained file: no MinGW runtime DLLs; ASLR and DEP on.
  target_link_options(pixelvista PRIVATE -static -municode -Wl,--dynamicbase -Wl,--nxcompat -s)
  target_link_options(pv_ui INTERFACE -static-libgcc -static-libstdc++)
  # Small over fast: the time of a screen goes to GDI and Wine, not to our code. One GUI
  # thread, so local statics need no locks.
  target_compile_options(pv_core PUBLIC -Os -fno-threadsafe-statics -ffunction-sections -fdata-sections)
  target_link_options(pixelvista PRIVATE -Wl,--gc-sections)
  target_sources(pixelvista PRIVATE src/terminate_handler.cpp)
  # Reproducible: one commit built in any folder gives the same bytes (scripts/release/release.sh
  # checks). No link time in the header, so the PE checksum follows from the bytes alone;
  # sources named by __FILE__ relative to the tree, not where it was checked out.
  target_link_options(pixelvista PRIVATE -Wl,--no-insert-timestamp)
  target_compile_options(pv_core PUBLIC
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
  # The load configuration (DependentLoadFlags: imports from System32 only). ld keeps the
  # object, which nothing references, and a step after the link points the image at it.
  target_sources(pixelvista PRIVATE src/load_config.cpp)
  target_link_options(pixelvista PRIVATE -Wl,--require-defined=__load_config_used)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(TARGET pixelvista POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/pe_load_config.py $<TARGET_FILE:pixelvista>
    VERBATIM)
elseif(MSVC)
  target_link_options(pixelvista PRIVATE /DEPENDENTLOADFLAG:0x800)
endif()

# The SHA-256 of the finished file, for comparing with a release: keep this the last of the
# program's post-build steps.
add_custom_command(TARGET pixelvista POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E sha256sum $<TARGET_FILE:pixelvista>
  VERBATIM)

if(BUILD_TESTING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_subdirectory(tests/win)
  add_subdirectory(tests/release)
endif()

# The benchmark of the test screens: built here, run by scripts/bench.sh, not by ctest.
option(PV_BENCH "Build the benchmark of the test screens" ON)
if(PV_BENCH)
  add_subdirectory(bench)
endif()
