// Font installation: registers the fonts of a font list file and copies its substitutes into
// WIN.INI.
#pragma once

#include <cstddef>

namespace fonts {

constexpr std::size_t kKeyListSize = 32768;    // the key names of one section
constexpr std::size_t kValueSize = 1024;       // one value: at most 1,023 characters
constexpr std::size_t kFontPathSize = 260;     // the key copy and the built paths
constexpr std::size_t kNamePartSize = 256;     // the Fonts folder, the name, the extension
constexpr unsigned kWindowsDirRequest = 255;   // the size passed for the Windows folder
constexpr unsigned kFontChangeTimeoutMs = 5000;  // the broadcast's wait for each window

// Flag 0: the "Fonts" and "TrueTypes" sections, then the substitutes; non-zero: substitutes only.
// 1 when everything listed was done; 0 stops at the first failure and undoes nothing.
int Internal007(const char* font_list_path, int substitutes_only);
// Installs every entry of "Fonts" (`true_type` 0) or "TrueTypes" (non-zero), in file order; a
// missing or empty section is done (1). An empty value, a font that cannot be loaded, or a key
// list past kKeyListSize fails (0).
int InstallFontSection(const char* font_list_path, int true_type);
// Loads the font file named by `key` from the Fonts folder (a TrueType one through a ".FOT" made
// next to it), lists it in WIN.INI's "Fonts" under `value`, and broadcasts WM_FONTCHANGE. 0 when
// the font cannot be loaded, or when the key or a path built from it does not fit its buffer.
int InstallFontEntry(const char* key, const char* value, int true_type);
// Copies the "FontSubstitutes" section into WIN.INI's; 0 at an empty value.
int CopyFontSubstitutes(const char* font_list_path);
// Appends a backslash to a non-empty path that does not end in one; false when `size` bytes
// cannot hold it (the path is then unchanged).
bool AppendBackslash(char* path, std::size_t size);

}  // namespace fonts
