# The programs of the Windows build (under wine) and of the arm64 build
# (under qemu-aarch64) against this native build's, on the same files: one
# ctest test per method of e2e/cross_build_e2e.py and build, labelled wine
# or arm64. The other builds are made first, by their presets; this build
# is told where they are (the cross preset does it).
set(KADRIX_ARM64_BUILD_DIR "" CACHE PATH "An arm64 build whose programs the comparisons run under qemu-aarch64")
if(NOT KADRIX_WINDOWS_BUILD_DIR AND NOT KADRIX_ARM64_BUILD_DIR)
  return()
endif()

# The benchmarks' list generator makes the large lists.
add_executable(kadrix_make_list ${PROJECT_SOURCE_DIR}/bench/make_list.cpp)

set(cross_build_e2e ${CMAKE_CURRENT_SOURCE_DIR}/e2e/cross_build_e2e.py)
kadrix_python_test_names(${cross_build_e2e} cross_build_tests)
set(cross_build_native_environment
  KADRIX=${KADRIX_PRISTINE}
  KADRIX_SHOW=$<TARGET_FILE:kadrix-show>
  KADRIX_MAKE_LIST=$<TARGET_FILE:kadrix_make_list>
  KADRIX_EXAMPLES=${PROJECT_SOURCE_DIR}/examples)

if(KADRIX_WINDOWS_BUILD_DIR)
  foreach(name IN LISTS cross_build_tests)
    add_test(NAME wine.compare.${name}
      COMMAND Python3::Interpreter ${cross_build_e2e} WineComparisonTest.test_${name})
    set_tests_properties(wine.compare.${name} PROPERTIES
      ENVIRONMENT "${cross_build_native_environment};KADRIX_EXE=${KADRIX_WINDOWS_BUILD_DIR}/tests/kadrix-pristine.exe;KADRIX_SHOW_EXE=${KADRIX_WINDOWS_BUILD_DIR}/kadrix-show.exe;WINEPREFIX=${KADRIX_WINDOWS_BUILD_DIR}/wine"
      LABELS wine
      FIXTURES_REQUIRED wine_server
      SKIP_RETURN_CODE 77
      TIMEOUT 300)
  endforeach()
endif()

# The emulator as the linux-arm64 preset's toolchain file names it, read in
# a scope of its own so that none of its settings reach this build.
function(kadrix_arm64_emulator out)
  include(${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set(${out} ${emulator} PARENT_SCOPE)
endfunction()

if(KADRIX_ARM64_BUILD_DIR)
  kadrix_arm64_emulator(arm64_emulator)
  foreach(name IN LISTS cross_build_tests)
    add_test(NAME arm64.compare.${name}
      COMMAND Python3::Interpreter ${cross_build_e2e} Arm64ComparisonTest.test_${name})
    set_tests_properties(arm64.compare.${name} PROPERTIES
      ENVIRONMENT "${cross_build_native_environment};KADRIX_ARM64=${KADRIX_ARM64_BUILD_DIR}/tests/kadrix-pristine;KADRIX_SHOW_ARM64=${KADRIX_ARM64_BUILD_DIR}/kadrix-show;KADRIX_ARM64_EMULATOR=${arm64_emulator}"
      LABELS arm64
      SKIP_RETURN_CODE 77
      TIMEOUT 300)
  endforeach()
endif()
