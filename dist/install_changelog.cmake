# SPDX-License-Identifier: MIT
# Installs the changelog as a native Debian package carries it: Debian's format, gzipped
# without a time stamp, the version and maintainer those of this build.
file(MAKE_DIRECTORY "${KELP_WORK}")
configure_file("${KELP_CHANGELOG_SOURCE}" "${KELP_WORK}/changelog" @ONLY)
execute_process(COMMAND gzip -9nc "${KELP_WORK}/changelog" OUTPUT_FILE "${KELP_WORK}/changelog.gz"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kelp-intro: compressing the changelog failed")
endif()
file(INSTALL "${KELP_WORK}/changelog.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${KELP_DOCDIR}")
