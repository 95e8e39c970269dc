# The main form's description as JSON, read by the program's own reader (tests/e2e/form_json.cpp
# with platform/vcl/dfm_parser.cpp), at the top of the build (form.json): the end-to-end tests
# check the window's layout against it (tests/e2e/form_layout.py). A cross or browser build runs
# the reader on this machine, built with this machine's compiler.
set(form_json_sources ${PROJECT_SOURCE_DIR}/tests/e2e/form_json.cpp ${PROJECT_SOURCE_DIR}/platform/vcl/dfm_parser.cpp
    ${PROJECT_SOURCE_DIR}/platform/rtl/unicode_string.cpp)
set(form_json_file ${PROJECT_BINARY_DIR}/form.json)
set(form_description ${PROJECT_SOURCE_DIR}/ui/Unit1.dfm)
if(NOT CMAKE_CROSSCOMPILING AND NOT EMSCRIPTEN)
  add_executable(sorvanta_form_json ${form_json_sources})
  target_include_directories(sorvanta_form_json PRIVATE ${PROJECT_SOURCE_DIR})
  set(form_json_tool $<TARGET_FILE:sorvanta_form_json>)
else()
  find_program(SORVANTA_HOST_CXX NAMES c++ g++ clang++ clang++-14 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(form_json_tool ${PROJECT_BINARY_DIR}/form_json)
  file(GLOB form_json_headers ${PROJECT_SOURCE_DIR}/platform/vcl/*.h ${PROJECT_SOURCE_DIR}/platform/rtl/*.h)
  add_custom_command(OUTPUT ${form_json_tool}
    COMMAND ${SORVANTA_HOST_CXX} -std=c++20 -O1 -I${PROJECT_SOURCE_DIR} ${form_json_sources} -o ${form_json_tool}
    DEPENDS ${form_json_sources} ${form_json_headers}
    VERBATIM)
endif()
add_custom_command(OUTPUT ${form_json_file}
  COMMAND ${form_json_tool} ${form_description} ${form_json_file}
  DEPENDS ${form_json_tool} ${form_description}
  VERBATIM)
add_custom_target(sorvanta_form_json_file ALL DEPENDS ${form_json_file})
