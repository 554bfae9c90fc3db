# SPDX-License-Identifier: MIT
# After an install with --strip: strip leaves the compilers' .comment notes in the media
# plugin, which a stripped file has no use for.
include("${CMAKE_CURRENT_LIST_DIR}/install_helpers.cmake")
if(CMAKE_INSTALL_DO_STRIP AND KELP_STRIP)
  kelp_strip_notes("${KELP_STRIP}" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KELP_MEDIA_PLUGIN_DIR}/${KELP_MEDIA_PLUGIN}")
endif()
