# The machine-readable Debian copyright file, its licence text taken from
# LICENSE: the permission notice from its fifth line on, each line led by
# a blank and an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(STRIP "${license_text}" license_text)
string(REPLACE "\n" ";" license_lines "${license_text}")
list(SUBLIST license_lines 4 -1 license_lines)
set(body "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  list(APPEND body " ${line}")
endforeach()
list(JOIN body "\n" VORQUELIN_LICENSE_BODY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
