# What `cmake --install` puts in place, and so what the packages hold.
#   Linux, under the prefix: bin/sorvanta, its desktop entry, icons in the
#   hicolor theme, AppStream metadata, the manual page and the documents.
#   Windows, flat: Sorvanta.exe, README.txt and LICENSE.txt.
if(NOT TARGET sorvanta)
  return()
endif()

set(SORVANTA_APP_ID org.sorvanta.Sorvanta)
set(SORVANTA_MAINTAINER "The Sorvanta developers <developers@sorvanta.org>")
set(src ${PROJECT_SOURCE_DIR})

if(WIN32)
  install(TARGETS sorvanta RUNTIME DESTINATION .)
  # .txt, so that a double click opens them on Windows.
  install(FILES ${src}/README.md DESTINATION . RENAME README.txt)
  install(FILES ${src}/LICENSE DESTINATION . RENAME LICENSE.txt)
  return()
endif()

include(GNUInstallDirs)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/sorvanta)

install(TARGETS sorvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's version notes are of no use in an installed program; Debian's
# own packages drop them the same way.
if(CMAKE_OBJCOPY)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sorvanta\" COMMAND_ERROR_IS_FATAL ANY)")
endif()
install(FILES ${src}/resources/${SORVANTA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The metadata and the manual page carry the version and its date (cmake/version.cmake).
configure_file(${src}/resources/${SORVANTA_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${SORVANTA_APP_ID}.metainfo.xml @ONLY)
configure_file(${src}/resources/sorvanta.1.in ${PROJECT_BINARY_DIR}/sorvanta.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${SORVANTA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icons are rendered from resources/sorvanta.svg by resources/make-icons.sh and committed.
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${src}/resources/icons/sorvanta-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${SORVANTA_APP_ID}.png)
endforeach()
install(FILES ${src}/resources/sorvanta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${SORVANTA_APP_ID}.svg)

# Manual page and change log compressed the way Debian wants them: gzip -9,
# without the name and time stamp that would make each build differ. The
# change log is CHANGELOG.md in Debian's form (cmake/debian_changelog.cmake).
find_program(SORVANTA_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${src}/CHANGELOG.md -DOUTPUT=${PROJECT_BINARY_DIR}/changelog
          -DPACKAGE=sorvanta -DMAINTAINER=${SORVANTA_MAINTAINER} -P ${src}/cmake/debian_changelog.cmake
  COMMAND ${SORVANTA_GZIP} -9nf ${PROJECT_BINARY_DIR}/changelog
  DEPENDS ${src}/CHANGELOG.md ${src}/cmake/debian_changelog.cmake VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/sorvanta.1.gz
  COMMAND ${SORVANTA_GZIP} -9nc ${PROJECT_BINARY_DIR}/sorvanta.1 > ${PROJECT_BINARY_DIR}/sorvanta.1.gz
  DEPENDS ${PROJECT_BINARY_DIR}/sorvanta.1)
add_custom_target(sorvanta_gzipped_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_BINARY_DIR}/sorvanta.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/sorvanta.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz ${src}/README.md ${src}/CHANGELOG.md DESTINATION ${docdir})
# Debian looks for the licence under this name.
install(FILES ${src}/LICENSE DESTINATION ${docdir} RENAME copyright)
