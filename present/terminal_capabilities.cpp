// SPDX-License-Identifier: MIT
// TERM judged by the terminfo database where it knows the terminal; a terminal it does
// not know is taken for an ANSI one, as most are.

#include "present/terminal_capabilities.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace kelp {

namespace {

// Whether terminfo describes `term` as a terminal without cursor addressing; false when
// it does not know the terminal.
bool known_without_cursor_addressing(const char* term) {
  int error = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(term, -1, &error) != OK) return false;  // unknown here: assume it can
  const char* cup = tigetstr("cup");
  const bool paper = tigetflag("hc") > 0;  // a hard-copy terminal
  del_curterm(cur_term);
  set_curterm(saved);
  return paper || cup == nullptr || cup == reinterpret_cast<const char*>(-1);
}

}  // namespace

std::optional<TerminalColours> terminal_colours(const char* term, const char* colorterm, std::string& why_not) {
  if (term == nullptr || *term == '\0') {
    why_not = "TERM is not set, so the terminal's kind is unknown";
    return std::nullopt;
  }
  if (std::strcmp(term, "dumb") == 0 || known_without_cursor_addressing(term)) {
    why_not = std::string("a terminal of type ") + term + " cannot place text on the screen";
    return std::nullopt;
  }
  if (std::strcmp(term, "linux") == 0) return TerminalColours::console16;
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return TerminalColours::truecolor;
  return TerminalColours::palette256;
}

}  // namespace kelp
