// SPDX-License-Identifier: MIT
// TERM judged by the terminfo database where it knows the terminal; a terminal it does
// not know is taken for an ANSI one, as most are.

#include "present/terminal_capabilities.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace kelp {

namespace {

// What terminfo says `term` lacks of what the picture needs: "" when it knows the terminal
// and it has it all, or does not know the terminal at all.
std::string known_to_lack(const char* term) {
  int error = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(term, -1, &error) != OK) return "";  // unknown here: assume it can
  const char* cup = tigetstr("cup");
  const bool paper = tigetflag("hc") > 0;  // a hard-copy terminal
  const int colours = tigetnum("colors");  // negative when not given
  del_curterm(cur_term);
  set_curterm(saved);
  if (paper || cup == nullptr || cup == reinterpret_cast<const char*>(-1)) return "cannot place text on the screen";
  if (colours < 8) return "cannot show colours";
  return "";
}

}  // namespace

std::optional<TerminalColours> terminal_colours(const char* term, const char* colorterm, std::string& why_not) {
  if (term == nullptr || *term == '\0') {
    why_not = "TERM is not set, so the terminal's kind is unknown";
    return std::nullopt;
  }
  const std::string lacks = std::strcmp(term, "dumb") == 0 ? "cannot place text on the screen" : known_to_lack(term);
  if (!lacks.empty()) {
    why_not = std::string("a terminal of type ") + term + " " + lacks;
    return std::nullopt;
  }
  if (std::strcmp(term, "linux") == 0) return TerminalColours::console16;
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return TerminalColours::truecolor;
  return TerminalColours::palette256;
}

}  // namespace kelp
