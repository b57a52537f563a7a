# The tests of the Windows build, run under wine when cross-compiled. The
# end-to-end runs of the binary and of the dialogue start it from the Linux
# build (tests/CMakeLists.txt, KADRIX_WINDOWS_BUILD_DIR).

# No MinGW package of GoogleTest exists: it is built from its sources.
include(googletest_sources.cmake)

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # Test discovery runs the test programs at build time, without ctest's
  # environment: the emulator names its own wine prefix, made here once.
  find_program(KADRIX_WINE wine REQUIRED)
  find_program(KADRIX_WINEBOOT wineboot REQUIRED)
  set(kadrix_wine_prefix ${CMAKE_BINARY_DIR}/wine)
  if(NOT EXISTS ${kadrix_wine_prefix}/system.reg)
    message(STATUS "Creating the wine prefix ${kadrix_wine_prefix}")
    execute_process(
      COMMAND env WINEPREFIX=${kadrix_wine_prefix} WINEDEBUG=-all ${KADRIX_WINEBOOT} --init
      RESULT_VARIABLE kadrix_wineboot_status OUTPUT_QUIET ERROR_QUIET)
    if(NOT kadrix_wineboot_status EQUAL 0)
      message(FATAL_ERROR "wineboot --init failed in ${kadrix_wine_prefix}")
    endif()
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR env;WINEPREFIX=${kadrix_wine_prefix};WINEDEBUG=-all;${KADRIX_WINE})
endif()

# The harness's child processes are POSIX; its byte comparisons are not.
add_library(kadrix_test_harness STATIC conversion_cases.cpp scratch.cpp e2e/byte_compare.cpp)
target_link_libraries(kadrix_test_harness PUBLIC kadrix_core GTest::gtest)

# The code page table is checked against iconv there, a child process of the
# POSIX harness: that test is the Linux build's.
set(kadrix_windows_unit_test_sources ${kadrix_unit_test_sources})
list(REMOVE_ITEM kadrix_windows_unit_test_sources cp866_test.cpp)
add_executable(kadrix_tests ${kadrix_windows_unit_test_sources})
target_link_libraries(kadrix_tests PRIVATE kadrix_core kadrix_test_harness GTest::gtest GTest::gtest_main)
kadrix_add_stripped_copy(kadrix_tests)
target_compile_definitions(kadrix_tests PRIVATE KADRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# A start of wine takes a while; the first one in a new prefix longer.
gtest_discover_tests(kadrix_tests DISCOVERY_TIMEOUT 120 PROPERTIES FIXTURES_REQUIRED wine_server)
if(kadrix_wine_prefix)
  include(wine_server.cmake)
  kadrix_add_wine_server_fixture(${kadrix_wine_prefix} "")
endif()

# kadrix with steps of its own, for the end-to-end tests under wine that
# change the directory just before it is replaced.
add_executable(stepped_kadrix e2e/stepped_kadrix.cpp)
target_link_libraries(stepped_kadrix PRIVATE kadrix_core)

# kadrix-show links no settings section of its own (its PE file has no
# .kadrix section), and finds the one of kadrix.exe. The programs were made
# before the emulator was chosen here: it is named in the commands.
add_test(NAME show_settings_of_itself
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:kadrix-show> --settings $<TARGET_FILE:kadrix-show>)
set_tests_properties(show_settings_of_itself PROPERTIES
  PASS_REGULAR_EXPRESSION ": not a kadrix executable \\(no settings block in it\\)")
add_test(NAME show_settings_of_kadrix
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:kadrix-show> --settings $<TARGET_FILE:kadrix>)
set_tests_properties(show_settings_of_kadrix PROPERTIES PASS_REGULAR_EXPRESSION "\nYour modem speed: 2 - 2400 baud\n")
if(kadrix_wine_prefix)
  set_tests_properties(show_settings_of_itself show_settings_of_kadrix PROPERTIES FIXTURES_REQUIRED wine_server)
endif()
