#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvalen::fxplug::sdk {

struct ViewFrame {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

struct Color {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 1.0;

  friend bool operator==(const Color&, const Color&) = default;
};

// The autoresizing bit that lets a view's width follow its container.
inline constexpr unsigned view_width_sizable = 2;
// Left-aligned text.
inline constexpr int text_alignment_left = 0;

// A pop-up menu button as the host's inspector shows it: a list of item titles with one
// selected, an enabled flag, an action sent when the user picks an item, and the look the
// plug-in gives it. Used on the main queue only.
class PopUpButtonView {
public:
  using Action = std::function<void(PopUpButtonView& sender)>;

  PopUpButtonView(ViewFrame frame, bool pulls_down) : frame_(frame), pulls_down_(pulls_down) {}
  virtual ~PopUpButtonView() = default;
  PopUpButtonView(const PopUpButtonView&) = delete;
  PopUpButtonView& operator=(const PopUpButtonView&) = delete;

  // Items. Adding items to a button without a selection selects the first; removing them all
  // leaves none selected.
  void add_items_with_titles(const std::vector<std::string>& titles);
  void remove_all_items();
  const std::vector<std::string>& item_titles() const { return titles_; }
  int number_of_items() const { return static_cast<int>(titles_.size()); }
  // An index outside the items (-1 included) leaves no item selected.
  void select_item_at_index(int index);
  // -1 when no item is selected.
  int index_of_selected_item() const { return selected_; }

  bool is_enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }

  void set_action(Action action) { action_ = std::move(action); }
  // The user picks the item at `index` of an enabled button: it becomes the selection and the
  // action is sent. Ignored for a disabled button or an index outside the items.
  void pick_item_at_index(int index);

  // Look.
  const ViewFrame& frame() const { return frame_; }
  bool pulls_down() const { return pulls_down_; }
  void set_pulls_down(bool pulls_down) { pulls_down_ = pulls_down; }
  double font_size() const { return font_size_; }
  void set_font_size(double size) { font_size_ = size; }
  unsigned autoresizing_mask() const { return autoresizing_mask_; }
  void set_autoresizing_mask(unsigned mask) { autoresizing_mask_ = mask; }
  bool is_bordered() const { return bordered_; }
  void set_bordered(bool bordered) { bordered_ = bordered; }
  int alignment() const { return alignment_; }
  void set_alignment(int alignment) { alignment_ = alignment; }
  const Color& content_tint_color() const { return content_tint_color_; }
  void set_content_tint_color(const Color& color) { content_tint_color_ = color; }
  const Color& background_color() const { return background_color_; }
  void set_background_color(const Color& color) { background_color_ = color; }
  // Sets the frame to the height of one line and the width of the longest title with the
  // menu arrows.
  void size_to_fit();

private:
  ViewFrame frame_;
  bool pulls_down_;
  std::vector<std::string> titles_;
  int selected_ = -1;
  bool enabled_ = true;
  Action action_;
  double font_size_ = 13.0;
  unsigned autoresizing_mask_ = 0;
  bool bordered_ = true;
  int alignment_ = 4;  // natural
  Color content_tint_color_{};
  Color background_color_{0.0, 0.0, 0.0, 0.0};
};

}  // namespace morvalen::fxplug::sdk
