#pragma once

#include <string>
#include <vector>

#include "fxplug/params/ParamCreationAPI.h"
#include "fxplug/params/ParamID.h"
#include "fxplug/params/ParamRetrievalAPI.h"
#include "fxplug/params/ParamSettingAPI.h"

namespace morvalen::fxplug {

class PopUpButtonRegistry;

// Shows a parameter (removes the hide mask) or hides it (adds the mask).
void set_shown(ParamSettingAPI& set, ParamID id, bool show);

// A parameter of an effect: its display name and id, and the operations an effect needs of it
// (declare, read, write), each passing the id to the matching wrapper call. The kinds below add
// no members; an effect holds them by value.
class Param {
public:
  Param(std::string name, ParamID id) : name_(std::move(name)), param_id_(id) {}

  std::string name() const { return name_; }
  ParamID param_id() const { return param_id_; }
  // True shows the parameter (removes the hide mask); false hides it (adds the mask).
  void set_hidden(ParamSettingAPI& set, bool flag) const;

protected:
  std::string name_;
  ParamID param_id_;
};

class SubgroupParam : public Param {
public:
  using Param::Param;
  bool add_start(ParamCreationAPI& api, unsigned flags) const;
  bool add_end(ParamCreationAPI& api) const;
};

class FloatSliderParam : public Param {
public:
  using Param::Param;
  void add(ParamCreationAPI& api, ParamCreationAPI::ValueLimits limits, double delta, unsigned flags) const;
  double get(ParamRetrievalAPI& api) const;
  float get_float(ParamRetrievalAPI& api) const;
  // The value brought into the limits the slider was declared with, narrowed to float.
  float get_clamped(ParamRetrievalAPI& api, const ParamCreationAPI::ValueLimits& limits) const;
  bool set(ParamSettingAPI& api, double value) const;
};

class IntSliderParam : public Param {
public:
  using Param::Param;
  void add(ParamCreationAPI& api, ParamCreationAPI::IntValueLimits limits, int delta, unsigned flags) const;
  int get(ParamRetrievalAPI& api) const;
  // The value brought into the limits the slider was declared with.
  int get_clamped(ParamRetrievalAPI& api, const ParamCreationAPI::IntValueLimits& limits) const;
  bool set(ParamSettingAPI& api, int value) const;
};

class ToggleButtonParam : public Param {
public:
  using Param::Param;
  void add(ParamCreationAPI& api, bool default_value, unsigned flags) const;
  bool get(ParamRetrievalAPI& api) const;
  bool set(ParamSettingAPI& api, bool value) const;
};

class StringParam : public Param {
public:
  using Param::Param;
  void add(ParamCreationAPI& api, const std::string& default_text, unsigned flags) const;
  std::string get(ParamRetrievalAPI& api) const;
  bool set(ParamSettingAPI& api, const std::string& text) const;
};

class PopupMenuParam : public Param {
public:
  using Param::Param;
  void add(ParamCreationAPI& api, unsigned default_index, const std::vector<std::string>& entries,
           unsigned flags) const;
  int get(ParamRetrievalAPI& api) const;
  bool set(ParamSettingAPI& api, int index) const;
};

// A pop-up drawn by the plug-in: its host value is a PopUpButtonState, its entries, index and
// enabled flag live in the instance's pop-up view registry.
class CustomPopupMenuParam : public Param {
public:
  using Param::Param;
  void add(ParamCreationAPI& api, int default_index, unsigned flags) const;
  int get(ParamRetrievalAPI& api) const;
  bool set(ParamSettingAPI& api, int index) const;

  bool reg_view(const sdk::APIManager* api_manager, PopUpButtonRegistry& registry,
                const std::vector<std::string>& entries) const;
  void update_view_index(PopUpButtonRegistry& registry, int index) const;
  void update_view_entries(PopUpButtonRegistry& registry, const std::vector<std::string>& entries) const;
  // Replaces the registry's whole state of the parameter.
  void update_view(PopUpButtonRegistry& registry, const std::vector<std::string>& entries, int index,
                   bool enabled) const;
  // The registry's flag first, then the host's disable flag; returns the host's result.
  bool set_enabled(ParamSettingAPI& set, PopUpButtonRegistry& registry, bool enabled) const;
};

}  // namespace morvalen::fxplug
