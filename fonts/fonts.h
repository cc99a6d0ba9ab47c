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
int Internal007(const char* font_list_path, int substitutes_only);
int InstallFontSection(const char* font_list_path, int true_type);
int InstallFontEntry(const char* key, const char* value, int true_type);
int CopyFontSubstitutes(const char* font_list_path);
void AppendBackslash(char* path);

}  // namespace fonts
