// SPDX-License-Identifier: MIT
#pragma once
// Checks that a parser refuses a text with an error whose message contains `part`.

#include <gtest/gtest.h>

#include <string>

namespace kelp::test {

template <class Error, class Parse>
void expect_rejected(Parse parse, const std::string& text, const std::string& part) {
  try {
    parse(text);
    ADD_FAILURE() << "accepted, expected: " << part;
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
  }
}

}  // namespace kelp::test
