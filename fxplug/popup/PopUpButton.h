#pragma once

#include <functional>
#include <memory>

#include "fxplug/params/ParamID.h"
#include "fxplug/sdk/ApiManager.h"
#include "fxplug/sdk/PopUpButtonView.h"

namespace morvalen::fxplug {

// The on-screen control of a custom pop-up parameter: a pop-up menu view that knows its
// parameter and runs its unregister callback when it is destroyed. The host owns it; it is
// changed only on the main queue once shown.
class PopUpButton final : public sdk::PopUpButtonView {
public:
  // The plug-in method a pick sends, with the view that sent it.
  using Action = std::function<void(PopUpButton& sender)>;
  using UnregisterBlock = std::function<void()>;

  // A view with the plug-in's look, or null when the view cannot be made.
  static std::shared_ptr<PopUpButton> init_with_frame(sdk::ViewFrame frame, ParamID param,
                                                      const sdk::APIManager* api_manager);
  ~PopUpButton() override;

  ParamID param() const { return param_; }
  void set_param(ParamID param) { param_ = param; }
  const sdk::APIManager* api_manager() const { return api_manager_; }
  void set_api_manager(const sdk::APIManager* api_manager) { api_manager_ = api_manager; }
  const UnregisterBlock& unreg_block() const { return unreg_block_; }
  void set_unreg_block(UnregisterBlock block) { unreg_block_ = std::move(block); }

private:
  PopUpButton(sdk::ViewFrame frame, ParamID param, const sdk::APIManager* api_manager);

  ParamID param_;
  const sdk::APIManager* api_manager_;  // not owned
  UnregisterBlock unreg_block_;
};

}  // namespace morvalen::fxplug
