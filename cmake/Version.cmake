# The release version, kept in the file VERSION at the top of the tree: every binary's version
# resource and the release zip take it from there.
file(STRINGS ${CMAKE_SOURCE_DIR}/VERSION ORIVEL_VERSION LIMIT_COUNT 1)
if(NOT ORIVEL_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must hold four numbers a.b.c.d, not '${ORIVEL_VERSION}'")
endif()
set(ORIVEL_VERSION_COMMA "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}")
set(ORIVEL_VERSION_TEXT "${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/VERSION)
configure_file(${CMAKE_SOURCE_DIR}/cmake/OrivelVersion.h.in ${CMAKE_BINARY_DIR}/generated/OrivelVersion.h @ONLY)
