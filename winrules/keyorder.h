// The one order of registry key paths: component by component, each name compared as the
// registry enumerates names (ASCII case folded). A key's subkeys follow it at once, before a
// sibling whose name merely begins with its name: "Vendor", "Vendor\App", "Vendor 2".
// Header-only, so the library can use it too.
#pragma once

#include <string_view>

#include "winrules/ascii.h"

namespace winrules {

constexpr bool KeyPathLess(std::string_view a, std::string_view b) {
  for (;;) {
    const std::size_t a_end = a.find('\\');
    const std::size_t b_end = b.find('\\');
    const std::string_view a_name = a.substr(0, a_end);
    const std::string_view b_name = b.substr(0, b_end);
    if (LessIgnoringCase(a_name, b_name)) return true;
    if (LessIgnoringCase(b_name, a_name)) return false;
    // The same name: the path that ends here comes first.
    if (b_end == std::string_view::npos) return false;
    if (a_end == std::string_view::npos) return true;
    a.remove_prefix(a_end + 1);
    b.remove_prefix(b_end + 1);
  }
}

// KeyPathLess for ordered containers; equal under it means the same key.
struct KeyPathOrder {
  using is_transparent = void;
  constexpr bool operator()(std::string_view a, std::string_view b) const {
    return KeyPathLess(a, b);
  }
};

}  // namespace winrules
