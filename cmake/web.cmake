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

# sorvanta_web_script(TARGET SCRIPT HEADER): the page's side of TARGET's C code, a script
# library (--js-library) that implements the imports HEADER declares. Each enum of HEADER,
# one `SorvantaName = number,` a line, reaches the script under the same name ({{{ Name }}},
# defined with -jsD), so that a number the two sides share is written once, in the header.
function(sorvanta_web_script target script header)
  file(READ ${header} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "enum Sorvanta[A-Za-z]* *{[^}]*}" enums "${text}")
  string(REGEX MATCHALL "enum " every "${text}")
  list(LENGTH enums found)
  list(LENGTH every written)
  if(NOT found EQUAL written)
    message(FATAL_ERROR "${header}: an enum that the script cannot be given "
                        "(the form is: enum SorvantaThing { SorvantaThingName = 0, };)")
  endif()
  foreach(enum IN LISTS enums)
    string(REGEX MATCHALL "Sorvanta[A-Za-z0-9]+ *= *-?[0-9]+" items "${enum}")
    foreach(item IN LISTS items)
      string(REGEX REPLACE " *= *" "=" item "${item}")
      target_link_options(${target} INTERFACE "-jsD${item}")
    endforeach()
  endforeach()
  target_link_options(${target} INTERFACE "SHELL:--js-library ${script}")
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${script} ${header})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endfunction()

# sorvanta_web_exports(TARGET HEADER SCRIPT...): the program exports main and exactly the
# functions that HEADER declares, which are what the SCRIPTs call back (Module['_name']): a
# call that HEADER does not list, or a listed function that no SCRIPT calls, stops the build.
function(sorvanta_web_exports target header)
  set(script "${ARGN}")
  file(READ ${header} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "sorvanta_[a-z0-9_]+\\(" listed "${text}")
  list(TRANSFORM listed REPLACE "\\($" "")
  set(code "")
  foreach(file IN LISTS ARGN)
    file(READ ${file} one)
    string(APPEND code "${one}")
  endforeach()
  string(REGEX MATCHALL "Module\\['_sorvanta_[a-z0-9_]+'\\]" called "${code}")
  list(TRANSFORM called REPLACE "^Module\\['_(.*)'\\]$" "\\1")
  list(REMOVE_DUPLICATES called)
  foreach(name IN LISTS called)
    if(NOT name IN_LIST listed)
      message(FATAL_ERROR "${script} calls ${name}, which ${header} does not list")
    endif()
  endforeach()
  foreach(name IN LISTS listed)
    if(NOT name IN_LIST called)
      message(FATAL_ERROR "${header} lists ${name}, which ${script} never calls")
    endif()
  endforeach()
  list(TRANSFORM listed PREPEND "_")
  list(JOIN listed "," exports)
  # main: the page starts the program with Module.callMain.
  target_link_options(${target} INTERFACE "-sEXPORTED_FUNCTIONS=_main,${exports}")
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${header})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header} ${script})
endfunction()
