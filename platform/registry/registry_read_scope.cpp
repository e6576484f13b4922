/*
 * Keeps, for each thread, a nesting depth and the hive trees its reads have used. The store asks
 * scoped_hive first and hands over a freshly checked tree through keep_scoped_hive; the end of the
 * outermost scope releases them all.
 */
#include "platform/registry/registry_read_scope.h"

#include <utility>
#include <vector>

namespace vx {
namespace {

struct HeldHive {
  std::string data_path;
  std::shared_ptr<const RegistryKeyNode> hive;
};

struct ThreadScopes {
  int depth = 0;
  std::vector<HeldHive> held;  // a few hives at most
};

ThreadScopes& thread_scopes() {
  thread_local ThreadScopes scopes;
  return scopes;
}

}  // namespace

RegistryReadScope::RegistryReadScope() { ++thread_scopes().depth; }

RegistryReadScope::~RegistryReadScope() {
  ThreadScopes& scopes = thread_scopes();
  if (--scopes.depth == 0) scopes.held.clear();
}

std::shared_ptr<const RegistryKeyNode> scoped_hive(const std::string& data_path) {
  ThreadScopes& scopes = thread_scopes();
  if (scopes.depth == 0) return nullptr;
  for (const HeldHive& held : scopes.held)
    if (held.data_path == data_path) return held.hive;
  return nullptr;
}

void keep_scoped_hive(const std::string& data_path, std::shared_ptr<const RegistryKeyNode> hive) {
  ThreadScopes& scopes = thread_scopes();
  if (scopes.depth == 0 || !hive) return;
  // Does not look for an existing entry, so callers ask scoped_hive first.
  scopes.held.push_back({data_path, std::move(hive)});
}

// The depth stays, so the next read fills the scope again.
void drop_scoped_hives() { thread_scopes().held.clear(); }

}  // namespace vx
