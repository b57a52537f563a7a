# The packages CPack makes from an installed build: on Linux a Debian package
# (`cpack -G DEB` in the build folder: kadrix_VERSION_ARCH.deb), from the
# windows preset a zip (`cpack -G ZIP`: kadrix-VERSION-windows-x64.zip).
set(CPACK_PACKAGE_NAME kadrix)
set(CPACK_PACKAGE_VENDOR "the KADRIX authors")
set(CPACK_PACKAGE_CONTACT "KADRIX authors <kadrix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Orvane lists of bulletin boards into Telix dialing directories")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The programs without their debugging symbols; the settings section is a
# section of its own, which strip keeps.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# What a package holds: every rule without a component of its own
# (Unspecified), and kadrix with the shipped settings (kadrix_shipped, see
# install.cmake), never the build's own kadrix, which `kadrix /C` may have
# configured (kadrix_as_built).
set(kadrix_package_projects "${CMAKE_BINARY_DIR};kadrix;Unspecified;/" "${CMAKE_BINARY_DIR};kadrix;kadrix_shipped;/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Unpacked, one folder of that name.
  set(CPACK_PACKAGE_FILE_NAME kadrix-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INSTALL_CMAKE_PROJECTS ${kadrix_package_projects})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_SECTION comm)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # kadrix-show's libraries, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What only the package installs: the notes for lintian.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME kadrix COMPONENT debian EXCLUDE_FROM_ALL)
  set(CPACK_INSTALL_CMAKE_PROJECTS ${kadrix_package_projects} "${CMAKE_BINARY_DIR};kadrix;debian;/")
endif()
include(CPack)
