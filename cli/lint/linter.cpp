// The walk: the script read as the engine reads it, each part handed to the checks of its kind.
#include "cli/lint/linter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/lint/checks.h"
#include "cli/lint/disable.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"

namespace ardentix::lint {

namespace {

// How much of a script text a message quotes.
constexpr std::size_t kShownLength = 100;

}  // namespace

// Groups digits in threes from the right: a comma goes before digit i whenever the count of digits
// from i to the end is a multiple of three, so 32765 (five digits) gets one before index 2, giving
// "32,765".
std::string Number(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// One gives "the one" and the singular word; any other count, zero included, gives "the", the
// count with commas and the plural word, as in "the 1,024 entries".
std::string Counted(std::size_t n, const char* one, const char* many) {
  return (n == 1 ? "the one " + std::string(one) : "the " + Number(n) + " " + many);
}

// Always eight lowercase hex digits, zero-padded, after "0x"; the buffer holds that and the NUL.
std::string Hex(std::uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(n));
  return text;
}

// Findings are collected unsorted and unfiltered here; Run applies the lint comments and sorts
// them afterwards.
void Lint::Report(int line, const char* rule, Severity severity, std::string message,
                  int column) {
  if (column <= 0) column = LineColumn(line);
  findings.push_back(Finding{line, rule, severity, std::move(message), column});
}

// Comment findings go into their own list and never into `findings`, so ApplyDisables cannot hide
// them; each sits at its line's first non-blank column.
void Lint::Complain(int line, std::string message) {
  comment_findings.push_back(
      Finding{line, "L026", Severity::kWarning, std::move(message), LineColumn(line)});
}

// A line outside the file's column table, such as 0 or one past the end, falls back to column 1.
int Lint::LineColumn(int line) const {
  const std::size_t index = static_cast<std::size_t>(line - 1);
  return line >= 1 && index < file.columns.size() ? file.columns[index] : 1;
}

// Counts bytes, not characters: the 101st byte ends the quote with "..." in its place, so a text
// of exactly 100 bytes is shown whole. Bytes below 0x20 are written as \xNN; every other byte is
// mapped through the assumed code page and appended as UTF-8.
std::string Lint::Shown(std::string_view text) const {
  std::string out = "'";
  std::size_t count = 0;
  for (const char c : text) {
    if (++count > kShownLength) {
      out += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      winrules::codepage::AppendUtf8(winrules::codepage::CodePoint(byte, options.code_page), &out);
    }
  }
  return out + "'";
}

// Any code page other than 1251 is named as 1252.
std::string Lint::CodePageName() const {
  return options.code_page == 1251 ? "code page 1251 (Cyrillic)"
                                   : "code page 1252 (Western European)";
}

// A disable with target 0 covers every line, and any other covers only its target line; the rule
// must match one of its listed names exactly, as a string comparison.
bool Lint::DisabledOn(int line, const char* rule) const {
  return std::any_of(disables.begin(), disables.end(), [&](const Disable& disable) {
    return (disable.target == 0 || disable.target == line) &&
           std::find(disable.rules.begin(), disable.rules.end(), rule) != disable.rules.end();
  });
}

// ParseRootKey needs a NUL-terminated string, so the name is copied, and the subkey pointer it
// returns is turned back into an offset into `name`. The returned KeyName views the caller's
// `name`, which must outlive it. With no root found, `root` stays null and `has_subkey` false.
KeyName Lint::ReadKeyName(int line, std::string_view name, int name_column,
                          bool uninstall) const {
  KeyName key{line, name, uninstall, nullptr, false, {}, 0};
  const std::string terminated(name);
  const char* subkey = nullptr;
  const platform::HKEY root = regscript::ParseRootKey(terminated.c_str(), &subkey);
  if (root == nullptr) return key;
  for (const winrules::RootKey& known : winrules::kRootKeys) {
    if (platform::PredefinedKey(known.handle) == root) key.root = &known;
  }
  if (subkey != nullptr) {
    key.has_subkey = true;
    const auto at = static_cast<std::size_t>(subkey - terminated.c_str());
    key.subkey = name.substr(at);
    key.subkey_column = name_column + static_cast<int>(at);
  }
  return key;
}

// The expansion is stored in `text` itself, so checks that run before this call see an empty
// expansion. Only the first line that uses $0 or $4 is recorded.
void Lint::CheckText(Text& text) {
  text.expansion = Expand(text.text, options);
  for (const Macro& macro : text.expansion.macros) {
    int& first_use = macro.code == '0' ? first_use_path0 : first_use_path4;
    if ((macro.code == '0' || macro.code == '4') && first_use == 0) first_use = text.line;
  }
  RunChecks(kTextChecks, *this, text);
}

// Order per entry: entry checks see the texts before they are expanded, CheckText fills in the
// expansions, and value-data checks see them afterwards. A write is recorded only for a section
// with both a root and a key path.
void Lint::WalkRegistrySection(const ScriptSection& section) {
  const SectionWalk walk{section, false, ReachEntries(section)};
  RunChecks(kSectionChecks, *this, walk);
  // The engine reads a section's name as a key only for an entry it reaches: a section with no
  // entries, or whose first entry has an empty name, never opens a key.
  if (!walk.reach.entries.empty()) {
    const KeyName key = ReadKeyName(section.line, section.name, section.name_column, false);
    RunChecks(kKeyNameChecks, *this, key);
    Written* written = nullptr;
    if (key.root != nullptr && key.has_subkey) {
      Text path{section.line, key.subkey_column, key.subkey, Role::kSectionKey, {}};
      CheckText(path);
      // `written` points into `writes`, which is not added to again until this section's entries
      // are done, so the pointer stays valid through the loop.
      written = &writes.emplace_back(Written{&section, KeyOf(*key.root, Symbolic(key.subkey)), {}});
      RunChecks(kKeyPathChecks, *this, KeyPath{key, path});
    }
    for (const ScriptEntry* entry : walk.reach.entries) {
      // The reader hands over at most a block's worth, and the engine holds less after stripping.
      const std::string_view name = regscript::scan::QuotesStripped(entry->name);
      // The value is cut to kMaxEntryText before its quotes are stripped, so a closing quote
      // beyond the cut is not seen.
      const std::string_view data = regscript::scan::QuotesStripped(
          std::string_view(entry->value).substr(0, kMaxEntryText));
      RegistryEntry read{
          section, *entry,
          Text{entry->line, entry->name_column + static_cast<int>(name.data() - entry->name.data()),
               name, Role::kValueName, {}},
          Text{entry->line,
               entry->value_column + static_cast<int>(data.data() - entry->value.data()), data,
               Role::kData, {}}};
      RunChecks(kRegistryEntryChecks, *this, read);
      CheckText(read.name);
      CheckText(read.data);
      if (written != nullptr) {
        // The name is kept with macros as symbols so the whole-script checks can match it against
        // UNINSTALL's names; "@" and an empty name both mean the default value.
        const std::string symbolic = Symbolic(name);
        written->values.push_back(
            WrittenValue{entry, symbolic, symbolic == "@" || symbolic.empty()});
      }
      RunChecks(kValueDataChecks, *this, read);
    }
  }
  // Section-end checks run for every walked section, including one whose entries the engine never
  // reaches.
  RunChecks(kSectionEndChecks, *this, walk);
}

// In UNINSTALL each entry's name is read as a key and its value as the value name to delete;
// `uninstall_read` tells the whole-script checks that the section was there.
void Lint::WalkUninstall(const ScriptSection& section) {
  uninstall_read = true;
  const SectionWalk walk{section, true, ReachEntries(section)};
  RunChecks(kSectionChecks, *this, walk);
  for (const ScriptEntry* entry : walk.reach.entries) {
    const KeyName key = ReadKeyName(entry->line, entry->name, entry->name_column, true);
    RunChecks(kKeyNameChecks, *this, key);
    std::optional<Text> path;
    if (key.root != nullptr && key.has_subkey) {
      path = Text{entry->line, key.subkey_column, key.subkey, Role::kUninstallKey, {}};
      CheckText(*path);
    }
    // The value is cut to kMaxUninstallText before its quotes are stripped.
    const std::string_view value = regscript::scan::QuotesStripped(
        std::string_view(entry->value).substr(0, kMaxUninstallText));
    UninstallEntry read{
        *entry, key, path ? &*path : nullptr,
        Text{entry->line,
             entry->value_column + static_cast<int>(value.data() - entry->value.data()), value,
             Role::kUninstallValue, {}}};
    RunChecks(kUninstallEntryChecks, *this, read);
    CheckText(read.value);
    if (path) {
      // The engine strips quotes off the key path after expanding it.
      removals.push_back(Removal{
          entry,
          KeyOf(*key.root, std::string(regscript::scan::QuotesStripped(Symbolic(key.subkey)))),
          Symbolic(value)});
    }
    // Removal checks run after the value is expanded and, when there is a key path, after its
    // Removal has been recorded.
    RunChecks(kRemovalChecks, *this, read);
  }
  RunChecks(kSectionEndChecks, *this, walk);
}

// A finding from the encoding checks ends the run before the script is parsed; those findings are
// returned as reported, without the lint comments applied or the sort. The lint comments are read
// before any other check runs. Whole-script checks run last, once every section has added its
// writes and removals.
std::vector<Finding> Lint::Run() {
  RunChecks(kEncodingChecks, *this, Script());
  if (!findings.empty()) return findings;
  file = ReadScriptFile(bytes);
  listing = ListSections(file.sections);
  ReadDisables(*this);
  RunChecks(kScriptChecks, *this, Script());
  for (const ScriptSection* section : listing.sections) {
    const char* subkey = nullptr;
    // A name that ParseRootKey reads as a root key makes a registry section, even with no key path
    // after it; an UNINSTALL name in any letter case makes the removal list; every other listed
    // section goes to the passed-over checks.
    if (regscript::ParseRootKey(section->name.c_str(), &subkey) != nullptr) {
      WalkRegistrySection(*section);
    } else if (winrules::EqualsIgnoringCase(section->name, regscript::kUninstallSection)) {
      WalkUninstall(*section);
    } else {
      RunChecks(kPassedOverChecks, *this, *section);
    }
  }
  RunChecks(kWholeScriptChecks, *this, Script());
  ApplyDisables(*this);
  // A stable sort keeps findings at the same line and column in the order they were reported.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return findings;
}

// Lint keeps a reference to `options` and a view of `script`, and both outlive this single
// expression.
std::vector<Finding> Check(std::string_view script, const Options& options) {
  return Lint(options, script).Run();
}

}  // namespace ardentix::lint
