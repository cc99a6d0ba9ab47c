// Profile (INI) file rules of the emulated machine: parsing, value and list reads, and edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace winrules::profile {

// What a line of a profile file is. Blank and comment lines (first non-blank byte ';') are never
// read; a header opens a section; an entry has an '='; a bare line has text but no '='.
enum class LineKind { kBlank, kComment, kHeader, kEntry, kBare };

// One line of a file as the reader classifies it. The views point into the file's bytes.
struct Line {
  int number = 0;               // 1-based; CRLF, LF and CR each end one line
  std::size_t offset = 0;       // where the line starts in the file
  std::size_t column = 0;       // 1-based byte column of its first non-blank byte; 0 when blank
  std::size_t text_end = 0;     // where its line break starts
  std::size_t end = 0;          // past its line break
  LineKind kind = LineKind::kBlank;
  std::string_view text;        // the line cut at its first NUL, blanks trimmed
  std::string_view name;        // header: the section name; entry: the key; bare: the whole text
  std::string_view value;       // entry only: the text after the first '=', trimmed, quotes kept
  bool closed = false;          // header only: a ']' ends the name (else it runs to the line's end)
};

// Every line of `file_bytes` in order, classified as Parse() reads it. A section name ends at the
// first ']' after the '['; what follows that ']' is ignored. A NUL byte ends a line's text (the
// rest up to the line break is ignored). No byte-order mark is recognised.
std::vector<Line> Lines(std::string_view file_bytes);

// One non-comment line of a section. `key` and `value` are trimmed of blanks (spaces and tabs);
// the value keeps its quotes. A line without '=' has has_equals false, the whole trimmed line as
// key and an empty value: it is kept (a section dump shows it) but is never a key.
struct Entry {
  std::string key;
  std::string value;
  bool has_equals;
  int line = 0;  // the line it stands on (1-based)
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
  // ASCII-lower-cased key -> index of its first entry with '='. Filled by Parse() or Index();
  // when empty, lookups scan `entries` instead.
  std::unordered_map<std::string, std::size_t> key_index;
  int line = 0;  // the line of its header (1-based)
};

// Sections in file order, duplicates kept; entries before the first header are dropped.
struct Document {
  std::vector<Section> sections;
  // ASCII-lower-cased name -> index of the first section of that name; same rules as key_index.
  std::unordered_map<std::string, std::size_t> section_index;
};

// Splits file bytes into sections and entries in one pass (the lines as Lines() classifies them)
// and builds the lookup indexes.
Document Parse(std::string_view file_bytes);

// Rebuilds the lookup indexes; needed only after a Document was edited by hand.
void Index(Document& doc);

// First section whose name equals `name` (blanks around it trimmed, ASCII case folded), or null.
const Section* FindSection(const Document& doc, std::string_view name);

// First entry with '=' whose key equals `key` (blanks trimmed, ASCII case folded), or null.
// A key starting with ';' names a comment and is never found.
const Entry* FindKey(const Section& section, std::string_view key);

// A stored value as a read returns it: one pair of matching outer quotes (' or ") removed.
std::string_view Unquote(std::string_view value);

// GetPrivateProfileStringA over a parsed file. doc == nullptr means the file is missing.
// section == nullptr: section list; key == nullptr: key list of the section; otherwise one value.
// def may be nullptr. Writes at most n bytes into buf (buf may be nullptr only when n == 0).
// Returns what Win32 returns (the count of chars copied, not counting the terminating NUL(s)).
//
// Lists are names each ending in NUL plus a final NUL. A list that does not fit with one byte to
// spare is cut: the return is n - 2 and buf[n-2], buf[n-1] are both NUL. A value or default that
// does not fit is cut to n - 1 chars and the return is n - 1.
std::uint32_t GetString(const Document* doc, const char* section, const char* key, const char* def,
                        char* buf, std::uint32_t n);

// The names of a list that GetString returned, given the `count` bytes it reported: each name
// ends at a NUL. An empty name (from an `=value` line) is kept; the cut end of a list that did not
// fit, which no NUL follows within `count`, is left out.
std::vector<std::string> SplitList(std::string_view list);

// WritePrivateProfileStringA: the new file bytes, given the old bytes (old == nullptr: file
// missing). key == nullptr deletes the section; value == nullptr deletes the key. Returns
// std::nullopt when nothing must be written (deleting something absent, or section == nullptr,
// which only flushes the cache on Win32).
//
// Only the edited lines change; the rest keeps its bytes, its blank lines and its line breaks.
// A new key goes right after the last entry line of the first section of that name (after the
// header if it has none), so comments and blank lines that precede the next header stay there.
// A new section goes at the end of the file. New lines use the file's first line break (CRLF
// when it has none). Section and key arguments are trimmed; the value is written as given.
std::optional<std::string> Write(const std::string* old_bytes, const char* section,
                                 const char* key, const char* value);

}  // namespace winrules::profile
