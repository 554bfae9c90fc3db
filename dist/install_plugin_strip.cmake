# SPDX-License-Identifier: MIT
# After an install with --strip: strip leaves the compilers' .comment notes in the media
# plugin, which a stripped file has no use for.
if(CMAKE_INSTALL_DO_STRIP AND KELP_STRIP)
  set(plugin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KELP_MEDIA_PLUGIN_DIR}/${KELP_MEDIA_PLUGIN}")
  execute_process(COMMAND "${KELP_STRIP}" --remove-section=.comment --remove-section=.note "${plugin}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kelp-intro: stripping ${plugin} failed")
  endif()
endif()
