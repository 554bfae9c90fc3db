// SPDX-License-Identifier: MIT
#pragma once
// The BIOS type-ahead buffer and the key events that feed it.

#include <array>
#include <cstdint>
#include <optional>

namespace kelp {

struct KeyEntry {
  uint8_t character;  // 0 for keys without one (cursor, function keys)
  uint8_t scan;
  friend bool operator==(const KeyEntry&, const KeyEntry&) = default;
};

// One key going down. Shift, Ctrl, Alt and the lock keys have no entry: they only
// count as a key going down.
struct KeyPress {
  std::optional<KeyEntry> entry;

  static KeyPress with_entry(uint8_t character, uint8_t scan) { return {KeyEntry{character, scan}}; }
  static KeyPress modifier_only() { return {std::nullopt}; }
};

// Sixteen words with one always free, as the BIOS keeps it: fifteen keys, then the
// BIOS beeps and drops the key.
class KeyboardBuffer {
 public:
  static constexpr int capacity = 15;
  bool push(KeyEntry e);
  std::optional<KeyEntry> pop();
  bool empty() const { return head_ == tail_; }
  int size() const { return (tail_ - head_ + slots) % slots; }

 private:
  static constexpr int slots = capacity + 1;
  std::array<KeyEntry, slots> ring_{};
  int head_ = 0, tail_ = 0;
};

}  // namespace kelp
