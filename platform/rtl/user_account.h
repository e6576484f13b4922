// The user database entry of a user id (name, home folder, display name),
// read with getpwuid_r. Every look-up of the user database goes through
// here. Stateless; safe on any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vx {

struct UserAccount {
  std::string name;
  std::string home;
  std::string gecos;  // the comment field; its first part is the display name
};

// The entry of `uid`; nullopt when the user database has none.
std::optional<UserAccount> user_account(uid_t uid);

}  // namespace vx
