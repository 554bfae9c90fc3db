# SPDX-License-Identifier: MIT
# Installs the manual page, its paths filled in at install time: the prefix of this install,
# /usr in the Debian package, not the one the tree was configured with.
set(KELP_FULL_BINDIR "${CMAKE_INSTALL_PREFIX}/${KELP_BINDIR}")
set(KELP_FULL_DATADIR "${CMAKE_INSTALL_PREFIX}/${KELP_DATADIR}")
set(KELP_FULL_MEDIA_PLUGIN_DIR "${CMAKE_INSTALL_PREFIX}/${KELP_MEDIA_PLUGIN_DIR}")
set(KELP_FULL_DOCDIR "${CMAKE_INSTALL_PREFIX}/${KELP_DOCDIR}")
file(MAKE_DIRECTORY "${KELP_WORK}")
configure_file("${KELP_MAN_SOURCE}" "${KELP_WORK}/kelp-intro.6" @ONLY)
# Gzipped without a time stamp (-n), as Debian ships manual pages.
execute_process(COMMAND gzip -9nc "${KELP_WORK}/kelp-intro.6" OUTPUT_FILE "${KELP_WORK}/kelp-intro.6.gz"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kelp-intro: compressing the manual page failed")
endif()
file(INSTALL "${KELP_WORK}/kelp-intro.6.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${KELP_MANDIR}/man6")
