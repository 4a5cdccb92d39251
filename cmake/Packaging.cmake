# The Debian package, built with `cpack -G DEB` in a build folder (the release
# preset's build-release, for one). It holds what the install rules install
# (.ci/package.sh checks it against their install_manifest.txt): the five
# tools, their manual pages, the bash completion, the systemd unit and its
# user, and in share/doc/trktools the copyright file made from LICENSE and
# the changelog made from the version. Its version is the project's (project() in
# the top-level CMakeLists.txt), its dependencies come from dpkg-shlibdeps.
#
# A cross build (cmake/armhf.cmake, cmake/arm64.cmake) makes the package of
# its target: the architecture is the toolchain file's TRK_DEBIAN_ARCH, the
# files are stripped with the cross strip (CMAKE_STRIP, found by the
# compiler's prefix), and dpkg-shlibdeps reads the target's own C and C++
# libraries, installed beside the host's as Debian's multiarch packages
# (libstdc++6:armhf, say, which brings libc6:armhf and libgcc-s1:armhf). It
# finds them through /etc/ld.so.conf.d, and their symbols files give the
# same Depends as on the board itself: libc6, libgcc-s1 and libstdc++6 with
# their versions. The cross compiler's copies under /usr/TRIPLET would not
# do: their packages are libc6-armhf-cross and the like, which no board has,
# and their shlibs files name libc6:armhf, or no version at all.
#
# The maintainer is whoever distributes the package, so it is a cache
# variable: set it to "Name <address>". It signs the changelog too. The
# default names the project with an empty address rather than an invented
# one; lintian reports that empty address, in the Maintainer field and in the
# changelog, and nothing else (.ci/package.sh allows exactly those two).
set(TRK_PACKAGE_MAINTAINER "the trktools authors <>"
    CACHE STRING "Maintainer of the Debian package, as Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trktools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TRK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Command-line tools for a VYR-Tracker position tracker on a serial line.
trkfetch lists the log files stored in the tracker and downloads one or all
of them as text lines. portwatch is a serial line monitor: it prints every
line that arrives with its time within the minute, its length, an NMEA
checksum verdict and the control byte that ended it. trksim simulates a
tracker, or replays a capture, on a pseudo-terminal, for trying the tools
without hardware. trksync keeps a folder in step with the tracker's log
files, fetching each new file once, and only when whole. trkprobe finds the
serial port and the line rate of the tracker, or of any NMEA talker. trkfix
shows whether a GNSS receiver has a fix, and if not why not: position,
satellites and their signals, the line's health.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TRK_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TRK_DEBIAN_ARCH})
  if(NOT EXISTS /usr/lib/${TRK_CROSS_TRIPLET}/libstdc++.so.6)
    message(WARNING "cpack needs the ${TRK_DEBIAN_ARCH} libraries for the package's dependencies: "
                    "libstdc++6:${TRK_DEBIAN_ARCH} (bash .ci/packages.sh --cross installs it)")
  endif()
endif()
# rclone ships the logs to a store (trksync-ship@.service): a Suggests, not
# a Recommends, which apt would install on every board, some 59 MB, whether
# it ships or not.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, rclone")

# Debian's copyright file, in its machine-readable format, from LICENSE: the
# copyright line without its "Copyright (c)", and the licence text after it,
# each line indented by one space and each empty line written as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE trk_license_lines)
set(trk_copyright_holder)
set(trk_license_text)
foreach(line IN LISTS trk_license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(trk_copyright_holder "${CMAKE_MATCH_1}")
  elseif(trk_copyright_holder)
    if(line STREQUAL "")
      string(APPEND trk_license_text "\n .")
    else()
      string(APPEND trk_license_text "\n ${line}")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^\n \\." "" trk_license_text "${trk_license_text}")
if(NOT trk_copyright_holder OR NOT trk_license_text)
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line followed by the licence")
endif()
set(trk_doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(WRITE ${trk_doc_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${trk_copyright_holder}
License: Expat${trk_license_text}
")

# The changelog of a native Debian package, one entry for this version,
# compressed as Debian does (gzip -9n: no name or time stamp inside).
file(WRITE ${trk_doc_dir}/changelog
"${CPACK_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${TRK_PACKAGE_MAINTAINER}  ${TRK_RELEASE_DATE}
")
add_custom_command(
  OUTPUT ${trk_doc_dir}/changelog.gz
  COMMAND ${TRK_GZIP} -9n -c ${trk_doc_dir}/changelog > ${trk_doc_dir}/changelog.gz
  DEPENDS ${trk_doc_dir}/changelog
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${trk_doc_dir}/changelog.gz)

install(FILES ${trk_doc_dir}/copyright ${trk_doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The systemd units (systemd/): trksync@.service, the ship's and the check's
# services and timers in /usr/lib/systemd/system, where lintian takes units
# as well as in /lib, the ship script in /usr/libexec/trktools, and their
# user, made by the
# postinst with systemd-sysusers from the package's sysusers.d file. No
# maintainer script enables or starts a unit, so the package has no prerm
# or postrm; the user and the logs in /var/lib/trksync stay when it is
# removed, as Debian keeps system users.
string(APPEND CPACK_PACKAGE_DESCRIPTION "
The systemd template unit trksync@.service runs trksync each time an
enabled adapter is plugged in, as a user of its own, in a sandbox;
trksync-ship@.service then ships the saved logs to a store with rclone
(S3-compatible, SFTP, WebDAV, cloud drives), checked there byte for byte.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/systemd/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

