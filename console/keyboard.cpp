// SPDX-License-Identifier: MIT
// The BIOS type-ahead buffer, with its real capacity: a full buffer drops keys.

#include "console/keyboard.h"

namespace kelp {

bool KeyboardBuffer::push(KeyEntry e) {
  const int next = (tail_ + 1) % slots;
  if (next == head_) return false;
  ring_[static_cast<size_t>(tail_)] = e;
  tail_ = next;
  return true;
}

std::optional<KeyEntry> KeyboardBuffer::pop() {
  if (empty()) return std::nullopt;
  const KeyEntry e = ring_[static_cast<size_t>(head_)];
  head_ = (head_ + 1) % slots;
  return e;
}

}  // namespace kelp
