# Emscripten's own toolchain file, for the web preset: from an emsdk (EMSDK
# in the environment), or where em-config says Emscripten lives (Debian's
# emscripten package: /usr/share/emscripten).
if(DEFINED ENV{EMSDK})
  set(kadrix_emscripten_root "$ENV{EMSDK}/upstream/emscripten")
else()
  execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE kadrix_emscripten_root
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE kadrix_em_config_status)
  if(NOT kadrix_em_config_status EQUAL 0)
    message(FATAL_ERROR "em-config is not there: install Emscripten (tools/setup web)")
  endif()
endif()
include("${kadrix_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
