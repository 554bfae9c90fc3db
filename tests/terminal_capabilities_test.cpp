// SPDX-License-Identifier: MIT
// Whether a terminal can show the picture, and in which colours.

#include "present/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelp {
namespace {

// What TERM allows: the picture needs cursor addressing and colours; the Linux console
// draws by number.
TEST(TerminalCapabilities, TermDecidesWhetherAndInWhichColours) {
  struct Case {
    const char* term;
    const char* colorterm;
    std::optional<TerminalColours> want;
    const char* why_not;
  };
  const Case cases[] = {
      {nullptr, nullptr, std::nullopt, "TERM is not set"},
      {"", "truecolor", std::nullopt, "TERM is not set"},
      {"dumb", nullptr, std::nullopt, "of type dumb cannot place text"},
      {"glasstty", nullptr, std::nullopt, "of type glasstty cannot place text"},  // no cursor addressing
      {"vt52", "truecolor", std::nullopt, "of type vt52 cannot show colours"},
      {"vt100", nullptr, std::nullopt, "of type vt100 cannot show colours"},
      {"xterm-mono", nullptr, std::nullopt, "of type xterm-mono cannot show colours"},
      {"screen", nullptr, TerminalColours::palette256, ""},  // 8 colours are enough
      {"linux", nullptr, TerminalColours::console16, ""},
      {"linux", "truecolor", TerminalColours::console16, ""},
      {"xterm-256color", nullptr, TerminalColours::palette256, ""},
      {"xterm-256color", "24bit", TerminalColours::truecolor, ""},
      {"kelp-unknown-to-terminfo", nullptr, TerminalColours::palette256, ""},  // taken for an ANSI terminal
  };
  for (const Case& c : cases) {
    std::string why_not;
    EXPECT_EQ(terminal_colours(c.term, c.colorterm, why_not), c.want) << (c.term ? c.term : "(unset)");
    EXPECT_NE(why_not.find(c.why_not), std::string::npos) << why_not;
    EXPECT_EQ(why_not.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace kelp
