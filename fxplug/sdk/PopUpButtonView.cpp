/*
 * Keeps the item list, the selection and the enabled flag of a pop-up button consistent, and sizes
 * its frame to the longest title.
 */
#include "fxplug/sdk/PopUpButtonView.h"

#include <algorithm>

namespace morvalen::fxplug::sdk {

void PopUpButtonView::add_items_with_titles(const std::vector<std::string>& titles) {
  titles_.insert(titles_.end(), titles.begin(), titles.end());
  // An existing selection is kept; only a button that had none selects item 0.
  if (selected_ < 0 && !titles_.empty()) selected_ = 0;
}

void PopUpButtonView::remove_all_items() {
  titles_.clear();
  selected_ = -1;
}

void PopUpButtonView::select_item_at_index(int index) {
  // With 3 items, index 2 is selected, while index 3 or -5 both clear the selection to -1.
  selected_ = index >= 0 && index < number_of_items() ? index : -1;
}

void PopUpButtonView::pick_item_at_index(int index) {
  // A disabled button or an out-of-range index changes nothing and sends no action.
  if (!enabled_ || index < 0 || index >= number_of_items()) return;
  selected_ = index;
  if (action_) action_(*this);
}

void PopUpButtonView::size_to_fit() {
  // Text width estimated at 0.6 em per character; the arrows and margins take 28 points.
  std::size_t longest = 0;
  for (const auto& title : titles_) longest = std::max(longest, title.size());
  // A font size of 13 and a longest title of 10 characters give a width of 28 + 0.6·13·10 = 106
  // and a height of 21.
  frame_.width = 28.0 + 0.6 * font_size_ * static_cast<double>(longest);
  frame_.height = font_size_ + 8.0;
}

}  // namespace morvalen::fxplug::sdk
