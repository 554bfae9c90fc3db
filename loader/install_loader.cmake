# SPDX-License-Identifier: MIT
# Installs kelp-loader where kelp-intro goes (games/ when CPack builds the Debian package,
# KELP_PACKAGING), and with --strip drops the compilers' .comment notes as Debian strips.
include("${CMAKE_CURRENT_LIST_DIR}/../dist/install_helpers.cmake")
set(dir "${KELP_BINDIR}")
if(KELP_PACKAGING)
  set(dir games)
endif()
file(INSTALL "${KELP_LOADER}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(CMAKE_INSTALL_DO_STRIP)
  if(NOT KELP_STRIP)
    message(FATAL_ERROR "kelp-loader: --strip asked for, but CMake found no strip program; install without --strip")
  endif()
  kelp_strip_notes("${KELP_STRIP}" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}/kelp-loader")
endif()
