// SPDX-License-Identifier: MIT
#pragma once
// The frames in an SDL window: 720 x 400 shown at 4:3, scaled sharply, resizable.

#include <memory>
#include <string>

#include "present/presenter.h"

namespace kelp {

// nullptr when no display can be opened; `why` then says what SDL reported. `fullscreen`
// starts it covering the desktop, as Alt+Enter does.
std::unique_ptr<Presenter> open_window_presenter(std::string& why, bool fullscreen = false);

}  // namespace kelp
