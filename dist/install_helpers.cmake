# SPDX-License-Identifier: MIT
# What the install scripts share.

# Installs FILE gzipped into DESTINATION as Debian ships manual pages and changelogs: -9, and
# without a time stamp, so two builds give the same bytes.
function(kelp_install_gzipped file destination)
  execute_process(COMMAND gzip -9nc "${file}" OUTPUT_FILE "${file}.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kelp-intro: compressing ${file} failed")
  endif()
  file(INSTALL "${file}.gz" DESTINATION "${destination}")
endfunction()

# After strip: drops the compilers' .comment and .note sections, which strip leaves and a
# stripped file has no use for.
function(kelp_strip_notes strip file)
  execute_process(COMMAND "${strip}" --remove-section=.comment --remove-section=.note "${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kelp-intro: stripping ${file} failed")
  endif()
endfunction()
