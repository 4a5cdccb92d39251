# The Debian package, built with `cpack -G DEB` in the build folder. It holds
# what the install rules install: the four tools, their manual pages and the
# bash completion. Its version is the project's (project() in the top-level
# CMakeLists.txt), its dependencies come from dpkg-shlibdeps.
set(TRK_PACKAGE_MAINTAINER "trktools developers <trktools@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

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
files, fetching each new file once, and only when whole.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)

include(CPack)
