// SPDX-License-Identifier: MIT
// Whether the terminal named by TERM can show the picture at all, and in which colours:
// the same escape stream does not suit every terminal.
#pragma once

#include <optional>
#include <string>

#include "present/terminal_painter.h"

namespace kelp {

// The colours to draw in, or nullopt with `why_not` set (one line) when the terminal
// cannot show the picture: TERM unset or dumb, or a known terminal without cursor
// addressing or colours. `term` and `colorterm` are the environment's TERM and COLORTERM (or null).
std::optional<TerminalColours> terminal_colours(const char* term, const char* colorterm, std::string& why_not);

}  // namespace kelp
