# SPDX-License-Identifier: MIT
# `cpack -G DEB`: a Debian package of what `cmake --install` puts in place, under /usr, its
# dependencies read from the linked libraries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME kelp-intro)
set(CPACK_PACKAGE_VENDOR "kelp-intro")
set(CPACK_PACKAGE_CONTACT "${KELP_MAINTAINER}")  # set in dist/CMakeLists.txt
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mid-90s DOS release intro, native on Linux")
# Lines of at most 80 columns, as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION "Two full-screen text-mode pictures with VGA palette fades, fifteen credit
lines and a closing sequence over a tracker module, on an emulated PC of its
own: in a window, or in the terminal.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # through the install rule that strips before packing
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)  # so the program goes to /usr/games, as KELP_PACKAGING says
set(CPACK_CUSTOM_INSTALL_VARIABLES KELP_PACKAGING=ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_THREADS 0)
include(CPack)
