/*
 * Builds the on-screen pop-up for a custom parameter with the plug-in's fixed look: left-aligned,
 * borderless, 12-point, grey. The nothrow allocation lets a failed allocation be logged and
 * returned as null instead of throwing. The destructor runs the unregister callback.
 */
#include "fxplug/popup/PopUpButton.h"

#include <new>

#include "common/Log.h"

namespace morvalen::fxplug {

PopUpButton::PopUpButton(sdk::ViewFrame frame, ParamID param, const sdk::APIManager* api_manager)
    : sdk::PopUpButtonView(frame, false), param_(param), api_manager_(api_manager) {}

std::shared_ptr<PopUpButton> PopUpButton::init_with_frame(sdk::ViewFrame frame, ParamID param,
                                                          const sdk::APIManager* api_manager) {
  std::shared_ptr<PopUpButton> view(new (std::nothrow) PopUpButton(frame, param, api_manager));
  if (!view) {
    log::print("Could not init popup button");
    return nullptr;
  }
  view->set_pulls_down(false);
  view->set_font_size(12.0);
  view->set_autoresizing_mask(sdk::view_width_sizable);
  view->set_bordered(false);
  view->set_alignment(sdk::text_alignment_left);
  const sdk::Color grey{0.84, 0.84, 0.84, 1.0};
  // The view is sized after the font and border settings, so the fitted size reflects them.
  view->size_to_fit();
  view->set_content_tint_color(grey);
  view->set_background_color(grey);
  log::print("Popup button init: %p", static_cast<const void*>(view.get()));
  return view;
}

PopUpButton::~PopUpButton() {
  log::print("Calling popup dealloc, %p", static_cast<const void*>(this));
  // Only views made by the registry get a callback, so a view without one skips unregistering.
  if (unreg_block_) unreg_block_();
}

}  // namespace morvalen::fxplug
