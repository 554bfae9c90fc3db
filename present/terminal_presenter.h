#pragma once
// The frames in the terminal the program was started from.

#include <memory>

#include "present/presenter.h"

namespace kelp {

class TerminalPresenter : public Presenter {
 public:
  // Waits, with a message, until the terminal holds 80 x 25; false if the user quit first.
  virtual bool wait_until_large_enough() = 0;
};

// nullptr unless standard input and output are terminals.
std::unique_ptr<TerminalPresenter> open_terminal_presenter();

}  // namespace kelp
