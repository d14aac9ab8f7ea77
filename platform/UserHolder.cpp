/*
 * Forwards each UserHolder call to a shared impl object based on the posix implementation and
 * keeps the permission mask itself. The impl learns at construction whether the preferences are
 * read-only, and set_defaults also checks the mask before forwarding.
 */
#include "platform/UserHolder.h"

#include "platform/PosixUserHolder.h"

namespace morvalen::platform {

namespace impl {

// The implementation behind UserHolder on this system.
class UserHolder : public posix::UserHolder {
public:
  using posix::UserHolder::UserHolder;
};

}  // namespace impl

// Only the preferences bit reaches the impl. The database bits are read by subclasses such as User
// through get_permission_mask.
UserHolder::UserHolder(const std::string& app_id, const std::string& previous_app_id, PermissionMask mask)
    : mask_(mask),
      impl_(std::make_shared<impl::UserHolder>(app_id, previous_app_id, (mask & read_only_preferences) != 0)) {}

UserHolder::~UserHolder() = default;

const std::string& UserHolder::get_app_id() const { return impl_->get_app_id(); }
const std::string& UserHolder::get_id() const { return impl_->get_id(); }
const std::string& UserHolder::get_name() const { return impl_->get_name(); }
const std::string& UserHolder::get_storage_dir() const { return impl_->get_storage_dir(); }
const std::string& UserHolder::get_preference_path() const { return impl_->get_preference_path(); }

expected<nlohmann::json> UserHolder::get_defaults(const std::string& key) const { return impl_->get_defaults(key); }

Error UserHolder::set_defaults(const nlohmann::json& value, const std::string& key) {
  // Refused here, so the impl is never asked to write a read-only store.
  if ((mask_ & read_only_preferences) != 0) return {CommonError::parse_failed, "Preference db is read only"};
  return impl_->set_defaults(value, key);
}

Error UserHolder::reload() { return impl_->reload(); }

}  // namespace morvalen::platform
