// SPDX-License-Identifier: MIT
// The terminal taken into raw mode and given back on every way out: a normal end, a
// quit signal, a crash, Ctrl-\, and each stop (Ctrl-Z) until the show continues.
#pragma once

#include <string>

namespace kelp::terminal_signals {

// Signals, as the presenter's loop learns of them through a pipe.
struct Received {
  bool quit = false;       // INT or TERM
  bool hangup = false;     // HUP: the terminal is gone
  bool resized = false;    // WINCH
  bool continued = false;  // CONT after a stop: the terminal must be taken again
};

// Saves the terminal's settings, installs the handlers, sets raw mode and writes
// `enter`; `leave` is written whenever the terminal is given back. Standard error, if it
// is the same terminal, is held back while the terminal is taken and written out after it
// is given back. False on failure.
bool take(const std::string& enter, const std::string& leave);

// Raw mode and the enter sequence again, after the process was stopped and continued.
bool retake();

// Gives the terminal back (async-signal-safe; once until taken again).
void give_back();

// Stops the process as Ctrl-Z does with a cooked terminal: given back first, taken
// again on continuing, or at once when the stop did not take.
void suspend();

// Gives the terminal back and puts the default handlers back.
void release();

// The pipe's reading end, readable when a signal arrived; -1 before take().
int wake_fd();
Received drain();

}  // namespace kelp::terminal_signals
