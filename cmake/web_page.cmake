# The browser program's two forms, beside the build's web/ folder:
#   sorvanta-VERSION-web.html  one self-contained file that runs opened from disk;
#   sorvanta-VERSION-web.zip   the files for a web server, installable, offline once opened.
# scripts/package (package_web) makes the release's copies with the same arguments.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Debian's emscripten brings node (it runs its own tools with it).
find_program(SORVANTA_NODE NAMES node nodejs REQUIRED)
set(web ${PROJECT_SOURCE_DIR}/resources/web)
# The page holds the main form's window as the program makes it: the built program run to its
# window once, here, by draw_window.js.
set(web_window ${PROJECT_BINARY_DIR}/web/window.json)
add_custom_command(OUTPUT ${web_window}
  COMMAND ${SORVANTA_NODE} ${web}/draw_window.js $<TARGET_FILE:sorvanta> $<TARGET_FILE_DIR:sorvanta>/sorvanta.wasm
          ${web_window}
  DEPENDS $<TARGET_FILE:sorvanta> ${web}/draw_window.js
  VERBATIM)
set(web_inputs $<TARGET_FILE:sorvanta> ${web_window} ${web}/make_web.py ${web}/page.html ${web}/start.js
    ${web}/page_names.txt ${web}/inline_wasm.js ${web}/inflate.js ${web}/draw_window.js
    ${PROJECT_SOURCE_DIR}/platform/vcl/web/library.js ${PROJECT_SOURCE_DIR}/platform/vcl/web/message_box.js
    ${PROJECT_SOURCE_DIR}/platform/vcl/web/drops.js ${PROJECT_SOURCE_DIR}/platform/rtl/web/library.js)
set(web_page ${PROJECT_BINARY_DIR}/sorvanta-${PROJECT_VERSION}-web.html)
set(web_zip ${PROJECT_BINARY_DIR}/sorvanta-${PROJECT_VERSION}-web.zip)
set(web_program --js $<TARGET_FILE:sorvanta> --wasm $<TARGET_FILE_DIR:sorvanta>/sorvanta.wasm
                --version ${PROJECT_VERSION} --window ${web_window})
add_custom_command(OUTPUT ${web_page}
  COMMAND Python3::Interpreter ${web}/make_web.py page ${web_program}
          --icon ${PROJECT_SOURCE_DIR}/resources/icons/sorvanta-32.png --out ${web_page}
  DEPENDS ${web_inputs} ${PROJECT_SOURCE_DIR}/resources/icons/sorvanta-32.png
  VERBATIM)
add_custom_command(OUTPUT ${web_zip}
  COMMAND Python3::Interpreter ${web}/make_web.py zip ${web_program}
          --icon192 ${PROJECT_SOURCE_DIR}/resources/icons/sorvanta-192.png
          --icon512 ${PROJECT_SOURCE_DIR}/resources/icons/sorvanta-512.png
          --folder sorvanta-${PROJECT_VERSION}-web --out ${web_zip}
  DEPENDS ${web_inputs} ${web}/service-worker.js
          ${PROJECT_SOURCE_DIR}/resources/icons/sorvanta-192.png ${PROJECT_SOURCE_DIR}/resources/icons/sorvanta-512.png
  VERBATIM)
add_custom_target(sorvanta_web ALL DEPENDS ${web_page} ${web_zip})
