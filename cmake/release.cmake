# The Release configuration is the one we ship: optimised, no debug
# information, stripped at link time. The Windows program is the one file a
# user downloads, so it is optimised for size and drops unused code and data
# (its runtime is linked in statically by the Win32 backend's link options).
# The flags are added to CMake's own and to any given on the command line,
# which come first, so that ours decide where they differ.
#
# A release build gives the same bytes wherever and whenever it is made: the
# source and build folders are mapped to fixed names in everything the
# compiler writes, and the Windows program carries no link time stamp.
add_link_options($<$<CONFIG:Release>:-s>)
if(WIN32)
  string(APPEND CMAKE_CXX_FLAGS_RELEASE " -Os -ffunction-sections -fdata-sections")
  add_link_options($<$<CONFIG:Release>:-Wl,--gc-sections> $<$<CONFIG:Release>:-Wl,--no-insert-timestamp>)
elseif(NOT EMSCRIPTEN)
  string(APPEND CMAKE_CXX_FLAGS_RELEASE " -O2")
  # Debian's hardening flags, all of them, as dpkg-buildflags gives them to
  # Debian's own packages (without its -g: the packages carry no debug
  # information). Run in the source folder, its own file-prefix map is ours.
  find_program(SORVANTA_DPKG_BUILDFLAGS dpkg-buildflags)
  if(SORVANTA_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
                ${SORVANTA_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE deb_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    string(APPEND CMAKE_CXX_FLAGS_RELEASE " ${deb_CPPFLAGS} ${deb_CXXFLAGS}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " ${deb_LDFLAGS}")
  else()
    message(STATUS "No dpkg-buildflags (Debian's dpkg-dev): a Release build without Debian's hardening flags")
  endif()
endif()
# Last, since the compiler takes the last map that fits: the build folder may
# lie inside the source folder.
string(APPEND CMAKE_CXX_FLAGS_RELEASE
  " -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
