/*
 * Compares two FieldMap objects for a gtest assertion: it flags expected paths that are missing or
 * whose text differs, then actual paths the expected map lacks, and fails with a list of them.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/StateFields.h"

namespace morvalen::test {

// Reports every path whose text differs, and every path found on one side only.
inline ::testing::AssertionResult same_fields(const FieldMap& actual, const FieldMap& expected) {
  std::string report;
  int count = 0;
  auto note = [&](const std::string& line) {
    // Every difference is counted, but only the first 40 go into the report, so a large mismatch
    // keeps a readable message while the count stays exact.
    if (++count <= 40) report += "\n  " + line;
  };
  for (const auto& [path, value] : expected) {
    const auto found = actual.find(path);
    if (found == actual.end()) {
      note(path + ": missing, expected " + value);
    } else if (found->second != value) {
      note(path + ": " + found->second + ", expected " + value);
    }
  }
  for (const auto& [path, value] : actual) {
    if (!expected.contains(path)) note(path + ": unexpected " + value);
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " field(s) differ:" << report;
}

}  // namespace morvalen::test
