# SPDX-License-Identifier: MIT
# The core's sources, which the native libraries and the page (web/CMakeLists.txt, its own
# project) both compile: one list per library, as absolute paths.
get_filename_component(kelp_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(KELP_CONSOLE_SOURCES bios_keys.cpp console_services.cpp cp437.cpp dos_files.cpp dos_state.cpp keyboard.cpp
    machine.cpp pc_ports.cpp text_screen.cpp)
set(KELP_PALETTE_SOURCES palette.cpp)
set(KELP_SCREENS_SOURCES crunched_screen.cpp)
set(KELP_PACKING_SOURCES resource_directory.cpp sauce.cpp)
set(KELP_SHOW_SOURCES closing.cpp credit_cycle.cpp hold.cpp program.cpp run_show.cpp show_state.cpp texts.cpp)
set(KELP_DISPLAY_SOURCES cell_look.cpp frame_renderer.cpp)
set(KELP_MUSIC_SOURCES carried_pieces.cpp embedded_resources.cpp module_reader.cpp music_engine.cpp)
# The live engine and its sound paths; the recording's engine and SDL's device are native only.
set(KELP_SOUND_SOURCES card_mix.cpp card_output.cpp card_resampler.cpp card_sound.cpp device_engine.cpp
    rendering_engine.cpp sound_renderer.cpp)

foreach(pair console:CONSOLE palette:PALETTE screens:SCREENS packing:PACKING show:SHOW display:DISPLAY music:MUSIC
             music:SOUND)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 folder)
  list(GET pair 1 name)
  list(TRANSFORM KELP_${name}_SOURCES PREPEND ${kelp_root}/${folder}/)
endforeach()
