// Reads that answer one question together (does the key exist, has it the
// value, of which type is it, what does it hold) check the registry store
// once: while a RegistryReadScope lives on a thread, that thread's reads of
// a hive answer from the hive as the scope's first read of it found it. A
// write of the thread drops what the scope holds, so the scope's later
// reads see it. Scopes nest; reads outside any scope check the store each
// time, as before.
#pragma once

#include <memory>
#include <string>

namespace vx {

struct RegistryKeyNode;

class RegistryReadScope {
 public:
  RegistryReadScope();
  ~RegistryReadScope();
  RegistryReadScope(const RegistryReadScope&) = delete;
  RegistryReadScope& operator=(const RegistryReadScope&) = delete;
};

// For the store: the hive file `data_path` as this thread's scope holds it
// (null outside a scope or before its first read of that hive), keeping a
// hive for the scope, and dropping everything held (on a write).
std::shared_ptr<const RegistryKeyNode> scoped_hive(const std::string& data_path);
void keep_scoped_hive(const std::string& data_path, std::shared_ptr<const RegistryKeyNode> hive);
void drop_scoped_hives();

}  // namespace vx
