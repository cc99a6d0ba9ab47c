// The reasons both programs give for the results of the setup services.
#include "cli/reasons.h"

#include <algorithm>

#include "cli/report.h"
#include "fonts/fonts.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/profile.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

namespace {
constexpr std::size_t kLongestPath = 259;  // a 260-byte path with its NUL
// The order the font list's sections are handled in; only [FontSubstitutes] is treated as
// substitutes.
constexpr const char* kFontSections[] = {"Fonts", "TrueTypes", "FontSubstitutes"};
}  // namespace

// Success first; otherwise a too-long record path, then a missing folder, else a generic write
// failure. "\Folvan32.uni" adds 13 characters, so a 246-character folder gives 259 and may be
// written, while 247 gives 260 and is refused.
std::string RecordPathReason(const std::string& folder, const std::string& path, int result,
                             bool folder_exists) {
  const std::string record = folder + "\\Folvan32.uni";
  if (result == 1) return "[Setup] Path=" + path + " written to " + record;
  if (record.size() > kLongestPath) {
    return record + " is longer than " + std::to_string(kLongestPath) +
           " characters: nothing written";
  }
  if (!folder_exists) {
    return "the folder " + folder + " does not exist, and Internal012 makes no folder";
  }
  return record + " cannot be written";
}

// The entries of a font list in the order Internal007 handles them: [Fonts], [TrueTypes] (unless
// only the substitutes are asked for), then [FontSubstitutes].
std::vector<FontListEntry> FontListEntries(const std::string& bytes, bool substitutes_only) {
  namespace profile = winrules::profile;
  const profile::Document document = profile::Parse(bytes);
  std::vector<FontListEntry> entries;
  for (const char* name : kFontSections) {
    // With substitutes_only, [Fonts] and [TrueTypes] are skipped whole.
    if (substitutes_only && std::string_view(name) != "FontSubstitutes") continue;
    const profile::Section* section = profile::FindSection(document, name);
    if (section == nullptr) continue;
    // A key given twice is listed twice, and read both times with its first value.
    for (const profile::Entry& listed : section->entries) {
      const profile::Entry* first = profile::FindKey(*section, listed.key);
      // Lines without '=' are no entries and are left out.
      if (!listed.has_equals || first == nullptr) continue;
      const profile::Entry& entry = *first;
      std::string value(profile::Unquote(entry.value));
      // Values are cut to kValueSize - 1 bytes, the most the export's buffer holds with its NUL.
      if (value.size() >= fonts::kValueSize) value.resize(fonts::kValueSize - 1);
      entries.push_back({name, entry.key, value, entry.line});
    }
  }
  return entries;
}

std::string EntryText(const FontListEntry& entry) {
  return "line " + std::to_string(entry.line) + " [" + entry.section + "] " +
         DisplayBytes(entry.key + "=" + entry.value);
}

// The file a [Fonts] or [TrueTypes] key names in the Fonts folder (its drive and folder dropped).
std::string FontFileOf(const std::string& fonts_folder, const std::string& key) {
  // For "C:\WINDOWS\FONTS\ARIAL.TTF", "C:" is dropped, then everything up to the last slash,
  // leaving ARIAL.TTF; fonts_folder must already end in a separator, since the name is appended
  // directly.
  std::string name = key.size() >= 2 && key[1] == ':' ? key.substr(2) : key;
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return fonts_folder + name;
}

std::optional<FontsStop> FindFontsStop(
    const std::vector<FontListEntry>& entries,
    const std::function<std::string(const FontListEntry&)>& font_fault) {
  for (const FontListEntry& entry : entries) {
    // The first faulting entry wins; an empty value faults in any section, while substitutes are
    // never passed to font_fault.
    std::string fault = entry.value.empty() ? "its value is empty"
                        : entry.section == "FontSubstitutes" ? ""
                                                             : font_fault(entry);
    if (!fault.empty()) return FontsStop{entry, std::move(fault)};
  }
  return std::nullopt;
}

std::string FontsReason(int result, const std::string& list, bool list_exists,
                        const std::vector<FontListEntry>& entries, bool substitutes_only,
                        const std::optional<FontsStop>& stop) {
  // A missing list is reported before the result is looked at.
  if (!list_exists) {
    return "the font list " + list +
           " does not exist: every section reads as missing, so nothing was done";
  }
  if (result != 1 && stop) {
    return "stopped at " + EntryText(stop->entry) + ": " + stop->fault +
           "; the entries before it stay done, the rest were not handled";
  }
  // Failure without a located stop: the fault lies in something font_fault did not foresee.
  if (result != 1) return "an entry could not be installed (see the fonts loaded)";
  if (entries.empty()) {
    return std::string("the font list has no ") +
           (substitutes_only ? "[FontSubstitutes] entries" :
                               "[Fonts], [TrueTypes] or [FontSubstitutes] entries") +
           ": nothing to do";
  }
  std::size_t fonts = 0;
  // Each non-substitute entry adds 1; with 3 fonts and 1 substitute the text reads "3 fonts, 1
  // substitute".
  for (const FontListEntry& entry : entries) fonts += entry.section != "FontSubstitutes";
  return "every entry was handled: " + std::to_string(fonts) + " font" + (fonts == 1 ? "" : "s") +
         ", " + std::to_string(entries.size() - fonts) + " substitute" +
         (entries.size() - fonts == 1 ? "" : "s") +
         (substitutes_only ? " (--substitutes-only: fonts left alone)" : "");
}

// Entries whose text is UTF-8: Internal007 writes their bytes into WIN.INI unchanged.
std::vector<std::string> FontListWarnings(const std::vector<FontListEntry>& entries) {
  std::vector<std::string> warnings;
  for (const FontListEntry& entry : entries) {
    const std::string text = entry.key + entry.value;
    // Only texts with a byte of 0x80 or more are checked, as pure ASCII reads the same in UTF-8
    // and in either code page.
    const bool non_ascii = std::any_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (non_ascii && winrules::codepage::LooksLikeUtf8(text)) {
      warnings.push_back("line " + std::to_string(entry.line) + " [" + entry.section + "] " +
                         entry.key + "=" + entry.value +
                         " is UTF-8 text: its bytes go into WIN.INI unchanged, where Windows "
                         "reads them in its ANSI code page as " +
                         DisplayBytes(entry.key + "=" + entry.value) +
                         " (save the list in code page 1251 or 1252)");
    }
  }
  return warnings;
}

// The changes to WIN.INI's font sections, in the order of `entries` (the order the export made
// them), then any others.
std::string DescribeWinIniChanges(const IniEntries& before, const IniEntries& after,
                                  const std::vector<FontListEntry>& entries) {
  // Each change keeps the index of the list entry that made it, for sorting.
  struct Change {
    std::size_t order;
    std::string text;
  };
  std::vector<Change> changes;
  // Substitutes are matched by their key, fonts by their value, since that is what names the
  // WIN.INI entry; case is ignored, and an unmatched change gets entries.size(), after all matched
  // ones.
  const auto order_of = [&entries](const std::string& section, const std::string& key) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool substitute = entries[i].section == "FontSubstitutes";
      const std::string& written = substitute ? entries[i].key : entries[i].value;
      if ((section == "FontSubstitutes") == substitute &&
          winrules::EqualsIgnoringCase(written, key)) {
        return i;
      }
    }
    return entries.size();
  };
  for (const char* section : kWinIniSections) {
    const auto old_section = before.find(section);
    const auto new_section = after.find(section);
    // An absent section compares as empty, so every entry of the other side shows as added or
    // removed.
    const std::map<std::string, std::string> none;
    const auto& old_entries = old_section == before.end() ? none : old_section->second;
    const auto& new_entries = new_section == after.end() ? none : new_section->second;
    const std::string head = std::string("WIN.INI [") + section + "] ";
    for (const auto& [key, value] : new_entries) {
      const auto old = old_entries.find(key);
      if (old == old_entries.end()) {
        changes.push_back(
            {order_of(section, key), head + "+ " + DisplayBytes(key + "=" + value) + "\n"});
      } else if (old->second != value) {
        changes.push_back({order_of(section, key),
                           head + "~ " + DisplayBytes(key + "=" + value) + " (was " +
                               DisplayBytes(old->second) + ")\n"});
      }
    }
    for (const auto& [key, value] : old_entries) {
      if (new_entries.count(key) == 0) {
        changes.push_back({order_of(section, key), head + "- " + DisplayBytes(key) + "\n"});
      }
    }
  }
  // Stable, so changes with equal order keep their section-then-key order.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.order < b.order; });
  std::string text;
  for (const Change& change : changes) text += change.text;
  return text.empty() ? "no WIN.INI font entries changed\n" : text;
}

// Looks for folvan.ini, then folvanhr.ini, in the Windows folder and reads the first that exists;
// a path over 259 characters counts as missing. In it, English-Russian is tried before
// Russian-English, and the first nonempty value names the folder.
std::string ProgramFolderReason(
    std::string windows, const std::function<bool(const std::string&)>& exists,
    const std::function<std::string(const std::string& record, const char* key)>& read_key) {
  // The names are appended directly, so the folder needs its trailing backslash.
  windows = winrules::winpath::WithBackslash(windows);
  std::string looked;
  std::string record;
  for (const char* name : {"folvan.ini", "folvanhr.ini"}) {
    const std::string path = windows + name;
    if (path.size() > kLongestPath) {
      looked += path + " is longer than " + std::to_string(kLongestPath) +
                " characters, so it counts as missing; ";
    } else if (exists(path)) {
      record = path;
      break;
    } else {
      looked += "no " + path + "; ";
    }
  }
  if (record.empty()) return looked + "so the default C:\\";
  std::string read;
  for (const char* key : {"English-Russian", "Russian-English"}) {
    const std::string value = read_key(record, key);
    if (!value.empty()) {
      // A value with a backslash gives its folder up to the last backslash; one without is given
      // whole.
      const std::string folder = value.find('\\') == std::string::npos
                                     ? " (no backslash in it, so it is given whole)"
                                     : " (its folder: up to the last backslash)";
      return looked + "read " + record + " [Application]: " + read + key + "=" + value + folder;
    }
    read += std::string(key) + " is empty or missing; ";
  }
  return looked + "read " + record + " [Application]: neither English-Russian nor " +
         "Russian-English holds a path, so the default C:\\ (folvanhr.ini is read only when " +
         "folvan.ini does not exist)";
}

}  // namespace ardentix::cli
