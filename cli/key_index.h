// Registry snapshots looked up by key path and value name, both without regard to case, as the
// registry matches them: for the commands that compare one snapshot with another.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "winrules/ascii.h"
#include "winrules/keyorder.h"
#include "winrules/regfile.h"

namespace ardentix::cli {

// Key paths in Windows' order (a key's subkeys right after it); equal means the same key.
using PathLess = winrules::KeyPathOrder;

// The keys of a snapshot by path; the pointers are into the snapshot, which must outlive it.
using KeyIndex = std::map<std::string, const winrules::regfile::Key*, PathLess>;

inline KeyIndex Index(const std::vector<winrules::regfile::Key>& keys) {
  KeyIndex index;
  for (const winrules::regfile::Key& key : keys) index.emplace(key.path, &key);
  return index;
}

// The key of a snapshot at `path`, or null.
inline const winrules::regfile::Key* FindKey(const std::vector<winrules::regfile::Key>& keys,
                                             const std::string& path) {
  for (const winrules::regfile::Key& key : keys) {
    if (!key.is_delete && winrules::EqualsIgnoringCase(key.path, path)) return &key;
  }
  return nullptr;
}

// The value of `key` named `name`, or null (also for a null key).
inline const winrules::regfile::Value* FindValue(const winrules::regfile::Key* key,
                                                 const std::string& name) {
  if (key == nullptr) return nullptr;
  for (const winrules::regfile::Value& value : key->values) {
    if (winrules::EqualsIgnoringCase(value.name, name)) return &value;
  }
  return nullptr;
}

}  // namespace ardentix::cli
