// Font installation: loads the fonts a font list file names from the Fonts folder, lists them in
// WIN.INI, and copies the list's font substitutes into WIN.INI.
#include "fonts/fonts.h"

#include <cstring>
#include <string_view>

#include "common/bounded.h"
#include "common/events.h"
#include "platform/platform.h"
#include "winrules/winpath.h"

namespace fonts {
namespace {

using platform::DWORD;

constexpr char kFontsSection[] = "Fonts";
constexpr char kTrueTypesSection[] = "TrueTypes";
constexpr char kSubstitutesSection[] = "FontSubstitutes";
constexpr char kFontResourceExtension[] = ".FOT";

// Calls `handle(key, value)` for each entry of `section`, in file order. 1 when the section is
// missing or empty or every entry was handled; 0 at an empty value, at the first entry `handle`
// fails, or when the key names need more than the list holds: a list the reader had to cut ends
// in a cut name, so it is refused before any entry is handled.
template <typename Handle>
int ForEachEntry(const char* section, const char* font_list_path, Handle handle) {
  char keys[kKeyListSize];
  // A reader that cuts the list need not write its second NUL.
  keys[0] = '\0';
  keys[kKeyListSize - 2] = '\0';
  keys[kKeyListSize - 1] = '\0';
  const DWORD length = platform::GetPrivateProfileString(section, nullptr, "", keys, kKeyListSize,
                                                         font_list_path);
  if (length == 0) return 1;
  // The reader returns the size less two when the names did not fit.
  if (length >= kKeyListSize - 2) {
    events::Emit<events::Kind::kFailSection>(
        section, "the key names need more than the 32,768-byte list holds");
    return 0;
  }
  for (const char* key = keys; *key != '\0'; key += std::strlen(key) + 1) {
    char value[kValueSize];
    value[0] = '\0';
    // The reader cuts a longer value to its first 1,023 characters.
    if (platform::GetPrivateProfileString(section, key, "", value, kValueSize, font_list_path) ==
        0) {
      events::Emit<events::Kind::kEntry>(section, key, "");
      events::Emit<events::Kind::kFail>(nullptr, "the entry's value is empty");
      return 0;
    }
    value[kValueSize - 1] = '\0';
    events::Emit<events::Kind::kEntry>(section, key, value);
    if (handle(key, value) == 0) return 0;
  }
  return 1;
}

// The Fonts folder: the Windows folder, a backslash, "FONTS\". False when it cannot be had.
bool FontsFolder(char* folder) {
  folder[0] = '\0';
  const platform::UINT length = platform::GetWindowsDirectory(folder, kWindowsDirRequest);
  // A failed query (0), or a folder too long for the size given (the size it needs), wrote
  // nothing: no Fonts folder can be named then.
  if (length == 0 || length >= kWindowsDirRequest) return false;
  return AppendBackslash(folder, kNamePartSize) &&
         bounded::Append(folder, kNamePartSize, winrules::winpath::kFontsFolderName);
}

// Splits `key` into its file name's name part and extension (from the last dot), dropping a
// drive and every folder in front; each part is cut to kNamePartSize - 1 characters.
void SplitFontFileName(const char* key, char* name, char* extension) {
  const char* file_name = key;
  if (file_name[0] != '\0' && file_name[1] == ':') file_name += 2;
  for (const char* c = file_name; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') file_name = c + 1;
  }
  const char* dot = std::strrchr(file_name, '.');
  if (dot == nullptr) dot = file_name + std::strlen(file_name);
  bounded::CopyCut(name, kNamePartSize,
                   std::string_view(file_name, static_cast<std::size_t>(dot - file_name)));
  bounded::CopyCut(extension, kNamePartSize, dot);
}

}  // namespace

int Internal007(const char* font_list_path, int substitutes_only) {
  // Without a file name the profile reader would read WIN.INI itself.
  if (font_list_path == nullptr) return 0;
  if (substitutes_only == 0) {
    if (InstallFontSection(font_list_path, 0) == 0) return 0;
    if (InstallFontSection(font_list_path, 1) == 0) return 0;
  }
  return CopyFontSubstitutes(font_list_path);
}

int InstallFontSection(const char* font_list_path, int true_type) {
  const char* section = true_type != 0 ? kTrueTypesSection : kFontsSection;
  return ForEachEntry(section, font_list_path, [true_type](const char* key, const char* value) {
    return InstallFontEntry(key, value, true_type);
  });
}

int InstallFontEntry(const char* key, const char* value, int true_type) {
  if (key == nullptr || value == nullptr) return 0;
  char key_copy[kFontPathSize];
  if (!bounded::Copy(key_copy, sizeof key_copy, key)) {
    events::Emit<events::Kind::kFail>(nullptr, "the key is past 259 characters");
    return 0;
  }
  char name[kNamePartSize];
  char extension[kNamePartSize];
  SplitFontFileName(key_copy, name, extension);

  char fonts_folder[kNamePartSize];
  char font_file_path[kFontPathSize];
  if (!FontsFolder(fonts_folder)) {
    events::Emit<events::Kind::kFail>(nullptr, "the Fonts folder cannot be had");
    return 0;
  }
  if (!bounded::Join(font_file_path, kFontPathSize, {fonts_folder, name, extension})) {
    events::Emit<events::Kind::kFail>(nullptr, "the font file's path is past 259 characters");
    return 0;
  }

  const char* load_path = font_file_path;
  char font_resource_path[kFontPathSize];
  if (true_type != 0) {
    char font_file_name[kNamePartSize];
    if (!bounded::Join(font_resource_path, kFontPathSize,
                       {fonts_folder, name, kFontResourceExtension}) ||
        !bounded::Join(font_file_name, kNamePartSize, {name, extension})) {
      events::Emit<events::Kind::kFail>(nullptr, "the font resource file's path is too long");
      return 0;
    }
    // A font resource file of an earlier run is unloaded and made anew.
    platform::RemoveFontResource(font_resource_path);
    platform::DeleteFile(font_resource_path);
    const platform::BOOL made = platform::CreateScalableFontResource(0, font_resource_path,
                                                                    font_file_name, fonts_folder);
    events::Emit<events::Kind::kFontResource>(font_resource_path, font_file_name, made);
    if (made == 0) {
      events::Emit<events::Kind::kFail>(nullptr, "the font resource file cannot be made");
      return 0;
    }
    load_path = font_resource_path;
  } else {
    platform::RemoveFontResource(font_file_path);
  }

  const int loaded = platform::AddFontResource(load_path);
  events::Emit<events::Kind::kFontLoad>(load_path, loaded);
  if (loaded == 0) {
    events::Emit<events::Kind::kFail>(nullptr,
                                      "the font cannot be loaded (not in the Fonts folder?)");
    return 0;
  }
  // Listed under the entry's value, with the key exactly as read (drive and folder included).
  platform::WriteProfileString(kFontsSection, value, key);
  events::Emit<events::Kind::kFontListed>(kFontsSection, value, key);
  // One broadcast per font. A hung window is passed over rather than waited for without end.
  platform::DWORD_PTR answer = 0;
  platform::SendMessageTimeout(platform::HWND_BROADCAST, platform::WM_FONTCHANGE, 0, 0,
                               platform::SMTO_ABORTIFHUNG, kFontChangeTimeoutMs, &answer);
  return 1;
}

int CopyFontSubstitutes(const char* font_list_path) {
  // No font-change broadcast: substitutes load nothing.
  return ForEachEntry(kSubstitutesSection, font_list_path, [](const char* key, const char* value) {
    platform::WriteProfileString(kSubstitutesSection, key, value);
    events::Emit<events::Kind::kFontListed>(kSubstitutesSection, key, value);
    return 1;
  });
}

bool AppendBackslash(char* path, std::size_t size) {
  // An empty path stays empty: the family's rule would give it a backslash.
  if (path[0] == '\0') return true;
  return bounded::EndWithBackslash(path, size);
}

}  // namespace fonts
