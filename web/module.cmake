# Included by the top CMakeLists.txt in WebAssembly builds. ardentix.js and ardentix.wasm: the command's handlers over a model machine in the page's memory
# (MEMFS), for the page's worker (web/src/worker.js). One entry, ardentix_run.
add_executable(ardentix_web web/module.cpp ${ARDENTIX_COMMAND_SOURCES})
target_include_directories(ardentix_web PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(ardentix_web PRIVATE ardentix_core ardentix_lint)
target_compile_options(ardentix_web PRIVATE ${ARDENTIX_WARNINGS})
set_target_properties(ardentix_web PROPERTIES OUTPUT_NAME ardentix SUFFIX .js)
# The code throws and catches (std::filesystem, the JSON reader): exceptions stay on. A module
# the worker makes for each run; the page reaches it from a file:// address too, so the wasm
# travels inside the script.
foreach(target ardentix_winrules ardentix_platform ardentix_core ardentix_lint ardentix_web)
  target_compile_options(${target} PRIVATE -fexceptions)
endforeach()
target_link_options(ardentix_web PRIVATE -fexceptions -sMODULARIZE=1
  -sEXPORT_NAME=createArdentix -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=_ardentix_run -sEXPORTED_RUNTIME_METHODS=FS,ccall -sEXIT_RUNTIME=0
  -sINVOKE_RUN=0 -sSINGLE_FILE=1)
