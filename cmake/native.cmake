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
  target_compile_definitions(unit_tests PRIVATE PV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(unit_tests)
endif()
include(${CMAKE_SOURCE_DIR}/cmake/fuzz.cmake OPTIONAL)
