# The Debian package: cpack -G DEB in the build tree gives
# vorquelin_<version>-<release>_<arch>.deb, installed under /usr.
set(VORQUELIN_DEBIAN_RELEASE 1 CACHE STRING "Debian revision of the package")

set(CPACK_PACKAGE_NAME vorquelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vorquelin developers")
set(CPACK_PACKAGE_CONTACT "The Vorquelin developers <vorquelin@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's toolchain file names its Debian architecture; a native
# build's is dpkg's.
if(DEFINED VORQUELIN_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VORQUELIN_DEBIAN_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VORQUELIN_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A cross build's dependencies come from packaging/prepare_package.cmake.in.
if(NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd, crashmail")
# The synopsis is the project's description; CPack leads each line of
# the extended description with a blank.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A companion to a FidoNet mailer such as binkd: after a mail session it
turns the file-request response files (*.RS? and BADREQ.TX?) that the
mailer left in its inbound directory into netmail for the sysop, either
as FTS-0001 stored messages (*.msg) in the netmail directory or as packed
messages in this system's inbound packet for the tosser.")

# Debian wants the binary stripped and the manual page and the changelog
# compressed: that happens in the staging tree only, so cmake --install
# keeps the plain page and the symbols.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/prepare_package.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/prepare_package.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/packaging/prepare_package.cmake)

set(CPACK_GENERATOR DEB)
include(CPack)
