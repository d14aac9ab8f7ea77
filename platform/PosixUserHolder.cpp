#include "platform/PosixUserHolder.h"

#include <unistd.h>

#include <exception>

#include "platform/PreferenceFile.h"
#include "platform/UserInfo.h"

namespace morvalen::platform::posix {

using nlohmann::json;

namespace {

constexpr const char* preference_file_name = "preferences.json";

Error exception_error(const std::exception& exception) { return {CommonError::parse_failed, exception.what()}; }

}  // namespace

UserHolder::UserHolder(std::string app_id, const std::string& previous_app_id, bool read_only)
    : app_id_(std::move(app_id)), user_id_(user_login_name()), user_name_(user_full_name()), read_only_(read_only) {
  const std::string support_dir = application_support_dir();
  storage_dir_ = support_dir + "/" + app_id_;
  preference_path_ = storage_dir_ + "/" + preference_file_name;
  if (!previous_app_id.empty()) {
    move_preferences(support_dir + "/" + previous_app_id + "/" + preference_file_name);
  }
}

void UserHolder::move_preferences(const std::string& previous_path) {
  std::lock_guard lock(mutex());
  if (::access(preference_path_.c_str(), R_OK) == 0 || ::access(previous_path.c_str(), R_OK) != 0) return;
  try {
    std::vector<std::uint8_t> bytes;
    {
      auto previous = lock_file(previous_path, false);
      if (!previous) return;
      auto content = read_pref(previous_path, storage_dir_, read_only_);
      if (!content) return;
      bytes = json::to_msgpack(*content);
    }
    auto guard = lock_file(preference_path_, true);
    // A move that cannot be written leaves no new file behind (store removes it): this user
    // starts without preferences, as when the previous file cannot be read.
    if (guard) ignore_error(store(*guard, bytes));
  } catch (const std::exception&) {
    // An unreadable previous file is left as it was, and this user starts without preferences.
  }
}

Error UserHolder::store(const file_guard& guard, const std::vector<std::uint8_t>& bytes) const {
  Error error = write_pref(preference_path_, bytes);
  if (error && guard.created()) ::unlink(preference_path_.c_str());
  return error;
}

expected<json> UserHolder::get_defaults(const std::string& key) const {
  std::lock_guard lock(mutex());
  try {
    auto guard = lock_file(preference_path_, false);
    if (!guard) return unexpected_error(guard.error());
    auto content = read_pref(preference_path_, storage_dir_, read_only_);
    if (!content) return unexpected_error(content.error());
    if (!content->is_object()) return json();
    const auto member = content->find(key);
    return member == content->end() ? json() : *member;
  } catch (const std::exception& exception) {
    return unexpected_error(exception_error(exception));
  }
}

Error UserHolder::set_defaults(const json& value, const std::string& key) {
  std::lock_guard lock(mutex());
  try {
    // The folder must exist before the lock can create the file it locks.
    if (!read_only_) {
      if (Error error = ensure_folder(storage_dir_, false)) return error;
    }
    auto guard = lock_file(preference_path_, !read_only_);
    if (!guard) return guard.error();
    auto content = read_pref(preference_path_, storage_dir_, read_only_);
    if (!content) return content.error();
    (*content)[key] = value;  // null becomes an object; any other kind throws a type error
    const std::vector<std::uint8_t> bytes = json::to_msgpack(*content);
    if (!read_only_) return store(*guard, bytes);
    return {};
  } catch (const std::exception& exception) {
    return exception_error(exception);
  }
}

Error UserHolder::reload() {
  std::lock_guard lock(mutex());
  auto guard = lock_file(preference_path_, false);
  if (!guard) return guard.error();
  auto content = read_pref(preference_path_, storage_dir_, read_only_);
  if (!content) return content.error();
  return {};
}

}  // namespace morvalen::platform::posix
