// SPDX-License-Identifier: MIT
#pragma once
// The frames in the terminal the program was started from.

#include <memory>
#include <string>

#include "present/presenter.h"

namespace kelp {

class TerminalPresenter : public Presenter {
 public:
  // Waits, with a message, until the terminal holds 80 x 25; false if the user quit first.
  virtual bool wait_until_large_enough() = 0;
};

// nullptr, with `why_not` set to one line, unless standard input and output are a
// terminal that can show the picture.
std::unique_ptr<TerminalPresenter> open_terminal_presenter(std::string& why_not);

}  // namespace kelp
