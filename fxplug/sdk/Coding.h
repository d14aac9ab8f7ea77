#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace morvalen::fxplug::sdk {

// The keyed form of an object as it crosses from the plug-in to the host and back: named
// integers. Decoding a key that was never encoded gives 0.
class KeyedCoder {
public:
  void encode_int32(std::string key, std::int32_t value) { values_.insert_or_assign(std::move(key), value); }
  std::int32_t decode_int32(std::string_view key) const;
  bool contains_value(std::string_view key) const { return values_.find(key) != values_.end(); }

  friend bool operator==(const KeyedCoder&, const KeyedCoder&) = default;

private:
  std::map<std::string, std::int32_t, std::less<>> values_;
};

class SecureCoding;

// The class of a coded object: its name and how an instance is made from its coded form. The
// host decodes a value only with the class that the parameter was declared with.
struct CodingClass {
  std::string_view name;
  bool supports_secure_coding = false;
  std::shared_ptr<SecureCoding> (*init_with_coder)(const KeyedCoder& coder) = nullptr;
};

// An object that can cross to the host: it codes itself by key, copies itself and compares
// itself with another object.
class SecureCoding {
public:
  virtual ~SecureCoding() = default;

  virtual const CodingClass& object_class() const = 0;
  virtual void encode_with_coder(KeyedCoder& coder) const = 0;
  virtual std::shared_ptr<SecureCoding> copy() const = 0;
  virtual bool is_equal(const SecureCoding& other) const = 0;
};

}  // namespace morvalen::fxplug::sdk
