// SPDX-License-Identifier: MIT
#pragma once
// The 18.2 Hz system timer and the DOS time of day derived from it.

#include <cstdint>

namespace kelp::dos_clock {

__extension__ typedef unsigned __int128 u128;

inline constexpr uint64_t pit_hz = 1'193'182;
inline constexpr uint64_t pit_divisor = 65'536;
inline constexpr uint64_t ticks_per_day = 0x1800B0;  // the BIOS midnight roll-over count
inline constexpr uint64_t ns_per_day = 86'400'000'000'000ull;

// Timer ticks since machine start, where machine time 0 is `start_of_day_ns` past midnight.
// Counted from an absolute origin so that tick edges fall where a midnight-based clock has them.
inline uint64_t absolute_ticks(uint64_t day_ns) {
  return static_cast<uint64_t>(static_cast<u128>(day_ns) * pit_hz / (pit_divisor * 1'000'000'000ull));
}

// Time since midnight (ns) at which tick number `ticks` begins: the first ns at which
// absolute_ticks reaches it.
inline uint64_t tick_time(uint64_t ticks) {
  const u128 scaled = static_cast<u128>(ticks) * pit_divisor * 1'000'000'000ull;
  return static_cast<uint64_t>((scaled + pit_hz - 1) / pit_hz);
}

// The first tick at which the clock reads `hundredths` past midnight or later (the reading
// moves in steps of 5 or 6); the last reading of the day is 23:59:59.99.
inline uint64_t first_tick_reading(uint64_t hundredths) {
  uint64_t ticks = hundredths * pit_hz / (pit_divisor * 100);
  while (ticks + 1 < ticks_per_day && ticks * pit_divisor * 100 / pit_hz < hundredths) ++ticks;
  return ticks;
}

struct TimeOfDay {
  uint8_t hours, minutes, seconds, hundredths;
};

// DOS function 2Ch: the tick count since midnight turned into a clock, hundredths in
// steps of 5 or 6.
inline TimeOfDay time_of_day(uint64_t ticks_since_midnight) {
  uint64_t cs = ticks_since_midnight % ticks_per_day * pit_divisor * 100 / pit_hz;
  if (cs >= 8'640'000) cs = 8'639'999;
  return {static_cast<uint8_t>(cs / 360'000), static_cast<uint8_t>(cs / 6'000 % 60),
          static_cast<uint8_t>(cs / 100 % 60), static_cast<uint8_t>(cs % 100)};
}

}  // namespace kelp::dos_clock
