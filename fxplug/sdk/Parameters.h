#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fxplug/sdk/Coding.h"
#include "fxplug/sdk/Time.h"

// The host's parameter protocols as the service calls them. Each call names its parameter by
// id; reads and writes that take a time act at that time. A call returns true when the host
// did what was asked; a read that fails leaves its out-values as they were.
namespace morvalen::fxplug::sdk {

using ParameterID = std::uint32_t;
using ParameterFlags = std::uint32_t;

// Flag bits the host gives a meaning to: a hidden parameter is not shown to the user, a
// disabled one is shown but takes no input.
inline constexpr ParameterFlags parameter_flag_hidden = 0x02;
inline constexpr ParameterFlags parameter_flag_disabled = 0x04;

// The plug-in method a push button triggers.
using Selector = std::function<void()>;

// The protocols the host may offer; the API manager answers each with its host object.
enum class Protocol : std::uint32_t {
  FxParameterCreationAPI_v5,
  FxParameterRetrievalAPI_v7,
  FxParameterSettingAPI_v6,
  FxDynamicParameterAPI_v3,
  FxCustomParameterActionAPI_v4,
};

// The common base of the host objects behind the protocols.
class ProtocolObject {
public:
  virtual ~ProtocolObject() = default;
};

// Declares parameters; only while the plug-in adds its parameters. Parameters between a
// subgroup's start and end belong to that group.
class FxParameterCreationAPI_v5 : public virtual ProtocolObject {
public:
  static constexpr Protocol protocol = Protocol::FxParameterCreationAPI_v5;

  virtual bool start_parameter_subgroup(const std::string& name, ParameterID id, ParameterFlags flags) = 0;
  virtual bool end_parameter_subgroup() = 0;
  virtual bool add_popup_menu(const std::string& name, ParameterID id, unsigned default_value,
                              const std::vector<std::string>& entries, ParameterFlags flags) = 0;
  virtual bool add_string_parameter(const std::string& name, ParameterID id, const std::string& default_value,
                                    ParameterFlags flags) = 0;
  virtual bool add_int_slider(const std::string& name, ParameterID id, int default_value, int parameter_min,
                              int parameter_max, int slider_min, int slider_max, int delta, ParameterFlags flags) = 0;
  virtual bool add_float_slider(const std::string& name, ParameterID id, double default_value, double parameter_min,
                                double parameter_max, double slider_min, double slider_max, double delta,
                                ParameterFlags flags) = 0;
  virtual bool add_toggle_button(const std::string& name, ParameterID id, bool default_value, ParameterFlags flags) = 0;
  virtual bool add_push_button(const std::string& name, ParameterID id, Selector selector, ParameterFlags flags) = 0;
  virtual bool add_point_parameter(const std::string& name, ParameterID id, double default_x, double default_y,
                                   ParameterFlags flags) = 0;
  // The value's class is the parameter's class from then on.
  virtual bool add_custom_parameter(const std::string& name, ParameterID id,
                                    std::shared_ptr<const SecureCoding> default_value, ParameterFlags flags) = 0;
};

class FxParameterRetrievalAPI_v7 : public virtual ProtocolObject {
public:
  static constexpr Protocol protocol = Protocol::FxParameterRetrievalAPI_v7;

  virtual bool get_bool_value(bool* value, ParameterID id, CMTime time) = 0;
  virtual bool get_int_value(int* value, ParameterID id, CMTime time) = 0;
  virtual bool get_float_value(double* value, ParameterID id, CMTime time) = 0;
  virtual bool get_string_parameter_value(std::string* value, ParameterID id) = 0;
  virtual bool get_parameter_flags(ParameterFlags* flags, ParameterID id) = 0;
  virtual bool get_xy_value(double* x, double* y, ParameterID id, CMTime time) = 0;
  // A new object of the parameter's class, decoded from the host's copy.
  virtual bool get_custom_parameter_value(std::shared_ptr<SecureCoding>* value, ParameterID id, CMTime time) = 0;
};

class FxParameterSettingAPI_v6 : public virtual ProtocolObject {
public:
  static constexpr Protocol protocol = Protocol::FxParameterSettingAPI_v6;

  virtual bool set_bool_value(bool value, ParameterID id, CMTime time) = 0;
  virtual bool set_int_value(int value, ParameterID id, CMTime time) = 0;
  virtual bool set_float_value(double value, ParameterID id, CMTime time) = 0;
  virtual bool set_string_parameter_value(const std::string& value, ParameterID id) = 0;
  // The host keeps a coded copy; the object must be of the parameter's class.
  virtual bool set_custom_parameter_value(std::shared_ptr<const SecureCoding> value, ParameterID id, CMTime time) = 0;
  virtual bool add_flags(ParameterFlags flags, ParameterID id) = 0;
  virtual bool remove_flags(ParameterFlags flags, ParameterID id) = 0;
};

class FxDynamicParameterAPI_v3 : public virtual ProtocolObject {
public:
  static constexpr Protocol protocol = Protocol::FxDynamicParameterAPI_v3;

  // Replaces the entries and the default of a pop-up menu.
  virtual bool set_popup_menu_parameter(ParameterID id, const std::vector<std::string>& entries,
                                        unsigned default_value) = 0;
};

// Brackets parameter changes made from a custom control and tells the time the user is at.
class FxCustomParameterActionAPI_v4 : public virtual ProtocolObject {
public:
  static constexpr Protocol protocol = Protocol::FxCustomParameterActionAPI_v4;

  virtual void start_action(const void* sender) = 0;
  virtual void end_action(const void* sender) = 0;
  virtual CMTime current_time() = 0;
};

}  // namespace morvalen::fxplug::sdk
