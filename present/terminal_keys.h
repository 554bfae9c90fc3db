// SPDX-License-Identifier: MIT
#pragma once
// Bytes from a terminal in raw mode to key presses: plain bytes, UTF-8, the usual
// escape sequences, and the kitty keyboard protocol, which also reports Shift, Ctrl and
// Alt going down on their own.

#include <string>
#include <vector>

#include "console/keyboard.h"

namespace kelp {

struct TerminalKey {
  bool quit = false;     // Ctrl-C: the user asks the program to end
  bool suspend = false;  // Ctrl-Z: the user asks to stop it for now, as the shell does
  KeyPress press;
};

class TerminalKeyParser {
 public:
  // Parses what has arrived; a sequence cut off at the end waits for the next bytes,
  // except a lone Esc, which is the Esc key.
  std::vector<TerminalKey> feed(const std::string& bytes);

 private:
  std::string pending_;
};

}  // namespace kelp
