// The registry's predefined root keys: full names, the short forms people write, and the handle
// values Win32 gives them. Header-only, so the library can use it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "winrules/ascii.h"

namespace winrules {

struct RootKey {
  std::string_view name;        // "HKEY_CURRENT_USER"
  std::string_view short_name;  // "HKCU"; empty where Windows has none
  std::uint32_t handle;         // the predefined handle's value, 0x80000001
};

// In handle order, which is also the order regedit lists them in.
inline constexpr RootKey kRootKeys[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", 0x80000000u},
    {"HKEY_CURRENT_USER", "HKCU", 0x80000001u},
    {"HKEY_LOCAL_MACHINE", "HKLM", 0x80000002u},
    {"HKEY_USERS", "HKU", 0x80000003u},
    {"HKEY_PERFORMANCE_DATA", "", 0x80000004u},
    {"HKEY_CURRENT_CONFIG", "HKCC", 0x80000005u},
    {"HKEY_DYN_DATA", "", 0x80000006u},
};

// The root key whose full name is `name` (ASCII case folded), or null.
constexpr const RootKey* FindRootKey(std::string_view name) {
  for (const RootKey& root : kRootKeys) {
    if (EqualsIgnoringCase(root.name, name)) return &root;
  }
  return nullptr;
}

// The root key whose full or short name is `name`, or null.
constexpr const RootKey* FindRootKeyOrShortName(std::string_view name) {
  for (const RootKey& root : kRootKeys) {
    if (EqualsIgnoringCase(root.name, name) ||
        (!root.short_name.empty() && EqualsIgnoringCase(root.short_name, name))) {
      return &root;
    }
  }
  return nullptr;
}

// HKEY_CLASSES_ROOT is a view of this key: the registry keeps its keys there.
inline constexpr std::string_view kClassesRootParent = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view kClassesRootSubkey = "Software\\Classes";

// A root key's name as the registry keeps its keys: HKEY_CLASSES_ROOT as the key it stands for.
inline std::string KeptRootName(const RootKey& root) {
  if (root.name != "HKEY_CLASSES_ROOT") return std::string(root.name);
  return std::string(kClassesRootParent) + "\\" + std::string(kClassesRootSubkey);
}

// A key path as the registry keeps the key: a short root name (HKLM) spelled out, and
// HKEY_CLASSES_ROOT as the key it stands for. A path without a known root stays as it is.
inline std::string KeptKeyPath(std::string_view path) {
  const std::string_view root = path.substr(0, path.find('\\'));
  const RootKey* found = FindRootKeyOrShortName(root);
  if (found == nullptr) return std::string(path);
  return KeptRootName(*found) + std::string(path.substr(root.size()));
}

}  // namespace winrules
