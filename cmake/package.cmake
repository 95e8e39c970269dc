# Packages made by CPack from the install rules: a .deb and a .tar.gz of the
# Linux program, a .zip of the Windows one. scripts/package has CPack make the
# .deb (CPack takes its times from SOURCE_DATE_EPOCH) and writes the .tar.gz
# and the .zip itself, from the same install rules, so that it alone decides
# their members' order, owners and times.
include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
if(NOT TARGET sorvanta)
  return()
endif()

set(CPACK_PACKAGE_NAME sorvanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Sorvanta developers")
set(CPACK_PACKAGE_CONTACT "${SORVANTA_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://sorvanta.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts a Zelda ST save for a newer flash-cartridge kernel")
# Lines of Debian's width: CPack copies them into the control file as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Sorvanta converts the save file of the USA release of Zelda ST so that it"
  "works under a newer flash-cartridge kernel (2.0 RC9 or better)."
  ""
  "Open checks the save and converts it in memory; Chang writes the converted"
  "copy next to it, under the same name with .chang appended. The save itself"
  "is never modified, and a file that is replaced is replaced only once the"
  "new one is completely on disk.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The programs are stripped when they are linked (cmake/release.cmake): a
# strip here would only write them again, and on the Windows program it puts a
# time stamp back into the PE header.
set(CPACK_STRIP_FILES OFF)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Flat: "Extract all" already makes a folder named after the archive.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME sorvanta-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME sorvanta-${PROJECT_VERSION}-win64)
  endif()
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME sorvanta-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the program links, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
