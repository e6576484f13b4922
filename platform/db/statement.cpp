// Statements: see statement.h.
#include "platform/db/statement.h"

namespace vx {

// Tries the position in hint first and scans the list only when the name there differs, so a wrong
// hint costs time but not the right answer. The match is exact, and bind stores names in upper
// case without the colon, so name must come in that form.
const Variant* find_parameter(std::span<const NamedValue> params, std::string_view name, size_t hint) {
  if (hint < params.size() && params[hint].name == name) return &params[hint].value;
  for (const NamedValue& p : params)
    if (p.name == name) return &p.value;
  return nullptr;
}

// Drops one leading colon and folds ASCII letters, so ":id" and "Id" both reach the entry "ID".
Statement& Statement::bind(std::string_view name, Variant value) {
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  std::string upper(name);
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  // The hash is compared first to spare string compares; the name still decides, since two names
  // can share a hash.
  for (NamedValue& p : params_)
    if (p.name_hash == hash && p.name == upper) {
      p.value = std::move(value);
      return *this;
    }
  if (params_.empty()) params_.reserve(8);
  params_.push_back({std::move(upper), hash, std::move(value)});
  return *this;
}

ResultSet Statement::query() {
  ResultSet rows;
  connection_->notify_observer(sql_, params_);
  connection_->backend().run(sql_, params_, &rows);
  return rows;
}

int64_t Statement::execute() {
  connection_->notify_observer(sql_, params_);
  return connection_->backend().run(sql_, params_, nullptr);
}

}  // namespace vx
