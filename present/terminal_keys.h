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
  // except a lone Esc, which is the Esc key. A control sequence longer than any key's
  // report is dropped up to its final byte, as terminals drop theirs.
  std::vector<TerminalKey> feed(const std::string& bytes);

  static constexpr size_t max_sequence = 128;

 private:
  std::string pending_;    // never more than a cut-off sequence: at most max_sequence bytes
  bool dropping_ = false;  // inside an overlong sequence
};

}  // namespace kelp
