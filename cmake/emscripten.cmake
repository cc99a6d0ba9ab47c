# WebAssembly build of the page's module with the emscripten that is installed (emcc on PATH):
# its own toolchain file, found through em-config.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE ARDENTIX_EMSCRIPTEN_ROOT
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${ARDENTIX_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
# emcc's JavaScript optimizer needs acorn, which Debian keeps in its own node folder; node only
# looks there when NODE_PATH says so.
find_path(ARDENTIX_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=${ARDENTIX_NODE_MODULES})
