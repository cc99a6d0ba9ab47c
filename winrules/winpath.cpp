// Windows path rules as pure functions: drives, separators, case, 8.3 names.
#include "winrules/winpath.h"

#include <algorithm>
#include <cstring>

namespace winrules::winpath {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters that may not stand in an 8.3 name (besides control characters and the blank).
bool IsShortNameExcluded(char c) {
  // The first test also catches NUL before strchr, which would otherwise match the string's
  // terminator; '.' is excluded too, so a dot can never sit inside a base or extension.
  return static_cast<unsigned char>(c) <= ' ' || std::strchr("\"*+,/:;<=>?[\\]|.", c) != nullptr;
}

void AddComponents(std::string_view text, std::vector<std::string>* components, bool* ok) {
  std::size_t start = 0;
  // The `<=` lets the text after the last separator be visited; when the text ends in a separator
  // that part is empty and skipped.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::string_view part = text.substr(start, end - start);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      // ".." at the root pops nothing, so "C:\..\a" gives {"a"}.
      if (!components->empty()) components->pop_back();
    } else if (part.find(':') != std::string_view::npos || IsDeviceName(part)) {
      *ok = false;
      return;
    } else {
      components->emplace_back(part);
    }
    start = end + 1;
  }
}

}  // namespace

bool IsDeviceName(std::string_view component) {
  // Only the part before the first dot counts, so "nul.txt" and "com1.log" are devices as well.
  const std::string_view base = component.substr(0, component.find('.'));
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (EqualsIgnoringCase(base, device)) return true;
  }
  if (base.size() == 4 && (EqualsIgnoringCase(base.substr(0, 3), "COM") ||
                           EqualsIgnoringCase(base.substr(0, 3), "LPT"))) {
    // COM0 and LPT0 are not devices.
    return base[3] >= '1' && base[3] <= '9';
  }
  return false;
}

std::optional<Path> Parse(std::string_view path, std::string_view base) {
  if (path.empty()) return std::nullopt;
  // A leading pair of separators in either spelling is a UNC path and is rejected.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return std::nullopt;
  Path result;
  bool ok = true;
  std::string_view rest = path;
  // A drive letter is taken as given and `base` is ignored, so "C:name" gives C:\name because the
  // components start empty.
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    result.drive = AsciiUpper(path[0]);
    rest = path.substr(2);
    // "C:name" is relative to the drive's current folder; the machine keeps the root there.
  } else if (IsSeparator(path[0])) {
    // `base` is parsed against "C:\", so a relative `base` resolves from there, and an unusable
    // `base` fails the whole parse.
    const std::optional<Path> base_path = Parse(base, "C:\\");
    if (!base_path) return std::nullopt;
    result.drive = base_path->drive;
  } else {
    const std::optional<Path> base_path = Parse(base, "C:\\");
    if (!base_path) return std::nullopt;
    result = *base_path;
  }
  AddComponents(rest, &result.components, &ok);
  if (!ok) return std::nullopt;
  // A bare root such as "C:\" gets false here, since Format writes its backslash anyway.
  result.trailing_backslash = IsSeparator(path.back()) && !result.components.empty();
  return result;
}

std::string Format(const Path& path) {
  std::string text(1, path.drive);
  text += ":\\";
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    if (i > 0) text += '\\';
    text += path.components[i];
  }
  if (path.trailing_backslash && !path.components.empty()) text += '\\';
  return text;
}

bool IsShortName(std::string_view name) {
  if (name == "." || name == "..") return true;
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  // A name that ends in a dot, such as "ABC.", is rejected.
  if (dot != std::string_view::npos && extension.empty()) return false;
  auto legal = [](std::string_view part) {
    return std::none_of(part.begin(), part.end(), IsShortNameExcluded);
  };
  return legal(base) && legal(extension);
}

std::string ShortName(std::string_view long_name, int ordinal) {
  const std::size_t dot = long_name.rfind('.');
  // `dot > 0` makes a name like ".profile" all base, with no extension.
  const bool has_extension = dot != std::string_view::npos && dot > 0;
  const std::string_view base = has_extension ? long_name.substr(0, dot) : long_name;
  const std::string_view extension =
      has_extension ? long_name.substr(dot + 1) : std::string_view();
  // Blanks and dots are dropped; the other characters 8.3 names exclude become underscores.
  auto legal_upper = [](std::string_view part, std::size_t limit) {
    std::string out;
    for (char c : part) {
      // Dropped blanks and dots don't count toward the limit.
      if (out.size() == limit) break;
      if (c == ' ' || c == '.') continue;
      out += IsShortNameExcluded(c) ? '_' : AsciiUpper(c);
    }
    return out;
  };
  const std::string tail = "~" + std::to_string(ordinal);
  // The tail takes room from the 8 base characters: with ordinal 10 the tail is "~10", so only 5
  // base characters are kept.
  std::string name = legal_upper(base, 8 - tail.size()) + tail;
  const std::string short_extension = legal_upper(extension, 3);
  // Without an extension no dot is added, so "Read Me" with ordinal 1 gives "README~1".
  if (!short_extension.empty()) name += "." + short_extension;
  return name;
}

}  // namespace winrules::winpath
