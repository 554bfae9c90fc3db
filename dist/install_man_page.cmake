# SPDX-License-Identifier: MIT
# Installs the manual page, its paths filled in at install time: the prefix of this install,
# /usr in the Debian package, not the one the tree was configured with.
include("${CMAKE_CURRENT_LIST_DIR}/install_helpers.cmake")
set(KELP_FULL_BINDIR "${CMAKE_INSTALL_PREFIX}/${KELP_BINDIR}")
set(KELP_FULL_DATADIR "${CMAKE_INSTALL_PREFIX}/${KELP_DATADIR}")
set(KELP_FULL_MEDIA_PLUGIN_DIR "${CMAKE_INSTALL_PREFIX}/${KELP_MEDIA_PLUGIN_DIR}")
set(KELP_FULL_DOCDIR "${CMAKE_INSTALL_PREFIX}/${KELP_DOCDIR}")
file(MAKE_DIRECTORY "${KELP_WORK}")
configure_file("${KELP_MAN_SOURCE}" "${KELP_WORK}/kelp-intro.6" @ONLY)
kelp_install_gzipped("${KELP_WORK}/kelp-intro.6" "${CMAKE_INSTALL_PREFIX}/${KELP_MANDIR}/man6")
