# SPDX-License-Identifier: MIT
# kelp_build_options: what every target of ours compiles and links with (warnings, include
# paths, Debian's hardening, the sanitizers, the fuzzers' coverage), one interface target that
# kelp_use_build_options() links into each target once all are declared.
add_library(kelp_build_options INTERFACE)
include(${CMAKE_CURRENT_LIST_DIR}/warnings.cmake)
target_compile_options(kelp_build_options INTERFACE ${KELP_WARNINGS} $<$<BOOL:${KELP_WERROR}>:-Werror>)
target_include_directories(kelp_build_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)

# Debian's hardening, as a package of it is built: every feature dpkg-buildflags knows (with
# -z now), in optimised builds where it is installed; not under the sanitizers, whose runtime
# replaces the checked functions, nor at -O0, where _FORTIFY_SOURCE does nothing but warn.
find_program(KELP_DPKG_BUILDFLAGS dpkg-buildflags)
if(KELP_HARDENING AND KELP_DPKG_BUILDFLAGS AND NOT KELP_SANITIZE AND NOT KELP_FUZZ AND
   NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(hardening)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${KELP_DPKG_BUILDFLAGS}
                            --get ${kind} OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # Optimisation and debug information stay the build type's; paths stay real for debuggers.
    list(FILTER flags EXCLUDE REGEX "^-(O|g|ffile-prefix-map|fdebug-prefix-map)")
    if(kind STREQUAL "LDFLAGS")
      target_link_options(kelp_build_options INTERFACE ${flags})
    else()
      target_compile_options(kelp_build_options INTERFACE ${flags})
    endif()
    list(APPEND hardening ${flags})
  endforeach()
  message(STATUS "Hardening from dpkg-buildflags: ${hardening}")
endif()
if(KELP_SANITIZE OR KELP_FUZZ)
  target_compile_options(kelp_build_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                      -fno-sanitize-recover=undefined)
  target_link_options(kelp_build_options INTERFACE -fsanitize=address,undefined)
endif()
if(KELP_FUZZ)
  # The code under test carries the coverage counters that guide libFuzzer, not only the fuzz
  # targets, which add -fsanitize=fuzzer themselves.
  target_compile_options(kelp_build_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Links kelp_build_options into every target compiled in `dir` and below: done once at the
# end, so that no folder can leave a target without the warnings or the sanitizers.
function(kelp_use_build_options dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE kelp_build_options)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kelp_use_build_options(${subdir})
  endforeach()
endfunction()
