// A registry key of this system as the command names it ("HKEY_CURRENT_USER\Software\..."):
// the predefined handle it lies below and its subkey. For ardentix.exe only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace ardentix::cli {

// HKEY_CLASSES_ROOT is read where the Linux command's machine keeps it, below
// HKEY_LOCAL_MACHINE\Software\Classes.
struct KeyName {
  HKEY root;
  std::string root_name;
  std::string subkey;  // without a leading or trailing backslash
};

// The key below a root named by its name or short name; nullopt for an unknown root or a root
// key itself.
std::optional<KeyName> KeyNamed(const std::string& root_name, std::string subkey);
// The same for a whole path ("HKLM\Software\X").
std::optional<KeyName> KeyNamed(const std::string& path);

}  // namespace ardentix::cli
