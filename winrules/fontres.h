// The font resource file (.FOT) that CreateScalableFontResource writes for a TrueType font: a
// 16-bit Windows module holding no code, only two resources. Its FONTDIR resource describes the
// face, and bit 0x80 of the directory entry's type marks a hidden (private) font, one that only
// the process that adds it can use and that no enumeration lists; its other resource holds the
// font file's name as the call was given it. Written and read as Windows lays it out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace winrules::fontres {

struct FontResource {
  std::string font_file;  // as given to CreateScalableFontResource: a bare name or a path
  bool hidden = false;
};

// The bytes of the resource file for `font_file`. The face's metrics are left zero: nothing
// but the font file's name and the hidden mark is read back from it.
std::string Format(std::string_view font_file, bool hidden);

// The font file and hidden mark of a resource file's bytes, or nullopt when they are no such
// file (no DOS and NE headers, no FONTDIR or font file resource, a resource outside the bytes).
std::optional<FontResource> Parse(std::string_view bytes);

}  // namespace winrules::fontres
