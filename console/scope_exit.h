// SPDX-License-Identifier: MIT
#pragma once
// A clean-up run on every way out of a scope, returned or thrown: what a run installs in
// a global is taken away again in one place.

#include <utility>

namespace kelp {

template <typename Cleanup>
class ScopeExit {
 public:
  explicit ScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ~ScopeExit() { cleanup_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Cleanup cleanup_;
};

}  // namespace kelp
