# SPDX-License-Identifier: MIT
# Installs the changelog as a native Debian package carries it: Debian's format, gzipped
# without a time stamp, the version and maintainer those of this build.
include("${CMAKE_CURRENT_LIST_DIR}/install_helpers.cmake")
file(MAKE_DIRECTORY "${KELP_WORK}")
configure_file("${KELP_CHANGELOG_SOURCE}" "${KELP_WORK}/changelog" @ONLY)
kelp_install_gzipped("${KELP_WORK}/changelog" "${CMAKE_INSTALL_PREFIX}/${KELP_DOCDIR}")
