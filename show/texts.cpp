// SPDX-License-Identifier: MIT
// The show's string tables.

#include "show/texts.h"

namespace kelp::texts {

// One source line per screen line, so that the art can be read here.
// clang-format off

// Lines 4 to 11 greet people and groups of our own invention; the board and its number are fictional.
const std::array<std::string_view, 15> credit_lines = {
    "KELP! -- A Revolutionary New Art Group",
    "Dis is Kelp in Da House Kickin' in \xF8" "95!",
    "Greetz to All Da Verovevaz",
    "Greetz to Moray and Limpet of TDP",
    "And to All Da Rest of Tidepool Posse -- Stay Wet!",
    "Soon-to-be TDP Member Anemone!",
    "Hi Sculpin of TDP and Krill!",
    "Yo Barnacle, Kelp & TDP!",
    "TDP Count For This Intro: 6",
    "Call Da Kelp Bed BBS, Kelp World HQ -- 28.8k, 24 Hours",
    "(555) 013-0820 NUP: FRONDZ",
    "---",
    "This has been a Zazuv Production",
    "---",
    "Going to Beginning of Text",
};

const std::array<std::string_view, 3> file_list = {
    " \xFE" " KELP-INFO.TXT",
    " \xFE" " KELP-ARTPACK1.ZIP",
    " \xFE" " KELP-MEMBERS.TXT",
};

const std::array<std::string_view, 15> logo = {
    "  .            " "\xF9" "                     .              " "\xF9" "       " "\xF9",
    "  ____      ______  __________   ____         __________      " "\xF9",
    "  $$$$:    $$$$$':  $$$$$$$$$$:  $$$$:        $$$$$$$$$$$.     " "\xF9",
    "  $$$$:  .$$$$$'    $$$$::::::'  $$$$:        $$$$::::`$$$$:   " "\xF9",
    "  $$$$: .$$$$'      $$$$:        $$$$:        $$$$:     $$$:  " "\xF9",
    "  $$$$$$$$$'        $$$$$$$$:    $$$$:        $$$$:    .$$$: " "\xF9",
    "  $$$$$$$$$$.       $$$$:::::'   $$$$:        $$$$$$$$$$$$': " "\xF9",
    "  $$$$:  `$$$$.     $$$$:        $$$$:        $$$$:::::::'  " "\xF9",
    "  $$$$:    `$$$$.   $$$$$$$$$$:  $$$$$$$$$$:  $$$$:         " "\xF9",
    "  $$$$:      $$$$:  $$$$$$$$$$:  $$$$$$$$$$:  $$$$:          " "\xF9",
    "   ::::       ::::   ::::::::::   ::::::::::   ::::           " "\xF9",
    "   `~-._.-~'~-._.-~'~-._.-~'~-._.-~'~-._.-~'~-._.-~'~-._.-~'   " "\xF9",
    "       " "\xF9" "  a revolutionary new art group  " "\xF9" "  est. 1995  " "\xF9" "       " "\xF9",
    "    " "\xF9" "         .            " "\xF9" "                 .          " "\xF9" "      " "\xF9",
    "  .        " "\xF9" "                   .                  " "\xF9" "           " "\xF9",
};

const std::string_view sign_off = " ZAZUv Productionz n\x8Bnetyph\x8Bve";

// clang-format on

std::vector<std::string> end_screen_rows() {
  std::vector<std::string> rows(23);
  for (size_t i = 0; i < file_list.size(); ++i) rows[1 + i] = file_list[i];
  for (size_t i = 0; i < logo.size(); ++i) rows[6 + i] = logo[i];
  rows[22] = sign_off;
  return rows;
}

}  // namespace kelp::texts
