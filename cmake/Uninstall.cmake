# The record of an install, and the script that removes it.
#
# cmake's own install_manifest.txt cannot serve for removal: every install
# rewrites it, cpack's too, and cpack installs with DESTDIR set to its
# staging folder and the prefix /usr, so after `cpack -G DEB` in a build
# folder that manifest names /usr/bin/trkfetch and the rest: the Debian
# package's files once it is installed. So the last rule of the install (this
# file is included after every other) writes its own record,
# installed_files.txt in the build folder, of the paths the install made
# (links included), and only for an install that puts the files where they
# will stay: one with DESTDIR set (cpack's, a packager's, .ci/package.sh's
# scratch install) is staged elsewhere and leaves the record as it was.
#
# uninstall.sh, written into the build folder beside it, removes the paths
# of that record, skipping any that a Debian package owns (dpkg -S): the
# README's "Install" section gives the command.
set(trk_install_record ${PROJECT_BINARY_DIR}/installed_files.txt)
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    list(JOIN CMAKE_INSTALL_MANIFEST_FILES \"\\n\" trk_record)
    file(WRITE \"${trk_install_record}\" \"\${trk_record}\\n\")
  endif()
")
configure_file(${CMAKE_CURRENT_LIST_DIR}/uninstall.sh.in ${PROJECT_BINARY_DIR}/uninstall.sh @ONLY)
