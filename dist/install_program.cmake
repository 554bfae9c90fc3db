# SPDX-License-Identifier: MIT
# Installs the packed kelp-intro. The music lives after the end of the ELF image, where
# strip would cut it off; so an install with --strip strips the linked program and packs it
# again rather than stripping the packed file.
set(source "${KELP_PACKED}")
if(CMAKE_INSTALL_DO_STRIP)
  if(NOT KELP_STRIP)
    message(FATAL_ERROR "kelp-intro: --strip asked for, but CMake found no strip program; install without --strip")
  endif()
  file(MAKE_DIRECTORY "${KELP_WORK}")
  # As Debian strips programs: the compilers' .comment notes go too.
  execute_process(COMMAND "${KELP_STRIP}" --remove-section=.comment --remove-section=.note -o
                          "${KELP_WORK}/kelp-intro.program" "${KELP_PROGRAM}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kelp-intro: stripping ${KELP_PROGRAM} failed")
  endif()
  execute_process(COMMAND "${KELP_PACK}" "${KELP_WORK}/kelp-intro.program" "${KELP_MODULE}" "${KELP_MODULE_NAME}"
                          "${KELP_WORK}/kelp-intro" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kelp-intro: packing the stripped program failed")
  endif()
  set(source "${KELP_WORK}/kelp-intro")
endif()
file(INSTALL "${source}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${KELP_BINDIR}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
