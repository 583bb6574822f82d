# Short libFuzzer runs of the form reader and the PNG decoder, as native tests beside the unit
# tests. scripts/fuzz.sh builds them with clang++-14 (the native build itself may use gcc) into
# <build>/fuzz and fails on any crash; longer runs are done by hand with the same script.
# PV_FUZZ_SECONDS (cache, or the environment at configure time) sets the time per target;
# 0 leaves the fuzz tests out.

if(DEFINED ENV{PV_FUZZ_SECONDS})
  set(pv_fuzz_default $ENV{PV_FUZZ_SECONDS})
else()
  set(pv_fuzz_default 60)
endif()
set(PV_FUZZ_SECONDS ${pv_fuzz_default} CACHE STRING "Seconds each fuzz target runs in ctest (0: none)")

if(NOT BUILD_TESTING OR PV_FUZZ_SECONDS EQUAL 0)
  return()
endif()

find_program(PV_FUZZ_CXX NAMES clang++-14)
if(NOT PV_FUZZ_CXX)
  message(STATUS "clang++-14 not found: the fuzz tests are skipped (apt-get install clang-14 libclang-rt-14-dev)")
  return()
endif()

foreach(target form png)
  add_test(NAME fuzz_${target}_finds_no_crash
    COMMAND ${CMAKE_COMMAND} -E env
            PV_FUZZ_CXX=${PV_FUZZ_CXX} PV_FUZZ_BUILD_DIR=${CMAKE_BINARY_DIR}/fuzz
            ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh ${target} ${PV_FUZZ_SECONDS})
  # Room for building with the sanitizers on top of the run itself.
  math(EXPR pv_fuzz_timeout "${PV_FUZZ_SECONDS} + 240")
  set_tests_properties(fuzz_${target}_finds_no_crash PROPERTIES
    TIMEOUT ${pv_fuzz_timeout} LABELS fuzz)
endforeach()
