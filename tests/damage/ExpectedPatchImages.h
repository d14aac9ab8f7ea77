#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

// What the embedded image tables must hold, written out here on their own so that the tests do
// not take the generator's word for names, sizes or order.
namespace morvalen::test {

using PatchTable = std::vector<std::vector<unsigned char>>;

struct ExpectedItem {
  std::string name;
  std::string group;
  int width = 0;
  int height = 0;
};

struct ExpectedSet {
  std::string name;  // "dust", "hairs", "scratches"
  const PatchTable* table = nullptr;
  std::vector<ExpectedItem> items;  // in table order
};

// The three sets, each with its items in ascending byte order of their names.
const std::vector<ExpectedSet>& expected_sets();

// Every embedded array by its name, as the item lists of the build declare them.
const std::map<std::string, std::span<const unsigned char>>& embedded_arrays();

}  // namespace morvalen::test
