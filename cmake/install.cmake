# Installing Tapestry (cmake --install BUILD [--prefix DIR]) and packaging it
# as a Debian package (cd BUILD && cpack -G DEB):
#   bin/tapestry, bin/tapestry-render
#   share/man/man1/tapestry.1.gz, tapestry-render.1.gz
#   share/applications/tapestry.desktop
#   share/icons/hicolor/NxN/apps/tapestry.png
#   share/tapestry/gallery/   the art Tapestry opens first, to start with
include(GNUInstallDirs)

install(TARGETS tapestry RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tapestry-render)
  install(TARGETS tapestry-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages: the version filled in, compressed as Debian keeps them.
set(_man_out ${CMAKE_BINARY_DIR}/man)
set(TAPESTRY_MAN_PAGES)
foreach(page tapestry tapestry-render)
  configure_file(${CMAKE_SOURCE_DIR}/dist/man/${page}.1.in ${_man_out}/${page}.1 @ONLY)
  add_custom_command(
    OUTPUT ${_man_out}/${page}.1.gz
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip-man ${_man_out}/${page}.1 ${_man_out}/${page}.1.gz
    DEPENDS ${_man_out}/${page}.1
    COMMENT "Compressing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND TAPESTRY_MAN_PAGES ${_man_out}/${page}.1.gz)
endforeach()
add_custom_target(tapestry_man ALL DEPENDS ${TAPESTRY_MAN_PAGES})
install(FILES ${TAPESTRY_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/dist/tapestry.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(TAPESTRY_ICON_DIR)
  install(DIRECTORY ${TAPESTRY_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/gallery/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tapestry/gallery)

# The .deb: its dependencies come from the libraries the programs link
# (dpkg-shlibdeps), so it installs on the Debian release it was built on.
set(TAPESTRY_PACKAGE_MAINTAINER "Tapestry crew <tapestry@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tapestry)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TAPESTRY_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The browser lists .zip archives through Info-ZIP's unzip.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS unzip)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "browser and viewer for text-mode art (ANSI art)
Tapestry shows ANSI art as it looked on an MS-DOS PC with a VGA: the IBM
font in 9-dot cells, iCE colours, smooth scan-line scrolling, and a browser
that shows every file's SAUCE title and author. It carries its own small
model of the PC it needs and shows that PC's screen in a window.")
include(CPack)
