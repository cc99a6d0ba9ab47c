// The reasons both programs give for the results of the setup services, from what each can see on
// its system; compiled into both.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ardentix::cli {

// Internal010's only result, which is no failure.
inline constexpr char kInternal010Reason[] =
    "Internal010 does nothing and always returns 0, which is no failure";

// Why Internal012 returned `result` when recording `path` in `folder` (`folder_exists`: whether
// the folder was there).
std::string RecordPathReason(const std::string& folder, const std::string& path, int result,
                             bool folder_exists);

// What Internal015 read, and why it gave the folder it did: `windows` is the Windows folder,
// `exists` whether a directory entry of a path is there, `read_key` a key of a record's
// [Application] section (empty when missing or empty).
std::string ProgramFolderReason(
    std::string windows, const std::function<bool(const std::string&)>& exists,
    const std::function<std::string(const std::string& record, const char* key)>& read_key);

// One entry of a font list, with the line it stands on, as Internal007 reads it.
struct FontListEntry {
  std::string section;  // Fonts, TrueTypes or FontSubstitutes
  std::string key;
  std::string value;    // as the export reads it: unquoted, cut to 1,023 characters
  int line;
};

// The entries of a font list in the order Internal007 handles them: [Fonts], [TrueTypes] (unless
// only the substitutes are asked for), then [FontSubstitutes].
std::vector<FontListEntry> FontListEntries(const std::string& bytes, bool substitutes_only);

// "line N [Section] key=value"
std::string EntryText(const FontListEntry& entry);

// The file a [Fonts] or [TrueTypes] key names in the Fonts folder (which ends in a backslash):
// the key's drive and folder are dropped.
std::string FontFileOf(const std::string& fonts_folder, const std::string& key);

// The entry Internal007 stops at, read from the list's entries as they were before the run:
// `font_fault` says why an entry's font file cannot be loaded (empty when it can).
struct FontsStop {
  FontListEntry entry;
  std::string fault;
};
std::optional<FontsStop> FindFontsStop(
    const std::vector<FontListEntry>& entries,
    const std::function<std::string(const FontListEntry&)>& font_fault);

// Why Internal007 returned `result`. A stop explains only a failed run: a run that returned 1
// handled every entry, whatever the reading before it expected.
std::string FontsReason(int result, const std::string& list, bool list_exists,
                        const std::vector<FontListEntry>& entries, bool substitutes_only,
                        const std::optional<FontsStop>& stop);

// Entries whose text is UTF-8: Internal007 writes their bytes into WIN.INI unchanged.
std::vector<std::string> FontListWarnings(const std::vector<FontListEntry>& entries);

// The entries of WIN.INI's font sections: section -> key -> value.
using IniEntries = std::map<std::string, std::map<std::string, std::string>>;
inline constexpr const char* kWinIniSections[] = {"Fonts", "FontSubstitutes"};

// The changes to WIN.INI's font sections, in the order of `entries` (the order the export made
// them), then any others; "no WIN.INI font entries changed" when none.
std::string DescribeWinIniChanges(const IniEntries& before, const IniEntries& after,
                                  const std::vector<FontListEntry>& entries);

}  // namespace ardentix::cli
