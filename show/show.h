// SPDX-License-Identifier: MIT
#pragma once
// The program's own flow, from start to exit.

namespace kelp {

void run_show();  // ends the program; never returns
void run_credit_cycle();
void run_closing();

// Waits until the clock's whole-second count has advanced by two.
void hold_two_seconds();

}  // namespace kelp
