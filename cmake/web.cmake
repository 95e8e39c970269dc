# The browser program, built with Debian's emscripten (emcmake cmake ...):
# sorvanta.js and sorvanta.wasm. Only the imports that wait for the user or the
# browser suspend the program (Asyncify); everything else runs straight through.
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")
# Failures travel as C++ exceptions, as on the desktop (script-based: the
# WebAssembly kind does not go with Asyncify).
add_compile_options(-fexceptions $<$<CONFIG:Release>:-flto>)
set(sorvanta_web_waiting sorvanta_message_box sorvanta_pick_file sorvanta_file_read sorvanta_save_file)
list(JOIN sorvanta_web_waiting "," sorvanta_web_waiting)
add_link_options(-fexceptions $<$<CONFIG:Release>:-flto>
  -sASYNCIFY -sASYNCIFY_IMPORTS=${sorvanta_web_waiting} -sASYNCIFY_STACK_SIZE=16384
  -sALLOW_MEMORY_GROWTH -sFILESYSTEM=0 -sDYNAMIC_EXECUTION=0 -sEXPORTED_RUNTIME_METHODS=callMain)
# Debian's emscripten runs script tools (acorn) that Debian's own nodejs finds
# in /usr/share/nodejs; a node from elsewhere looks there only when told.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
