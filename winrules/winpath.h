// Windows path rules as pure functions: drives, separators, case, 8.3 names.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "winrules/ascii.h"

namespace winrules::winpath {

// An absolute Windows path taken apart: "C:\a\b\" is drive 'C', {"a", "b"}, trailing backslash.
struct Path {
  char drive = 'C';
  std::vector<std::string> components;
  bool trailing_backslash = false;
};

// Parses `path`; a path without a drive is taken relative to `base` (an absolute path).
// "." is dropped and ".." goes up, never above the drive's root. Both separators are accepted.
// Returns nullopt for UNC paths, device names (CON, NUL, COM1, ...), ':' inside a component and
// the empty path.
std::optional<Path> Parse(std::string_view path, std::string_view base);

// The path back as text, "C:\a\b" (with the trailing backslash when it had one).
std::string Format(const Path& path);

bool IsDeviceName(std::string_view component);

// What comes before the last backslash of a path or key path ("C:\a\b.txt" gives "C:\a",
// "HKEY_CURRENT_USER\Software" gives "HKEY_CURRENT_USER"); empty when it holds none.
constexpr std::string_view Parent(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}

// What comes after the last backslash ("C:\a\b.txt" gives "b.txt"); the whole text without one.
constexpr std::string_view FileName(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// `path` ending in a backslash: one is added unless it ends in one already (the empty path
// becomes "\").
inline std::string WithBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

// The Fonts folder's name in the Windows folder, with its backslash.
inline constexpr char kFontsFolderName[] = "FONTS\\";

// The Fonts folder of the Windows folder `windows`, ending in a backslash: "C:\WINDOWS\FONTS\".
inline std::string FontsFolder(std::string windows) {
  return WithBackslash(std::move(windows)) + kFontsFolderName;
}

// True when `name` already is a valid 8.3 name (a base of 1 to 8 characters, an optional
// extension of 1 to 3, no blanks, no second dot, none of the characters 8.3 names exclude).
bool IsShortName(std::string_view name);

// The 8.3 alias Windows makes for a long name: up to six legal characters of the base in upper
// case, "~" and `ordinal`, then up to three of the extension ("Program Files", 1 -> "PROGRA~1").
std::string ShortName(std::string_view long_name, int ordinal);

}  // namespace winrules::winpath
