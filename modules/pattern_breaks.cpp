// SPDX-License-Identifier: MIT
// Pattern breaks to a row: written as breaks to row 0 into a copy of the next pattern
// that begins at that row, since the two GDM players read a break's row differently.

#include <array>
#include <map>
#include <set>

#include "modules/source_reading.h"
#include "tools/gdm_layout.h"

namespace kelp::modules {

namespace {

namespace fx = gdm::effect;

bool ends_flow(const gdm::Cell& c) { return c.effect == fx::pattern_break || c.effect == fx::jump_to_order; }

// The first row of `p` that leaves it, or 64.
size_t leaving_row(const gdm::Pattern& p) {
  for (size_t row = 0; row < p.rows.size(); ++row)
    for (const gdm::Cell& c : p.rows[row])
      if (ends_flow(c)) return row;
  return p.rows.size();
}

// `p` from row `from` on, then a break where its rows run out; false when no channel in
// use is free for it in that row (a cell in a channel the pan map leaves out is one
// player's channel and not the other's).
bool shifted(const gdm::Pattern& p, size_t from, const std::array<uint8_t, 32>& pan_map, gdm::Pattern& out) {
  out = gdm::Pattern{};
  const size_t rows = p.rows.size() - from;
  for (size_t row = 0; row < rows; ++row) out.rows[row] = p.rows[from + row];
  auto& last = out.rows[rows - 1];
  for (const gdm::Cell& c : last)
    if (ends_flow(c)) return true;
  for (size_t ch = 0; ch < last.size(); ++ch) {
    if (pan_map[ch] != gdm::pan_unused && last[ch].effect == 0 && last[ch].param == 0) {
      last[ch].effect = fx::pattern_break;
      return true;
    }
  }
  return false;
}

}  // namespace

void add_break(std::vector<Break>& breaks, size_t pattern, size_t row, size_t channel, uint8_t param) {
  const size_t target = (param >> 4) * 10u + (param & 0x0Fu);
  if (target != 0 && target < gdm::pattern::rows) breaks.push_back({pattern, row, channel, target});
}

void place_breaks(gdm::Module& m, const std::vector<Break>& breaks, Warnings& warnings) {
  if (breaks.empty()) return;
  // The row each pattern breaks to, where the break is the first way out of it.
  std::map<size_t, const Break*> break_of;
  for (const Break& b : breaks)
    if (leaving_row(m.patterns[b.pattern]) == b.row && !break_of.count(b.pattern)) break_of[b.pattern] = &b;
  std::set<size_t> jumped_to;
  for (const auto& p : m.patterns)
    for (const auto& row : p.rows)
      for (const gdm::Cell& c : row)
        if (c.effect == fx::jump_to_order) jumped_to.insert(c.param);

  std::set<const Break*> placed;
  std::map<std::pair<size_t, size_t>, uint8_t> copies;  // (pattern, row) -> the copy
  for (size_t i = 0; i + 1 < m.orders.size(); ++i) {
    const auto found = break_of.find(m.orders[i]);
    if (found == break_of.end() || jumped_to.count(i + 1)) continue;
    const Break& b = *found->second;
    const auto key = std::make_pair(size_t{m.orders[i + 1]}, b.target);
    auto copy = copies.find(key);
    if (copy == copies.end()) {
      gdm::Pattern p;
      if (m.patterns.size() >= 256 || !shifted(m.patterns[key.first], b.target, m.pan_map, p)) continue;
      m.patterns.push_back(std::move(p));
      copy = copies.emplace(key, static_cast<uint8_t>(m.patterns.size() - 1)).first;
      // The copy may break on in turn.
      if (const auto own = break_of.find(key.first); own != break_of.end() && own->second->row >= b.target)
        break_of[copy->second] = own->second;
    }
    m.orders[i + 1] = copy->second;
    placed.insert(&b);
  }
  for (const Break& b : breaks) {
    if (placed.count(&b) || leaving_row(m.patterns[b.pattern]) < b.row) continue;  // placed, or never reached
    bool played = false;
    for (const uint8_t o : m.orders) played |= o == b.pattern;
    if (!played) continue;
    warnings.push_back(at_cell(b.pattern, b.row, b.channel) + "pattern break to row " + std::to_string(b.target) +
                       " written as a break to row 0");
  }
}

}  // namespace kelp::modules
