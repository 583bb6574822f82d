# Tests of the real program from outside, and on two monitors. The scripts are in
# tests/blackbox; captures go to build/blackbox-*.png. All of them run under Wine only.
get_property(pv_tests_before_x DIRECTORY PROPERTY TESTS)

# The whole tour of pixelvista.exe: real X input (xdotool) on a private Xvfb, judged by
# screen captures and window geometry only.
foreach(screen 1920x1080 1280x1024)
  add_test(NAME blackbox_tour_${screen}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../blackbox/tour.py
            $<TARGET_FILE:pixelvista> ${screen} ${CMAKE_BINARY_DIR})
  set_tests_properties(blackbox_tour_${screen} PROPERTIES RESOURCE_LOCK wine TIMEOUT 240)
endforeach()

# Two monitors come from Xorg's dummy video driver (xserver-xorg-video-dummy); without it
# these tests report themselves skipped (77).
add_test(NAME blackbox_two_monitors_follow_the_dialog
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../blackbox/two_monitors.py
          $<TARGET_FILE:pixelvista> ${CMAKE_BINARY_DIR})
set_tests_properties(blackbox_two_monitors_follow_the_dialog PROPERTIES
  RESOURCE_LOCK wine TIMEOUT 240 SKIP_RETURN_CODE 77)

# The real form in-process on two monitors, the other one left (negative coordinates) or
# right of the primary.
add_executable(monitors_test monitors_test.cpp)
target_link_libraries(monitors_test PRIVATE gtest_main gtest pv_form_fixture)
target_compile_definitions(monitors_test PRIVATE UNICODE _UNICODE)
target_link_options(monitors_test PRIVATE -static)
foreach(layout left right)
  add_test(NAME monitors_test_other_${layout}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../blackbox/with_two_monitors.py
            ${layout} $<TARGET_FILE:monitors_test> ${PV_TEST_OUT})
  set_tests_properties(monitors_test_other_${layout} PROPERTIES
    RESOURCE_LOCK wine TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# Display changes during the test, made with xrandr on Xorg's dummy driver: a new resolution,
# and the monitor the test is on switched off (the other monitor right or left of the primary).
# Wine 8 sends no WM_DISPLAYCHANGE for changes made outside it: the helper waits until Wine
# reports the new monitors and then broadcasts the message, as Windows does. It also makes one
# change through ChangeDisplaySettingsEx, which Wine announces itself.
add_executable(display_settings display_settings.cpp)
target_link_options(display_settings PRIVATE -static)
add_test(NAME blackbox_display_changes
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../blackbox/display_changes.py
          $<TARGET_FILE:pixelvista> $<TARGET_FILE:display_settings> ${CMAKE_BINARY_DIR})
set_tests_properties(blackbox_display_changes PROPERTIES
  RESOURCE_LOCK wine TIMEOUT 300 SKIP_RETURN_CODE 77)

# Every test of this file needs an X server (Xvfb, Xorg, xdotool): on Windows they are listed
# and reported as not run.
get_property(pv_x_tests DIRECTORY PROPERTY TESTS)
list(REMOVE_ITEM pv_x_tests ${pv_tests_before_x})
if(NOT CMAKE_CROSSCOMPILING AND pv_x_tests)
  set_tests_properties(${pv_x_tests} PROPERTIES DISABLED TRUE)
endif()
