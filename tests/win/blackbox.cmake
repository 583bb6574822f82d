# The real program from outside and on two monitors: the scripts in tests/blackbox (run on the
# Linux side, by X input, Xvfb or Xorg's dummy driver) and the programs they run under Wine.

# The real form in-process on two monitors, the other one left (negative coordinates) or
# right of the primary (tests/blackbox/with_two_monitors.py makes the desktop).
pv_add_test_program(NAME monitors_test SOURCES monitors_test.cpp LIBS pv_form_fixture)

# Display changes during the test, made with xrandr on Xorg's dummy driver. Wine 8 sends no
# WM_DISPLAYCHANGE for changes made outside it: this helper waits until Wine reports the new
# monitors and then broadcasts the message, as Windows does. It also makes one change through
# ChangeDisplaySettingsEx, which Wine announces itself.
add_executable(display_settings display_settings.cpp)
target_link_options(display_settings PRIVATE -static)
