# The Release configuration is the one we ship: optimised, no debug
# information, stripped at link time. The Windows program is the one file a
# user downloads, so it is optimised for size and drops unused code and data
# (its runtime is linked in statically by the Win32 backend's link options).
add_link_options($<$<CONFIG:Release>:-s>)
if(WIN32)
  set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG -ffunction-sections -fdata-sections")
  add_link_options($<$<CONFIG:Release>:-Wl,--gc-sections>)
else()
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
endif()
