/*
 * Copies embedded image arrays into owned byte vectors, one per item, keeping their order.
 */
#include "damage/images/EmbeddedPatch.h"

namespace morvalen {

std::vector<std::vector<unsigned char>> copy_embedded_patches(std::span<const EmbeddedPatch> items) {
  std::vector<std::vector<unsigned char>> table;
  table.reserve(items.size());
  // The length is read through its pointer, and exactly that many bytes are copied.
  for (const EmbeddedPatch& item : items) table.emplace_back(item.data, item.data + *item.length);
  return table;
}

}  // namespace morvalen
