/*
 * Copies a user's entry into strings of its own, because the record's pointers lead into a buffer
 * that ends with the call; null fields become empty.
 */
#include "platform/rtl/user_account.h"

#include <pwd.h>

#include <vector>

namespace vx {

std::optional<UserAccount> user_account(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd record{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return UserAccount{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : "",
                     found->pw_gecos ? found->pw_gecos : ""};
}

}  // namespace vx
