# The Debian package: `cpack -G DEB` in the build folder (after building
# zelvio, qrb and zvimaging) makes zelvio_<version>_<arch>.deb with the
# program in /usr/lib/zelvio, the link /usr/bin/zelvio, the menu entry, the
# icon and the AppStream metainfo. Its dependencies are read from the
# program's libraries by dpkg-shlibdeps, so they name Debian's packages and
# never the build tree; Qt's picture and window-system plugins, which are
# loaded at run time and so never linked, are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvio)
set(CPACK_PACKAGE_VENDOR Tevaro)
set(CPACK_PACKAGE_CONTACT "Tevaro <zelvio@tevaro.pl>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "order prints of your photos from a photo laboratory")
set(CPACK_PACKAGE_DESCRIPTION "Zelvio orders paper prints of your photos from a photo laboratory:
browse photo folders, memory cards and phones, choose formats and
quantities, crop, fix red eyes, adjust colours, send the order and pay.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed as into /usr, so the menu entry names /usr/lib/zelvio/zelvio.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, qt6-qpa-plugins")
# Only the program: tests, benchmarks and the reference server have no
# install rules.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
