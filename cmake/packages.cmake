# SPDX-License-Identifier: MIT
# Every package the trees use, found once here so that each folder links the same targets.
# The fuzz tree builds only the readers and the tools, which need none of the media packages.
find_package(Threads REQUIRED)
if(KELP_FUZZ)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(PNG REQUIRED)
find_package(tomlplusplus REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)
# The media plugin's encoders; the tests decode what it wrote with the same libraries.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
if(KELP_TESTS OR KELP_BENCH)
  find_package(X11 REQUIRED)
endif()
if(KELP_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
endif()
if(KELP_BENCH)
  find_package(benchmark REQUIRED)
endif()
