# Installing Zelvio like a desktop program of one user:
#   cmake --install build                  -> ~/.local
#   cmake --install build --prefix DIR     -> DIR
# or as a Debian package (cmake/package.cmake): cpack -G DEB in build/.
# The launcher, libqrb.so and the imaging module go into one folder the user
# can write (the launcher loads the others from its own folder only, and
# keeps error.log, updates and its temporary files there); a link in bin/,
# the menu entry and the icon go to the XDG places. Tests, benchmarks and
# the reference server are not installed.

# Build folders configured before this rule existed still hold the system
# default; they move to the per-user one once. A prefix given on the command
# line (-DCMAKE_INSTALL_PREFIX or --install --prefix) always wins.
if(NOT ZV_INSTALL_PREFIX_DEFAULTED AND DEFINED ENV{HOME}
   AND (CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local"))
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix (per user by default)" FORCE)
endif()
set(ZV_INSTALL_PREFIX_DEFAULTED ON CACHE INTERNAL "")

set(ZV_PROGRAM_DIR lib/zelvio)

install(TARGETS zelvio
  RUNTIME DESTINATION ${ZV_PROGRAM_DIR})
install(TARGETS qrb zvimaging
  LIBRARY DESTINATION ${ZV_PROGRAM_DIR}
  NAMELINK_SKIP)

install(FILES resources/desktop/zelvio.svg
  DESTINATION share/icons/hicolor/scalable/apps)
install(FILES resources/desktop/pl.tevaro.zelvio.metainfo.xml
  DESTINATION share/metainfo)

# The menu entry names the launcher by absolute path, and the link in bin/
# points at it; both follow the prefix given at install time.
install(CODE "
  set(zv_prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(ZV_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${ZV_PROGRAM_DIR}/zelvio\")
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/desktop/zelvio.desktop.in\"
                 \"\${zv_prefix}/share/applications/zelvio.desktop\" @ONLY)
  message(STATUS \"Installing: \${zv_prefix}/share/applications/zelvio.desktop\")
  file(MAKE_DIRECTORY \"\${zv_prefix}/bin\")
  file(CREATE_LINK \"../${ZV_PROGRAM_DIR}/zelvio\" \"\${zv_prefix}/bin/zelvio\" SYMBOLIC)
  message(STATUS \"Installing: \${zv_prefix}/bin/zelvio -> ../${ZV_PROGRAM_DIR}/zelvio\")
")
