# The version is written once, in project(VERSION) at the top of the build.
# Everything that shows it (the Windows version resource and manifest, the
# AppStream metadata, the manual page, the package names, the checks) takes it
# from there; the release date comes from the version's entry in CHANGELOG.md.
# Only the window's caption is the form description's own text, so it is
# checked here against the version rather than made from it.
#
# Versions are MAJOR.MINOR with two digits of MINOR (so that x.10 sorts after x.09):
# Windows' four binary fields are MAJOR, MINOR's tens, MINOR's units, 0, so
# that they sort as the versions do.
if(NOT PROJECT_VERSION MATCHES "^([0-9]+)\\.([0-9])([0-9])$")
  message(FATAL_ERROR "version ${PROJECT_VERSION}: expected MAJOR.MINOR with two digits of MINOR, such as 2.05")
endif()
set(SORVANTA_VERSION_FIELDS ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} 0)
list(JOIN SORVANTA_VERSION_FIELDS "," SORVANTA_VERSION_COMMAS)  # 1,0,1,0
list(JOIN SORVANTA_VERSION_FIELDS "." SORVANTA_VERSION_QUAD)    # 1.0.1.0

string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_heading
     REGEX "^## ${version_pattern} \\([0-9]+-[0-9]+-[0-9]+\\)" LIMIT_COUNT 1)
if(NOT release_heading MATCHES "\\(([0-9]+-[0-9]+-[0-9]+)\\)")
  message(FATAL_ERROR "CHANGELOG.md has no \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" entry for this version")
endif()
set(SORVANTA_RELEASE_DATE ${CMAKE_MATCH_1})

file(STRINGS ${PROJECT_SOURCE_DIR}/ui/Unit1.dfm caption REGEX "^  Caption = '" LIMIT_COUNT 1)
if(NOT caption STREQUAL "  Caption = 'Sorvanta - ${PROJECT_VERSION}'")
  string(STRIP "${caption}" caption)
  message(FATAL_ERROR "ui/Unit1.dfm: the window's caption is [${caption}], the version ${PROJECT_VERSION}: "
                      "make it 'Sorvanta - ${PROJECT_VERSION}'")
endif()

# For the scripts (the package names, the benchmarks' window titles): the version
# this build is made as, in a file of its own beside the build.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/version CONTENT "${PROJECT_VERSION}\n")
