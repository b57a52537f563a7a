# The tests of a Linux build for another processor (the linux-arm64 preset),
# run under its emulator, qemu-aarch64: the whole unit suite and the
# end-to-end conversions. The emulator runs one program: a program started
# from a test is started by the system as it is, so the tests start kadrix
# through a script that runs it under the emulator. The runs traced with
# strace, the dialogue's terminal runs and the installed copies stay with
# the native build: the emulator makes system calls of its own.
#
# The script runs the program that lies beside it (a link to the pristine
# copy), so that a test that runs kadrix as another user can copy the two
# where that user reaches them, whoever may enter the build folder.
include(googletest_sources.cmake)

list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" kadrix_emulator_words)
set(kadrix_emulated ${CMAKE_CURRENT_BINARY_DIR}/emulated)
file(CONFIGURE OUTPUT ${kadrix_emulated}.in/kadrix-emulated CONTENT [[#!/bin/sh
exec '@kadrix_emulator_words@' "${0%/*}/kadrix-arm64" "$@"
]] @ONLY)
file(COPY ${kadrix_emulated}.in/kadrix-emulated DESTINATION ${kadrix_emulated}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CREATE_LINK ${KADRIX_PRISTINE} ${kadrix_emulated}/kadrix-arm64 SYMBOLIC)

add_library(kadrix_test_harness STATIC conversion_cases.cpp scratch.cpp e2e/byte_compare.cpp e2e/harness.cpp)
target_link_libraries(kadrix_test_harness PUBLIC kadrix_core GTest::gtest)
target_compile_definitions(kadrix_test_harness PRIVATE KADRIX_BINARY="${kadrix_emulated}/kadrix-emulated"
                                                       KADRIX_BINARY_RUNS="${kadrix_emulated}/kadrix-arm64")
add_dependencies(kadrix_test_harness kadrix)

add_executable(kadrix_tests ${kadrix_unit_test_sources})
target_link_libraries(kadrix_tests PRIVATE kadrix_core kadrix_test_harness GTest::gtest GTest::gtest_main)
kadrix_add_stripped_copy(kadrix_tests)
target_compile_definitions(kadrix_tests PRIVATE KADRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(kadrix_tests DISCOVERY_TIMEOUT 60)

add_executable(kadrix_e2e_tests e2e/conversion_test.cpp e2e/encoding_test.cpp e2e/faults_test.cpp)
target_link_libraries(kadrix_e2e_tests PRIVATE kadrix_core kadrix_test_harness GTest::gtest GTest::gtest_main)
target_compile_definitions(kadrix_e2e_tests PRIVATE KADRIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KADRIX_E2E_UNDER_EMULATOR)
add_dependencies(kadrix_e2e_tests kadrix)
gtest_discover_tests(kadrix_e2e_tests DISCOVERY_TIMEOUT 60)
