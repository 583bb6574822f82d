# Native builds: the platform-free pieces, with unit tests (and sanitizers on request).

option(PV_SANITIZE "Build the native tests with AddressSanitizer and UBSan" ON)
if(PV_SANITIZE)
  target_compile_options(pv_core PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(pv_core PUBLIC -fsanitize=address,undefined)
endif()

if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB PV_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*_test.cpp)
  add_executable(unit_tests ${PV_UNIT_TESTS})
  target_link_libraries(unit_tests PRIVATE pv_core GTest::gtest GTest::gtest_main)
  target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  target_compile_definitions(unit_tests PRIVATE PV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # TempDir() is /tmp/ itself unless TEST_TMPDIR names another: a folder of this tree's own,
  # so runs by other users or in other clones never meet at one name.
  set(PV_TEST_TMPDIR ${CMAKE_BINARY_DIR}/test-tmp)
  file(MAKE_DIRECTORY ${PV_TEST_TMPDIR})
  gtest_discover_tests(unit_tests PROPERTIES ENVIRONMENT "TEST_TMPDIR=${PV_TEST_TMPDIR}/")

  # The CI workflows pass the linter, and the linter does find a fault.
  add_test(NAME workflows_lint COMMAND ${CMAKE_SOURCE_DIR}/scripts/lint-workflows.sh)
  add_test(NAME workflows_lint_finds_a_typo
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/lint-workflows.sh ${CMAKE_SOURCE_DIR}/tests/lint/typo_workflow.yml)
  set_tests_properties(workflows_lint_finds_a_typo PROPERTIES
    PASS_REGULAR_EXPRESSION "typo_workflow.yml:9:[0-9]+: input \"fetch-dept\" is not defined")

  # The page behind the dialog's link, in headless Chromium; its screenshot stays here.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME site_page_loads_nothing_from_outside
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/site/page_test.py
            ${CMAKE_SOURCE_DIR}/docs/site ${CMAKE_BINARY_DIR}/site-dead_pixels.png)
  set_tests_properties(site_page_loads_nothing_from_outside PROPERTIES TIMEOUT 120)

  # The check of the README's pictures against their fresh captures, on small pictures of its own.
  add_test(NAME readme_pictures_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/docs/readme_pictures_test.py)

  # The X captures the black-box scripts judge by: each layout of xwd dump read to its pixels.
  add_test(NAME xcapture_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/blackbox/xcapture_test.py)

  # Wine 10's chroot: the Debian archive found as apt finds it, and what scripts/wine10.sh does
  # when it cannot make the chroot, or makes and enters it without root.
  add_test(NAME debian_archive_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/chroot/debian_archive_test.py)
  add_test(NAME wine10_ensure_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/chroot/wine10_ensure_test.py)
  set_tests_properties(wine10_ensure_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  # Another user's build tree or prefix, and missing packages without root: one line each.
  add_test(NAME normal_user_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/chroot/normal_user_test.py)
  set_tests_properties(normal_user_test PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
include(${CMAKE_SOURCE_DIR}/cmake/fuzz.cmake OPTIONAL)
