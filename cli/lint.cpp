// Registry script lint: the script is read as the profile reader reads it (the first of two
// equal names wins, an empty name ends a list, texts are cut to the engine's blocks), then every
// text the engine would expand is scanned as ExpandMacros scans it.
#include "cli/lint.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "winrules/codepage.h"
#include "winrules/profile.h"
#include "winrules/rootkeys.h"
#include "winrules/winpath.h"
#include "regscript/regscript.h"

namespace ardentix::lint {

namespace {

// The engine's limits, from its buffers (each holds a text and its terminating NUL).
constexpr std::size_t kMaxText = regscript::kTextBufferSize - 1;              // 511
// An entry's text as the reader hands it over, before the engine strips its quotes; the reader
// cuts longer data to this.
constexpr std::size_t kMaxEntryText = regscript::kEntryTextBlockSize - 1;     // 1,023
// The reader cuts a longer UNINSTALL text to this, so UndoReg then deletes a value whose name is
// only the first part.
constexpr std::size_t kMaxUninstallText = regscript::kUninstallTextSize - 1;  // 511
// The longest value of $0 or $4, counting the backslash that Expand adds when the path lacks one;
// Run checks the caller's paths against it.
constexpr std::size_t kMaxMacroValue = regscript::kPathBufferSize - 1;        // 259
// The reader cuts a longer list and returns the size less two, as it does for a list that just
// fits; the engine refuses such a list, so names with their NULs may take 32,765 bytes.
constexpr std::size_t kMaxNameListBytes = regscript::kListBlockSize - 3;      // 32,765
// The shortest value of a folder macro ("C:\") and of a context string (an empty one gives "\").
constexpr std::size_t kShortestFolder = 3;
constexpr std::size_t kShortestContext = 1;
// How much of a script text a message quotes.
constexpr std::size_t kShownLength = 100;

// FailureOf picks one of these three endings for a message, according to where the failing text
// comes from.
constexpr char kDoRegFails[] =
    "DoReg stops with 0 at this entry (the values written before it stay, nothing after it is "
    "applied)";
constexpr char kDoRegSectionFails[] =
    "DoReg stops with 0 at the section's first entry (the values written before it stay, nothing "
    "after it is applied)";
constexpr char kUndoRegFails[] =
    "UndoReg stops with 0 at this entry and carries out none after it";

// Names compare as the profile reader and the engine compare them: ASCII letters fold.
using winrules::AsciiLower;
using winrules::EqualsIgnoringCase;
using winrules::RootKey;
using winrules::StartsWithIgnoringCase;

// ASCII only and independent of the locale: bytes of 0x80 and above are never letters or digits
// here.
bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of a hexadecimal digit in either case, or -1 for any other byte.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The C locale's whitespace characters; CheckValueData skips them before the number after
// 'dword:'.
bool IsNumberBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Levenshtein distance with ASCII case folded, kept in one row: row[j] holds the previous row's
// value until it is overwritten, and diagonal carries the value from above and to the left. For
// example, "HKEY_LOCAL_MACHIN" against "HKEY_LOCAL_MACHINE" gives 1.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change = diagonal + (AsciiLower(a[i - 1]) == AsciiLower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A count with thousands separated by commas, as the messages write limits.
std::string Number(std::size_t n) {
  // A comma goes before each digit that has a multiple of three digits after it. For example,
  // 32765 gives "32765"; at i = 2 there are 3 digits left, so the result is "32,765".
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// For example, 1 with "entry" and "entries" gives "the one entry", and 3 gives "the 3 entries".
std::string Counted(std::size_t n, const char* one, const char* many) {
  return (n == 1 ? "the one " + std::string(one) : "the " + Number(n) + " " + many);
}

std::string Hex(std::uint32_t n) {
  char text[16];
  // Always eight lower-case digits, so 255 gives "0x000000ff".
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(n));
  return text;
}

// Any byte of 0x80 or above, which the target system reads in its ANSI code page.
bool HasHighBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// ---------------------------------------------------------------------------------------------
// The file as the profile reader sees it.

using Entry = ScriptEntry;
using Section = ScriptSection;

// lines, columns and comments have one element per line of the file, in order, so that line n is
// at index n - 1; LineColumn and ReadDisables depend on this.
struct ScriptFile {
  std::vector<Section> sections;  // `[]` included: it is unreachable but holds lines
  std::vector<int> bare_lines;    // lines inside a section that hold no '='
  std::vector<int> orphan_lines;  // non-comment lines before the first section
  std::vector<int> unclosed_headers;
  std::vector<std::pair<int, std::string>> lines;  // every line's text, for the byte checks
  std::vector<int> columns;  // every line's first non-blank column (its first when blank)
  std::vector<bool> comments;  // every line: a comment the reader ignores
};

// The sections and entries are the profile reader's own; the lines around them come from the
// same classification.
ScriptFile ReadScript(std::string_view bytes) {
  // The sections come from ReadSections, and the other lists from a second pass over the same
  // reader's line classification.
  ScriptFile file;
  file.sections = ReadSections(bytes);
  bool in_section = false;
  for (const winrules::profile::Line& line : winrules::profile::Lines(bytes)) {
    file.lines.emplace_back(line.number, std::string(line.text));
    // A column is never less than 1, even for an empty line.
    file.columns.push_back(std::max(1, static_cast<int>(line.column)));
    file.comments.push_back(line.kind == winrules::profile::LineKind::kComment);
    switch (line.kind) {
      case winrules::profile::LineKind::kHeader:
        // in_section never goes back to false, so once any header has been seen, even `[]`, no
        // later line is an orphan.
        in_section = true;
        if (!line.closed) file.unclosed_headers.push_back(line.number);
        break;
      case winrules::profile::LineKind::kEntry:
      case winrules::profile::LineKind::kBare:
        // Entries and bare lines before the first header are orphans, which the reader never
        // reads.
        if (!in_section) {
          file.orphan_lines.push_back(line.number);
        } else if (line.kind == winrules::profile::LineKind::kBare) {
          file.bare_lines.push_back(line.number);
        }
        break;
      case winrules::profile::LineKind::kBlank:
      case winrules::profile::LineKind::kComment:
        break;
    }
  }
  return file;
}

// ---------------------------------------------------------------------------------------------
// A script text as ExpandMacros scans it.

struct Macro {
  std::size_t pos;   // of the '$'
  std::size_t end;   // past the macro character (or the end of the text)
  bool short_form;
  char code;         // '\0' when the text ends first
};

struct BackslashRun {
  // Where the run's first backslash is, and how many backslashes follow without a break.
  std::size_t pos;
  std::size_t length;
  std::optional<std::size_t> after_macro;  // the position of the macro it follows directly
};

// Built by Expand; CheckText reports on its macros and runs, and CheckValueData reads its text.
struct Expansion {
  // The expanded text with "C:\" standing for each folder, short form and unknown context string.
  std::string text;
  std::size_t min_length = 0;  // the shortest the real expansion can be
  std::vector<Macro> macros;
  std::vector<BackslashRun> runs;
};

// The bytes GetFolder maps to a folder ('0' and '4' are the context strings).
bool IsFolderCode(char code) {
  // '\0' is ruled out explicitly because strchr finds the string's own terminator and would accept
  // it. Upper and lower case A-F are both folder codes.
  return code != '\0' && std::strchr("12356789ABCDEFabcdef", code) != nullptr;
}

const char* MacroMeaning(char code) {
  // The code is lower-cased, so '$A' and '$a' have the same meaning.
  switch (AsciiLower(code)) {
    case '0': return "the caller's first path";
    case '4': return "the caller's second path";
    case '1': return "the Windows folder";
    case '2': case '3': return "the system folder";
    case '5': return "the desktop folder";
    case '6': return "the Start menu folder";
    case '7': return "the Programs folder";
    case '8': return "the Startup folder";
    case '9': return "the Fonts folder";
    case 'a': return "the documents folder";
    case 'b': return "the Program Files folder";
    case 'c': return "the Send To folder";
    case 'd': return "the templates folder";
    case 'e': return "the recent documents folder";
    case 'f': return "the temporary folder";
    default: return "nothing";
  }
}

// With `symbolic`, each macro stands as itself ("$0\\", "$*9\\"), for comparing texts.
Expansion Expand(std::string_view text, const Options& options, bool symbolic = false) {
  // Walks the text once. A '$' starts a macro, a run of backslashes is halved, and a backquote
  // becomes a double quote; each folder stands as "C:\" and adds its shortest length to
  // min_length.
  Expansion out;
  bool after_backslash = false;
  std::optional<std::size_t> last_macro;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '$') {
      // A '$' at the end of the text leaves code as '\0' and end at the text's size. For example,
      // "$*9\x" gives short_form, code '9' and end 3.
      Macro macro{i, i + 1, false, '\0'};
      if (macro.end < text.size() && text[macro.end] == '*') {
        macro.short_form = true;
        ++macro.end;
      }
      if (macro.end < text.size()) macro.code = text[macro.end++];
      out.macros.push_back(macro);
      const std::optional<std::string>* context =
          macro.code == '0' ? &options.path0 : macro.code == '4' ? &options.path4 : nullptr;
      std::string value = "C:\\";
      std::size_t shortest = kShortestFolder;
      if (context != nullptr) {
        shortest = kShortestContext;
        // A short form of a caller's path keeps the placeholder, since its 8.3 form cannot be
        // known without the machine; its shortest length then stays 1.
        if (context->has_value() && !macro.short_form) {
          value = **context;
          // A path without a closing backslash gets one, as the macro's value always ends with
          // one. For example, "C:\App" becomes "C:\App\", with a shortest length of 7.
          if (value.empty() || value.back() != '\\') value += '\\';
          shortest = value.size();
        }
      }
      if (symbolic) {
        // In symbolic form the code is lower-cased, so "$A\" and "$a\" compare equal in
        // CheckCoverage.
        value = std::string("$") + (macro.short_form ? "*" : "") + AsciiLower(macro.code) + "\\";
      }
      out.text += value;
      out.min_length += shortest;
      after_backslash = false;
      last_macro = macro.pos;
      i = macro.end;
    } else if (c == '\\') {
      // The whole run is measured first, so that L006 and L007 can see its length.
      std::size_t length = 0;
      while (i + length < text.size() && text[i + length] == '\\') ++length;
      // The run follows a macro only when it begins exactly where the last macro ended; any other
      // byte in between breaks that.
      const bool follows = last_macro && out.macros.back().end == i;
      out.runs.push_back(BackslashRun{i, length, follows ? last_macro : std::nullopt});
      // Every second backslash of a run is dropped. For example, a run of 3 appends at k = 0,
      // skips at k = 1 and appends at k = 2, which gives 2. A run right after a macro still keeps
      // its first backslash, which gives the doubled backslash that L006 reports.
      for (std::size_t k = 0; k < length; ++k) {
        if (!after_backslash) {
          out.text += '\\';
          ++out.min_length;
        }
        after_backslash = !after_backslash;
      }
      i += length;
    } else {
      // The engine turns backquotes into double quotes, which is how a script writes quotes that
      // survive StripQuotes.
      out.text += c == '`' ? '"' : c;
      ++out.min_length;
      after_backslash = false;
      ++i;
    }
  }
  return out;
}

// The engine's StripQuotes, without its buffer: one double quote off each end, independently.
std::string_view StripQuotes(std::string_view text) {
  // Each end is checked on its own, so a single '"' becomes empty and "\"a" becomes "a".
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

// Where a text comes from: what the engine does with it and what a failure stops.
enum class Role { kSectionKey, kValueName, kData, kUninstallKey, kUninstallValue };

// Key paths are the texts that L007 refuses when they start with a backslash, and that the L008
// length check always covers.
bool IsKeyPath(Role role) { return role == Role::kSectionKey || role == Role::kUninstallKey; }

// A failing section key stops DoReg at the section's first entry, a failing value name or data
// stops it at that entry, and an UNINSTALL failure stops UndoReg.
const char* FailureOf(Role role) {
  switch (role) {
    case Role::kSectionKey: return kDoRegSectionFails;
    case Role::kValueName: case Role::kData: return kDoRegFails;
    case Role::kUninstallKey: case Role::kUninstallValue: return kUndoRegFails;
  }
  return kDoRegFails;
}

const char* RoleName(Role role) {
  switch (role) {
    case Role::kSectionKey: case Role::kUninstallKey: return "key path";
    case Role::kValueName: return "value name";
    case Role::kData: return "data";
    case Role::kUninstallValue: return "value name to delete";
  }
  return "text";
}

// ---------------------------------------------------------------------------------------------
// Shared keys that no script should delete as a tree. Each pattern is a key path below a root;
// "<any>" stands for any one key name. Paths below HKEY_USERS\<user>, Software\Classes and
// Software\Wow6432Node are first brought back to the forms below.

const char* const kSharedMachineKeys[] = {
    "<any>", "SYSTEM\\<any>", "SYSTEM\\<any>\\<any>",
};
// User-hive patterns, also used for HKEY_USERS once the user's name has been dropped.
const char* const kSharedUserKeys[] = {
    "<any>", "Control Panel\\<any>", "AppEvents\\<any>", "Keyboard Layout\\<any>",
};
// Below Software, in both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
const char* const kSharedSoftwareKeys[] = {
    "Microsoft",
    "Microsoft\\<any>",
    "Microsoft\\<any>\\<any>",
    "Microsoft\\Windows\\CurrentVersion\\<any>",
    "Microsoft\\Windows NT\\CurrentVersion\\<any>",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\<any>",
    "Microsoft\\Office\\<any>\\<any>",
    "Microsoft\\Word\\<any>\\<any>",
    "Microsoft\\Excel\\<any>\\<any>",
    "Policies",
    "Policies\\<any>",
    "Clients",
    "Clients\\<any>",
    "ODBC",
    "ODBC\\<any>",
    "Wow6432Node",
    "Classes",
};
// Patterns below Software\Classes or HKEY_CLASSES_ROOT. Here "*" is a literal key name, not a
// wildcard: only "<any>" matches any name.
const char* const kSharedClassKeys[] = {
    "CLSID", "Interface", "TypeLib", "AppID", "*", "Directory", "Directory\\<any>", "Folder",
    "Drive", "AllFilesystemObjects", "Unknown", "Applications", "SystemFileAssociations", "MIME",
    "MIME\\<any>", "exefile", "txtfile", "lnkfile", "batfile", "comfile", "dllfile", "inifile",
    "htmlfile", ".txt", ".doc", ".dot", ".xls", ".xla", ".xlt", ".rtf", ".htm", ".html", ".exe",
    ".dll", ".com", ".bat", ".ini", ".lnk", ".zip", ".ttf", ".fon", ".fot",
};

// Empty names are dropped, so doubled, leading and trailing backslashes add no parts. For example,
// "\Software\\X\" gives Software and X. The loop runs once more when begin equals the size, and
// find's npos is clamped to the size, which takes the last part.
std::vector<std::string> SplitKey(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    const std::size_t end = std::min(path.find('\\', begin), path.size());
    if (end > begin) parts.emplace_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// A pattern matches only when it has exactly as many names as the path has from `from` on, each
// equal without regard to case or "<any>". For example, Software\Microsoft\Office from 1 matches
// "Microsoft\<any>" but not "Microsoft".
template <std::size_t N>
bool MatchesAny(const std::vector<std::string>& parts, std::size_t from,
                const char* const (&patterns)[N]) {
  for (const char* pattern : patterns) {
    const std::vector<std::string> wanted = SplitKey(pattern);
    if (wanted.size() != parts.size() - from) continue;
    bool all = true;
    for (std::size_t i = 0; i < wanted.size() && all; ++i) {
      all = wanted[i] == "<any>" || EqualsIgnoringCase(wanted[i], parts[from + i]);
    }
    if (all) return true;
  }
  return false;
}

// Whether deleting the tree of `parts` below the root `root` takes other programs' keys with it.
bool IsSharedKey(const RootKey& root, std::vector<std::string> parts) {
  // No parts means the root key itself, which is always shared.
  if (parts.empty()) return true;
  const std::string_view root_name = root.name;
  bool user = root_name == "HKEY_CURRENT_USER";
  bool classes = root_name == "HKEY_CLASSES_ROOT";
  if (root_name == "HKEY_USERS") {
    // HKEY_USERS\<user> alone is one user's whole hive. Below it the user's name is dropped and
    // the rest is checked as the current user's.
    if (parts.size() == 1) return true;  // one user's whole hive
    parts.erase(parts.begin());
    user = true;
  }
  if (root_name == "HKEY_CURRENT_CONFIG" || root_name == "HKEY_DYN_DATA" ||
      root_name == "HKEY_PERFORMANCE_DATA") {
    // Under these roots only keys directly below the root count as shared.
    return parts.size() == 1;
  }
  const bool machine = root_name == "HKEY_LOCAL_MACHINE";
  if ((machine || user) && EqualsIgnoringCase(parts[0], "Software")) {
    // Wow6432Node is dropped only when something follows it; Software\Wow6432Node alone matches
    // its entry in the software list.
    if (parts.size() > 2 && EqualsIgnoringCase(parts[1], "Wow6432Node")) {
      parts.erase(parts.begin() + 1);
    }
    // Software\Classes\X is checked against the class list from X on. Software\Classes alone has
    // two parts, so it falls to the software list, which holds "Classes".
    if (parts.size() > 2 && EqualsIgnoringCase(parts[1], "Classes")) {
      parts.erase(parts.begin(), parts.begin() + 2);
      classes = true;
    } else if (parts.size() == 1 || MatchesAny(parts, 1, kSharedSoftwareKeys)) {
      return true;
    }
  }
  if (classes) return MatchesAny(parts, 0, kSharedClassKeys);
  // Keys outside Software are checked against the machine list or the user list; any other root is
  // never shared below its first level.
  if (machine) return MatchesAny(parts, 0, kSharedMachineKeys);
  if (user) return MatchesAny(parts, 0, kSharedUserKeys);
  return false;
}

// ---------------------------------------------------------------------------------------------
// What the registry sections write and UNINSTALL removes, compared without a machine: macros stay
// symbols ("$0\\"), the engine's other rewrites are made.

std::string Symbolic(std::string_view text) { return Expand(text, Options(), true).text; }

// A key as the registry holds it: HKEY_CLASSES_ROOT is the machine's Software\Classes.
struct Key {
  // The root's full name as a string, compared exactly, so that keys taken from different RootKey
  // entries can be compared.
  std::string root;
  std::vector<std::string> parts;
};

// Mapping HKEY_CLASSES_ROOT onto HKEY_LOCAL_MACHINE\Software\Classes makes a key written through
// one root and removed through the other compare as the same key. HKEY_CURRENT_USER's
// Software\Classes is left as it stands.
Key KeyOf(const RootKey& root, const std::string& path) {
  Key key{std::string(root.name), SplitKey(path)};
  if (key.root == "HKEY_CLASSES_ROOT") {
    key.root = "HKEY_LOCAL_MACHINE";
    key.parts.insert(key.parts.begin(), {"Software", "Classes"});
  }
  return key;
}

// Whether `outer` is `inner` or a key above it.
bool Contains(const Key& outer, const Key& inner) {
  // A prefix test on the parts, without regard to case; the root names must match exactly.
  if (outer.root != inner.root || outer.parts.size() > inner.parts.size()) return false;
  for (std::size_t i = 0; i < outer.parts.size(); ++i) {
    if (!EqualsIgnoringCase(outer.parts[i], inner.parts[i])) return false;
  }
  return true;
}

// An equal number of parts turns the prefix test into equality.
bool SameKey(const Key& a, const Key& b) {
  return a.parts.size() == b.parts.size() && Contains(a, b);
}

struct WrittenValue {
  // Points into the ScriptFile's sections, which the Linter keeps for the whole run.
  const Entry* entry;
  std::string name;  // symbolic, quotes stripped
  bool is_default;   // "@", or a name empty after stripping
};

// One per registry section whose name has a root and a key below it, with the values of its
// reached entries.
struct Written {
  const Section* section;
  Key key;
  std::vector<WrittenValue> values;
};

// One per UNINSTALL entry whose key name has a root and a key below it.
struct Removal {
  const Entry* entry;
  Key key;
  std::string value;  // symbolic; empty: the key with all below it
};

// ---------------------------------------------------------------------------------------------

class Linter {
 public:
  // Only a reference to the options is kept, so they must outlive the Linter; each Linter serves
  // one Run.
  explicit Linter(const Options& options) : options_(options) {}

  // Reads the script, runs every check in order, applies the lint comments and returns the
  // findings sorted by line and column.
  std::vector<Finding> Run(std::string_view bytes);

 private:
  // A column of 0 stands for the line's first non-blank byte.
  void Report(int line, const char* rule, Severity severity, std::string message,
              int column = 0) {
    // Column 0 is replaced here by the line's first non-blank column, as stored in file_.columns.
    if (column <= 0) column = LineColumn(line);
    findings_.push_back(Finding{line, rule, severity, std::move(message), column});
  }

  int LineColumn(int line) const {
    const std::size_t index = static_cast<std::size_t>(line - 1);
    return line >= 1 && index < file_.columns.size() ? file_.columns[index] : 1;
  }

  // A script text quoted for a message, as the target system shows its bytes.
  std::string Shown(std::string_view text) const {
    // Quoted in single quotes and cut after 100 bytes with "...". Control bytes appear as \xNN,
    // and every other byte is mapped through the target code page to UTF-8, so that 0x09 shows as
    // \x09.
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
        winrules::codepage::AppendUtf8(winrules::codepage::CodePoint(byte, options_.code_page), &out);
      }
    }
    return out + "'";
  }

  std::string CodePageName() const {
    // Any code page other than 1251 is named as 1252, matching the two that Shown's CodePoint
    // conversion is given.
    return options_.code_page == 1251 ? "code page 1251 (Cyrillic)"
                                      : "code page 1252 (Western European)";
  }

  void CheckFileForm(std::string_view bytes);
  void CheckReaderLines();
  void CheckDuplicateSections();
  void CheckNameLists();
  void CheckOtherSection(const Section& section);
  // The root key of a section or UNINSTALL entry name; reports what is wrong with the name. Null
  // when the engine finds no root or no key below it.
  const RootKey* CheckKeyName(int line, std::string_view name, bool uninstall,
                                          std::string_view* subkey);
  void CheckRegistrySection(const Section& section);
  void CheckUninstallSection(const Section& section);
  // The entries the engine reaches: up to the first empty name, the first of each name.
  std::vector<const Entry*> ReachedEntries(const Section& section, bool uninstall);
  // `column` is where the text begins in its line.
  Expansion CheckText(int line, int column, std::string_view text, Role role);
  // Quotes the reader or the engine takes off a text that looks as if they were meant to stay.
  void CheckQuotes(const Entry& entry, bool reader_strips, bool name);
  // The UNINSTALL text that looks like a list of value names.
  void CheckListText(const Entry& entry, std::string_view text, int column);
  // What the registry sections write against what UNINSTALL removes.
  void CheckCoverage();
  // The lint comments of the script; then dropping the findings they disable and reporting those
  // that disable nothing.
  struct Disable {
    int line;
    // The line number that a disable-next-line comment applies to.
    int target;  // 0: the whole script
    std::vector<std::string> rules;
    // Parallel to rules: ApplyDisables sets an element when that rule hid a finding, and reports
    // the rules that stayed unused.
    std::vector<bool> used;
  };
  void ReadDisables();
  // A finding about a lint comment: kept apart, as no comment disables those.
  void Complain(int line, std::string message) {
    comment_findings_.push_back(
        Finding{line, "L026", Severity::kWarning, std::move(message), LineColumn(line)});
  }
  bool DisabledOn(int line, const char* rule) const;
  void ApplyDisables();
  void CheckValueData(int line, int column, std::string_view data, const Expansion& expansion,
                      bool default_value);
  void CheckBytes(const Section& section);

  const Options& options_;
  // Filled by Run before any check; every later check reads the same ScriptFile.
  ScriptFile file_;
  // Filled by CheckRegistrySection and CheckUninstallSection, and compared against each other by
  // CheckCoverage after every section has been checked.
  std::vector<Written> writes_;
  std::vector<Removal> removals_;
  std::vector<std::pair<const Entry*, int>> list_texts_;  // UNINSTALL texts like "A,B", and where
  bool uninstall_read_ = false;
  std::vector<Disable> disables_;
  // Added to findings_ only after the disables have been applied, so no lint comment can hide
  // them.
  std::vector<Finding> comment_findings_;
  std::vector<Finding> findings_;
  // Set by CheckDuplicateSections, which must run before CheckNameLists and the section loop in
  // Run, since both read it.
  std::vector<bool> reached_;  // per section: the reader reads its entries
  // Set when a UTF-8 mark hides the first section, so that the L018 orphan warning does not report
  // that section's entries a second time.
  bool first_section_lost_ = false;
  // Set by CheckText at the first macro of that kind; Run reports a caller's path that is too long
  // on this line.
  int first_use_path0_ = 0;  // the first line that uses "$0", or 0
  int first_use_path4_ = 0;
};

// Only the UTF-8 mark is checked here; Run has already stopped at a UTF-16 mark.
void Linter::CheckFileForm(std::string_view bytes) {
  static constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
  if (bytes.substr(0, 3) != kUtf8Mark) return;
  // Blanks after the mark do not make line 1 a header again: the line starts with the mark.
  const std::string_view first =
      file_.lines.empty() ? std::string_view() : std::string_view(file_.lines[0].second);
  const std::size_t after_mark = first.find_first_not_of(" \t", 3);
  const bool header = after_mark != std::string_view::npos && first[after_mark] == '[';
  std::string message =
      "the file begins with a UTF-8 byte-order mark, which Windows' profile reader does not "
      "recognise: its bytes become part of line 1";
  if (header) {
    message += ", so the section on line 1 is not read at all (its entries are lost). Save the "
               "script without the mark, in the target system's ANSI code page";
    // The lost section is an error; a mark before anything else is only a warning.
    first_section_lost_ = true;
  }
  Report(1, "L016", header ? Severity::kError : Severity::kWarning, message);
}

void Linter::CheckReaderLines() {
  // Only the first orphan line is reported, since one finding says that the reader skips them all.
  if (!file_.orphan_lines.empty() && !first_section_lost_) {
    Report(file_.orphan_lines.front(), "L018", Severity::kWarning,
           "this line comes before the first section: the reader never reads it");
  }
  for (const int line : file_.unclosed_headers) {
    Report(line, "L018", Severity::kWarning,
           "the section name has no closing ']': Windows reads it as a section, but Wine does "
           "not, and reads the entries after it as entries of the section above");
  }
  for (const Section& section : file_.sections) {
    if (!section.name.empty()) continue;
    Report(section.line, "L018", Severity::kWarning,
           "a section with an empty name is not listed by the reader: its entries are never read");
  }
  // The line belongs to the last section that starts before it. Lines in sections that are neither
  // registry sections nor UNINSTALL are skipped, since the engine never reads those sections.
  for (const int line : file_.bare_lines) {
    // Lines of sections the engine never reads do not matter.
    const auto owner = std::find_if(file_.sections.rbegin(), file_.sections.rend(),
                                    [line](const Section& s) { return s.line < line; });
    const char* subkey = nullptr;
    if (owner == file_.sections.rend() ||
        (regscript::ParseRootKey(owner->name.c_str(), &subkey) == nullptr &&
         !EqualsIgnoringCase(owner->name, regscript::kUninstallSection))) {
      continue;
    }
    Report(line, "L018", Severity::kWarning,
           "this line has no '=': the reader skips it, so it writes or removes nothing");
  }
}

void Linter::CheckDuplicateSections() {
  // Each section is compared with every earlier one, without regard to case. A repeat is marked
  // unreached and reported once, against the first section of that name; sections with empty names
  // are never compared.
  reached_.assign(file_.sections.size(), true);
  for (std::size_t i = 0; i < file_.sections.size(); ++i) {
    const Section& section = file_.sections[i];
    for (std::size_t j = 0; j < i; ++j) {
      const Section& first = file_.sections[j];
      if (section.name.empty() || !EqualsIgnoringCase(first.name, section.name)) continue;
      reached_[i] = false;
      std::string message = "the section " + Shown(section.name) + " repeats the one on line " +
                            std::to_string(first.line) +
                            (first.name == section.name ? "" : " (the names differ only in case)") +
                            ": the reader reads only the first, so ";
      if (section.entries.empty()) {
        message += "this one adds nothing";
      } else {
        message += Counted(section.entries.size(), "entry", "entries") + " here " +
                   (section.entries.size() == 1 ? "is" : "are") + " never read";
        const char* subkey = nullptr;
        // Only a section whose name has a root key is one that DoReg applies.
        if (regscript::ParseRootKey(section.name.c_str(), &subkey) != nullptr) {
          message += " and DoReg applies the first section's entries twice";
        }
        message += "; merge the two sections";
      }
      // An error when entries are lost, and a warning when the repeat has none.
      Report(section.line, "L015", section.entries.empty() ? Severity::kWarning : Severity::kError,
             message);
      break;
    }
  }
}

// Every section name with its NUL counts toward the reader's name list, and a finding is made
// once, at the section where the total first passes 32,765 bytes. The entry names of each reached
// section are counted the same way.
void Linter::CheckNameLists() {
  std::size_t bytes = 0;
  for (const Section& section : file_.sections) {
    if (section.name.empty()) continue;
    bytes += section.name.size() + 1;
    if (bytes > kMaxNameListBytes) {
      Report(section.line, "L008", Severity::kError,
             "the section names up to here take " + Number(bytes) +
                 " bytes, past the " + Number(kMaxNameListBytes) +
                 " the engine's list holds: the engine refuses the cut list, so DoReg and "
                 "UndoReg fail before applying any section");
      break;
    }
  }
  for (std::size_t i = 0; i < file_.sections.size(); ++i) {
    if (!reached_[i]) continue;
    std::size_t entry_bytes = 0;
    for (const Entry& entry : file_.sections[i].entries) {
      entry_bytes += entry.name.size() + 1;
      if (entry_bytes > kMaxNameListBytes) {
        Report(entry.line, "L008", Severity::kError,
               "the entry names of this section up to here take " + Number(entry_bytes) +
                   " bytes, past the " + Number(kMaxNameListBytes) +
                   " the engine's list holds: the engine refuses the cut list, so the run "
                   "fails at this section");
        break;
      }
    }
  }
}

// The root key a misspelt or abbreviated first key name stands for, if any.
const RootKey* MeantRoot(std::string_view first) {
  // A short name that matches exactly wins at once. Otherwise the full name closest in edit
  // distance wins, if it is at most three edits away; on a tie the earlier root in the table
  // stays.
  const RootKey* meant = nullptr;
  std::size_t best = 4;  // a misspelling is at most three edits away
  for (const RootKey& root : winrules::kRootKeys) {
    if (!root.short_name.empty() && EqualsIgnoringCase(first, root.short_name)) return &root;
    const std::size_t distance = EditDistance(first, root.name);
    if (distance < best) {
      best = distance;
      meant = &root;
    }
  }
  return meant;
}

// A section the engine passes over: it may be a registry section or UNINSTALL misspelt.
void Linter::CheckOtherSection(const Section& section) {
  const std::string_view name = section.name;
  const std::string_view first = name.substr(0, name.find('\\'));
  // A name with no backslash that is within one edit of UNINSTALL is taken as a misspelling. An
  // exact match, in any case, was sent to CheckUninstallSection, so the distance here is at least
  // 1.
  if (first.size() == name.size() && EditDistance(name, regscript::kUninstallSection) <= 1) {
    Report(section.line, "L001", Severity::kError,
           "the section " + Shown(name) +
               " looks like UNINSTALL but is not: UndoReg reads only a section named "
               "UNINSTALL, so it removes nothing listed here");
    return;
  }
  // The cases are tried in order: a misspelt root, another name starting with "HK", a well-known
  // key path without its root. A section that matches none of them is taken to be for another
  // purpose and is not reported.
  std::string looks_like;
  if (const RootKey* meant = MeantRoot(first)) {
    looks_like = " looks like a key of " + std::string(meant->name) +
                 ", but the engine knows only the full root key names";
  } else if (StartsWithIgnoringCase(first, "HK")) {
    looks_like = " looks like a registry key, but begins with no root key name the engine "
                 "knows (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...)";
  } else if (first.size() < name.size() &&
             (EqualsIgnoringCase(first, "Software") || EqualsIgnoringCase(first, "SYSTEM") ||
              EqualsIgnoringCase(first, "CLSID"))) {
    looks_like = " is a key path without its root key name";
  } else {
    return;
  }
  Report(section.line, "L001", Severity::kError,
         "the section " + Shown(name) + looks_like +
             ": DoReg skips the section and writes none of its values");
}

const RootKey* Linter::CheckKeyName(int line, std::string_view name, bool uninstall,
                                                std::string_view* subkey) {
  const std::string terminated(name);
  const std::string what = uninstall ? "the key name " + Shown(name) : "the section " + Shown(name);
  const char* engine_subkey = nullptr;
  // The engine finds no root, so for a section this is no registry section at all; only an
  // UNINSTALL entry is an error.
  if (regscript::ParseRootKey(terminated.c_str(), &engine_subkey) == nullptr) {
    // Sections of other names are passed over; see CheckOtherSection.
    if (uninstall) {
      const RootKey* meant = MeantRoot(name.substr(0, name.find('\\')));
      Report(line, "L001", Severity::kError,
             what + " begins with no root key name the engine knows" +
                 (meant == nullptr ? std::string() : " (" + std::string(meant->name) + "?)") +
                 ": " + kUndoRegFails);
    }
    return nullptr;
  }
  // The root the engine found: the first of the names in its order that the name begins with.
  const RootKey* root = std::begin(winrules::kRootKeys);
  while (!StartsWithIgnoringCase(name, root->name)) ++root;
  const std::string root_name(root->name);
  const char* failure = uninstall ? kUndoRegFails : kDoRegSectionFails;

  // For example, HKEY_CURRENT_USERX continues without a backslash: the engine still matches
  // HKEY_CURRENT_USER and takes what follows as its subkey, or as no key at all.
  if (name.size() > root_name.size() && name[root_name.size()] != '\\') {
    Report(line, "L002", Severity::kError,
           what + " begins with " + root_name + " and goes on with " +
               Shown(name.substr(root_name.size())) +
               ": the engine looks only at the beginning and takes it as " + root_name +
               (engine_subkey == nullptr ? " with no key below it, so " + std::string(failure)
                                         : "\\" + std::string(engine_subkey)));
  } else if (engine_subkey == nullptr) {
    Report(line, "L003", Severity::kError,
           what + " names no key below " + root_name + ": " + failure);
  }
  if (engine_subkey == nullptr) return nullptr;
  *subkey = name.substr(static_cast<std::size_t>(engine_subkey - terminated.c_str()));
  return root;
}

Expansion Linter::CheckText(int line, int column, std::string_view text, Role role) {
  // Macros are checked first, then backslash runs, then the expanded length; the expansion is
  // returned for the caller's own checks.
  Expansion expansion = Expand(text, options_);
  const std::string where = std::string(" in the ") + RoleName(role);
  for (const Macro& macro : expansion.macros) {
    const std::string written(text.substr(macro.pos, macro.end - macro.pos));
    const char code = macro.code;
    const int at = column + static_cast<int>(macro.pos);
    if (code == '0' || code == '4') {
      int& first_use = code == '0' ? first_use_path0_ : first_use_path4_;
      // Only the first line that uses the macro is kept, for the length check on the caller's path
      // in Run.
      if (first_use == 0) first_use = line;
    }
    // A '$' at the very end of the text is always an error, whatever the role.
    if (code == '\0') {
      Report(line, "L004", Severity::kError,
             Shown(written) + " at the end of the " + RoleName(role) +
                 " is a macro with no macro character, so the expansion fails: " +
                 FailureOf(role) + ". A '$' cannot be written literally: every '$' begins a "
                 "macro",
             at);
      continue;
    }
    // Any other code fails the expansion; "$$" gets its own message, as it looks like an escape.
    if (code != '0' && code != '4' && !IsFolderCode(code)) {
      const std::string why =
          code == '$' ? " is no escape: every '$' begins a macro and '$' is no folder code"
                      : " is no macro: " + Shown(std::string(1, code)) +
                            " is neither 0, 4 nor a folder code (1-3, 5-9, A-F)";
      Report(line, "L004", Severity::kError,
             Shown(written) + where + why + ", so the expansion fails: " +
                 FailureOf(role) + ". A '$' cannot be written literally",
             at);
      continue;
    }
    // Through RegisterFolvan and UnregisterFolvan, '$4' has no value, so even a correct $4 fails.
    if (code == '4' && options_.through_register) {
      Report(line, "L004", Severity::kError,
             Shown(written) + where +
                 ": RegisterFolvan and UnregisterFolvan, which run FOLVAN.SRG, give '$4' no "
                 "value, so the expansion fails: " + FailureOf(role),
             at);
      continue;
    }
    // A dollar sign after a word, or before an amount ($10, $1.50), was most likely meant as
    // itself.
    const auto is_digit = [&](std::size_t at) {
      return at < text.size() && text[at] >= '0' && text[at] <= '9';
    };
    // A macro that starts where the previous one ended, as in "$1$2", has no word before it.
    const bool after_macro = &macro != &expansion.macros.front() && (&macro - 1)->end == macro.pos;
    const bool after_word = macro.pos > 0 && !after_macro && IsAsciiAlnum(text[macro.pos - 1]);
    // A digit code followed by a digit, or by '.' or ',' and then a digit, reads as an amount:
    // "$10" has code '1' and a '0' after it, and "$1.50" has ".5".
    const bool amount =
        is_digit(macro.end - 1) &&
        (is_digit(macro.end) ||
         (macro.end < text.size() && (text[macro.end] == '.' || text[macro.end] == ',') &&
          is_digit(macro.end + 1)));
    // So does a digit macro that prose goes on from: "$5 per month", "only $5".
    const auto is_blank = [&](std::size_t at) { return text[at] == ' ' || text[at] == '\t'; };
    // A blank or punctuation mark after the macro means that prose goes on from it, as in "$5 per
    // month".
    const bool prose_after =
        macro.end < text.size() &&
        (is_blank(macro.end) || std::strchr(",.;:!?/)", text[macro.end]) != nullptr);
    // A blank before the macro and the text ending right after it, as in "only $5".
    const bool prose_before =
        macro.pos > 0 && is_blank(macro.pos - 1) && macro.end == text.size();
    // A text holding "dword:" is a number, which L009 and L012 speak of.
    const bool prose = is_digit(macro.end - 1) && code != '0' && code != '4' && !macro.short_form &&
                       (prose_after || prose_before) && text.find("dword:") == text.npos;
    if (after_word || amount || prose) {
      // The quote starts one byte earlier for a word before the macro, and runs past any blanks to
      // the end of the next word.
      const std::size_t from = after_word ? macro.pos - 1 : macro.pos;
      // Quoted up to the end of the word after the macro.
      std::size_t to = macro.end;
      while (to < text.size() && is_blank(to)) ++to;
      while (to < text.size() && !is_blank(to)) ++to;
      Report(line, "L005", Severity::kWarning,
             "the '$' in " + Shown(text.substr(from, to - from)) +
                 " looks meant literally, but " + Shown(written) + " expands to " +
                 MacroMeaning(code) + " with a backslash. A '$' cannot be written literally: "
                 "every '$' begins a macro",
             at);
    }
    // Reported for every short-form macro, whether or not an earlier check also matched it.
    if (macro.short_form) {
      Report(line, "L019", Severity::kWarning,
             Shown(written) + " asks for the short (8.3) form of " + MacroMeaning(code) +
                 ": where 8.3 names are turned off (as they often are on NTFS volumes) the "
                 "long path comes back, spaces and all, and the expansion fails when the path "
                 "does not exist. Prefer " + Shown(std::string("$") + code) +
                 ", quoted with backquotes where spaces matter",
             at);
    }
  }
  for (const BackslashRun& run : expansion.runs) {
    // Pairs halve and an odd backslash stays: runs of 1 and 2 give 1, and runs of 3 and 4 give 2.
    const std::size_t produced = (run.length + 1) / 2;
    const int at = column + static_cast<int>(run.pos);
    // After a macro even a single backslash doubles, since the macro's value ends with one; the
    // suggestion drops the whole run.
    if (run.after_macro) {
      const std::string_view macro_text = text.substr(*run.after_macro, run.pos - *run.after_macro);
      Report(line, "L006", Severity::kWarning,
             "a backslash right after " + Shown(macro_text) + where +
                 " gives two backslashes in a row (" + Shown(std::string(1 + produced, '\\')) +
                 "): a macro's value already ends with one. Write " +
                 Shown(std::string(macro_text) + std::string(text.substr(run.pos + run.length))) +
                 " instead",
             at);
    } else if (run.pos == 0 && IsKeyPath(role)) {
      Report(line, "L007", Severity::kError,
             "the key path " + Shown(text) +
                 " starts with a backslash after expansion, which the registry refuses as a bad "
                 "path name: " +
                 (role == Role::kSectionKey
                      ? kDoRegSectionFails
                      : "UndoReg cannot open the key, so it deletes nothing and does not fail"),
             at);
    } else if (run.length >= 3 && run.length % 2 == 1) {
      Report(line, "L007", Severity::kWarning,
             "a run of " + std::to_string(run.length) + " backslashes" + where + " gives " +
                 std::to_string(produced) + " (each pair halves to one and the odd one stays): " +
                 "write " + std::to_string(2 * produced) + " for " + std::to_string(produced) +
                 (IsKeyPath(role) ? ", though a key path wants single ones" : ""),
             at);
    }
  }
  // A text already too long as written was reported by the caller.
  if (expansion.min_length > kMaxText && (IsKeyPath(role) || text.size() <= kMaxText)) {
    Report(line, "L008", Severity::kError,
           "the " + std::string(RoleName(role)) + " expands to at least " +
               Number(expansion.min_length) + " characters, past the " + Number(kMaxText) +
               " the engine holds: " + FailureOf(role),
           column);
  }
  return expansion;
}

// The data of a named value, as ConvertValueData reads it.
void Linter::CheckValueData(int line, int column, std::string_view data,
                            const Expansion& expansion, bool default_value) {
  // The expanded text is checked, with each folder standing as "C:\", so that a macro never hides
  // or fakes a 'dword:'.
  const std::string& text = expansion.text;
  const std::string_view start =
      std::string_view(text).substr(std::min(text.find_first_not_of(" \t"), text.size()));
  if (default_value) {
    // A default value is always a string, so any 'dword:' start, in any case, is reported and
    // nothing else is checked.
    if (StartsWithIgnoringCase(start, "dword:")) {
      Report(line, "L011", Severity::kError,
             "the default value ('@') is always written as a string: this writes the text " +
                 Shown(text) + ", not a number. A REG_DWORD default value is written with the "
                 "name \"\" (two double quotes) instead of @", column);
    }
    return;
  }
  // Found anywhere in the text, and in lower case only, as the engine looks for it.
  const std::size_t dword = text.find("dword:");
  if (dword == std::string::npos) {
    // Without a lower-case 'dword:', only a start that looks like a type, in another case or as
    // 'hex', is reported; any other text is an ordinary string.
    if (StartsWithIgnoringCase(start, "dword:")) {
      Report(line, "L010", Severity::kError,
             "the engine looks for 'dword:' in lower case only: " + Shown(data) +
                 " is written as the string " + Shown(text) + ". Write 'dword:'", column);
    } else if (StartsWithIgnoringCase(start, "hex:") || StartsWithIgnoringCase(start, "hex(")) {
      Report(line, "L010", Severity::kError,
             "the engine knows no 'hex:' data, only 'dword:' and strings: " + Shown(data) +
                 " is written as a string", column);
    }
    return;
  }
  const regscript::ValueData value = regscript::ConvertValueData(text.c_str());
  std::uint32_t number = 0;
  // The engine's bytes are least significant first: {0x78, 0x56, 0x34, 0x12} gives 0x12345678.
  for (int i = 3; i >= 0; --i) number = (number << 8) | value.bytes[i];  // least significant first
  const std::size_t colon = text.find(':');
  // The colon of 'dword:' is at dword + 5, so any earlier colon is the one the engine reads after.
  // For example, "a:dword:10" has its first colon at 1, before 7.
  if (colon < dword + 5) {
    Report(line, "L009", Severity::kError,
           "the text holds 'dword:', so it becomes a REG_DWORD, but the engine reads the number "
           "after the first colon of the whole text, " + Shown(text.substr(0, colon + 1)) +
               ", not after 'dword:': it writes " + Hex(number), column);
    return;
  }
  // Text before 'dword:' is dropped from the value; the check goes on to the number.
  if (dword > 0) {
    Report(line, "L012", Severity::kWarning,
           "the text holds 'dword:', so the whole value becomes a REG_DWORD (" + Hex(number) +
               ") and " + Shown(text.substr(0, dword)) +
               " before it is dropped: an ordinary text cannot hold 'dword:'", column);
  }
  // The number's text as the engine reads it: blanks, a sign, "0x", hexadecimal digits.
  std::size_t at = dword + 6;
  while (at < text.size() && IsNumberBlank(text[at])) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  // "0x" is skipped only when a hex digit follows it. For example, in "dword:0xg" the number is
  // "0" and "xg" is left over, an error.
  if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
      HexDigit(text[at + 2]) >= 0) {
    at += 2;
  }
  const std::size_t digits = at;
  while (at < text.size() && HexDigit(text[at]) >= 0) ++at;
  const std::string_view number_text = std::string_view(text).substr(digits, at - digits);
  // Leading zeros do not count: "000000001" has 1 significant digit, and "123456789" has 9, which
  // is an error.
  const std::size_t significant =
      number_text.size() - std::min(number_text.find_first_not_of('0'), number_text.size());
  const std::string_view rest = std::string_view(text).substr(at);
  // The cases are tried in order: nothing at all, no number, too many digits, a trailing comment
  // after a blank, other text right after the digits.
  if (number_text.empty() && rest.empty()) {
    Report(line, "L009", Severity::kWarning,
           "'dword:' with no number after it writes 0; write 'dword:00000000' if 0 is meant", column);
  } else if (number_text.empty()) {
    Report(line, "L009", Severity::kError,
           "no hexadecimal number follows 'dword:' (" + Shown(rest) +
               " is none): the engine writes 0", column);
  } else if (significant > 8) {
    Report(line, "L009", Severity::kError,
           "the number " + Shown(number_text) + " has " + std::to_string(significant) +
               " significant hexadecimal digits, more than the 8 of 32 bits: the engine writes " +
               Hex(number), column);
  } else if (!rest.empty() && IsNumberBlank(rest.front())) {
    Report(line, "L009", Severity::kWarning,
           "the text after the number, " + Shown(rest) +
               ", is ignored (a script line has no comments after its text)", column);
  } else if (!rest.empty()) {
    Report(line, "L009", Severity::kError,
           "the engine reads the hexadecimal number " + Shown(number_text) + " and ignores " +
               Shown(rest) + ": it writes " + Hex(number), column);
  }
}

// With reader_strips, a text wholly enclosed in one kind of quote is checked for L021. Otherwise
// the text is checked for a double quote at only one end, L022. Names pass false, since the reader
// removes no quotes from them.
void Linter::CheckQuotes(const Entry& entry, bool reader_strips, bool name) {
  const auto backquoted = [](std::string text) {
    std::replace(text.begin(), text.end(), '"', '`');
    return text;
  };
  // For data, `written` is the text before the reader removed its quotes, and `value` is what
  // remains after.
  const std::string& written = name ? entry.name : entry.written;
  const int column = name ? entry.name_column : entry.value_column;
  // The reader removes a matching pair of single or double quotes around the whole text.
  if (reader_strips && written.size() >= 2 && (written.front() == '"' || written.front() == '\'') &&
      written.back() == written.front()) {
    const char quote = written.front();
    const std::string_view inner = std::string_view(written).substr(1, written.size() - 2);
    // What the engine gets in the end: quotes inside it that no longer pair up at its ends show
    // that the outer ones were meant ("a" "b" gives a" "b); """x""" gives "x", as meant.
    const std::string_view result = quote == '"' ? StripQuotes(inner) : inner;
    // Nothing is reported when the result holds no quote of that kind, or still starts and ends
    // with one. For example, "\"a\" \"b\"" gives a" "b, which is reported, while """x""" gives
    // "x", as meant.
    if (result.find(quote) == std::string_view::npos ||
        (result.size() >= 2 && result.front() == quote && result.back() == quote)) {
      return;
    }
    // value_column is one past the quote the reader removed, so the quote itself is one column
    // earlier.
    const int at = column - 1;  // the quote the reader removed
    if (quote == '\'') {
      Report(entry.line, "L021", Severity::kError,
             "the text is wholly enclosed in single quotes, which the profile reader removes: "
             "the engine gets " + Shown(inner) + ". If the outer quotes are meant to stay, "
             "enclose the text in one more pair",
             at);
      return;
    }
    Report(entry.line, "L021", Severity::kError,
           "the text is wholly enclosed in double quotes, which the profile reader removes, and "
           "the engine then strips a double quote from each end of what is left: it works with " +
               Shown(StripQuotes(inner)) + ", not with the quoted text as written. Write "
               "backquotes, which the engine turns into double quotes, for quotes that are meant "
               "to stay: " +
               Shown(backquoted(inner.size() >= 2 && inner.front() == '"' && inner.back() == '"'
                                    ? std::string(inner)
                                    : written)),
           at);
    return;
  }
  const std::string& text = name ? entry.name : entry.value;
  // Only a text with a double quote at exactly one end is reported; quotes at both ends or at
  // neither are left alone.
  if (text.size() < 2 || (text.front() == '"') == (text.back() == '"')) return;
  const bool at_end = text.back() == '"';
  const std::string_view rest = at_end ? std::string_view(text).substr(0, text.size() - 1)
                                       : std::string_view(text).substr(1);
  // Further quotes or backquotes in what is left show that quoting was meant, which makes the
  // finding an error; otherwise it is a warning.
  const bool quoting = rest.find_first_of("\"`") != std::string_view::npos;
  Report(entry.line, "L022", quoting ? Severity::kError : Severity::kWarning,
         std::string("the engine strips the double quote at the ") + (at_end ? "end" : "start") +
             " of the " + (name ? "value name" : "text") + ", which has no partner at the " +
             (at_end ? "start" : "end") + ": it works with " + Shown(rest) +
             ". Write backquotes, which the engine turns into double quotes, for quotes that "
             "are meant to stay: " + Shown(backquoted(text)),
         column + (at_end ? static_cast<int>(text.size()) - 1 : 0));
}

// The text counts as a list only when it holds a ',' or ';' and every part around the separators
// holds a non-blank byte. So "A,B" is recorded, at its first separator's column, while "A," and "
// ; " are not.
void Linter::CheckListText(const Entry& entry, std::string_view text, int column) {
  const std::size_t separator = text.find_first_of(",;");
  if (separator == std::string_view::npos) return;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Each part around the separators holds a name.
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(",;", begin), text.size());
    const std::string_view part = text.substr(begin, end - begin);
    if (std::all_of(part.begin(), part.end(), blank)) return;
    begin = end + 1;
  }
  list_texts_.emplace_back(&entry, column + static_cast<int>(separator));
}

void Linter::CheckCoverage() {
  // Compares non-default values only, with key names and value names matched without regard to
  // case.
  const auto writes_value = [&](const Key& key, std::string_view name) {
    for (const Written& written : writes_) {
      if (!SameKey(written.key, key)) continue;
      for (const WrittenValue& value : written.values) {
        if (!value.is_default && EqualsIgnoringCase(value.name, name)) return true;
      }
    }
    return false;
  };
  for (const auto& [listed, column] : list_texts_) {
    const Entry* entry = listed;  // a lambda may not capture a structured binding everywhere
    const auto removal = std::find_if(removals_.begin(), removals_.end(),
                                      [&](const Removal& r) { return r.entry == entry; });
    // A value whose name really holds the separator, and which the script writes, is left alone.
    if (removal != removals_.end() && writes_value(removal->key, removal->value)) continue;
    Report(entry->line, "L023", Severity::kWarning,
           "UndoReg deletes one value named " + Shown(StripQuotes(entry->value)) +
               ": an UNINSTALL text names one value, not a list. Write an entry per value; as "
               "the reader reads only the first entry of a key name, spell the key name "
               "differently for each further value, for example with a backslash at its end (" +
               Shown(entry->name + "\\") + ")",
           column);
  }
  // L023 always runs, but the rules that compare the whole script, L024 and L025, run only with
  // coverage.
  if (!options_.coverage) return;

  // Without an UNINSTALL section, one finding says it for the whole script.
  if (!uninstall_read_) {
    // A single finding, at the first registry section that writes any value, stands for the whole
    // script.
    const auto first = std::find_if(writes_.begin(), writes_.end(),
                                    [](const Written& w) { return !w.values.empty(); });
    if (first == writes_.end()) return;
    Report(first->section->line, "L024", Severity::kWarning,
           "the script has no UNINSTALL section, so UndoReg removes nothing that its registry "
           "sections (this one first) write. Add an UNINSTALL section that names the "
           "program's own keys (an empty text removes a key with all below it)",
           first->section->name_column);
    return;
  }
  for (const Written& written : writes_) {
    const auto covers = [&](const WrittenValue& value) {
      return std::any_of(removals_.begin(), removals_.end(), [&](const Removal& removal) {
        // An empty value removes the key with all below it, so it covers every value written to
        // that key or below. A named value covers only a non-default value of the same name in the
        // same key.
        if (removal.value.empty()) return Contains(removal.key, written.key);
        return !value.is_default && SameKey(removal.key, written.key) &&
               EqualsIgnoringCase(removal.value, value.name);
      });
    };
    const std::size_t covered =
        static_cast<std::size_t>(std::count_if(written.values.begin(), written.values.end(), covers));
    if (written.values.empty() || covered == written.values.size()) continue;
    // A value whose line disables the rule is named on its own, so that its comment applies.
    const bool excused = std::any_of(written.values.begin(), written.values.end(),
                                     [&](const WrittenValue& v) { return DisabledOn(v.entry->line, "L024"); });
    const std::string key = Shown(written.section->name);
    // With nothing covered, one finding at the section. With some covered, one finding for each
    // value left behind.
    if (covered == 0 && !excused) {
      Report(written.section->line, "L024", Severity::kWarning,
             "nothing in UNINSTALL removes the key " + key + " or " +
                 Counted(written.values.size(), "value", "values") +
                 " this section writes: UndoReg leaves them behind. Add " +
                 Shown(written.section->name + "=") +
                 " to UNINSTALL if the key is the program's own, or an entry per value if "
                 "others keep values there too",
             written.section->name_column);
      continue;
    }
    for (const WrittenValue& value : written.values) {
      if (covers(value)) continue;
      Report(value.entry->line, "L024", Severity::kWarning,
             "nothing in UNINSTALL removes " +
                 (value.is_default ? std::string("the default value")
                                   : "the value " + Shown(value.entry->name)) +
                 " this line writes to " + key + ": UndoReg leaves it behind" +
                 (value.is_default ? ". UndoReg cannot delete a default value alone: only "
                                     "deleting the key removes it"
                                   : ". Add an UNINSTALL entry for it"),
             value.entry->name_column);
    }
  }
  for (const Removal& removal : removals_) {
    if (removal.value == "@") continue;  // L013 says what that deletes
    if (std::any_of(list_texts_.begin(), list_texts_.end(),
                    [&](const auto& listed) { return listed.first == removal.entry; })) {
      continue;  // L023 says what that deletes
    }
    // A key removal counts when some section that writes values lies at or below the removed key;
    // a value removal counts when some section writes that value to the same key.
    bool removes = false;
    for (const Written& written : writes_) {
      if (removal.value.empty()) {
        removes = removes || (!written.values.empty() && Contains(removal.key, written.key));
      }
    }
    if (!removal.value.empty()) removes = writes_value(removal.key, removal.value);
    if (removes) continue;
    // A note, not a warning, since removing what an earlier version wrote is expected.
    Report(removal.entry->line, "L025", Severity::kNote,
           "this entry removes nothing the script writes: no registry section writes " +
               (removal.value.empty() ? "to " + Shown(removal.entry->name) + " or below it"
                                      : "the value " + Shown(StripQuotes(removal.entry->value)) +
                                            " to " + Shown(removal.entry->name)) +
               ". That is right for what an earlier version wrote; otherwise check the names",
           removal.entry->name_column);
  }
}

// A lint comment: "; lint: disable L019, L006 -- why" for the whole script, or
// "; lint: disable-next-line L021 -- why" for the next line that is neither blank nor a comment.
// The reader takes any line that begins with ';' for a comment, so the engine never sees them.
void Linter::ReadDisables() {
  std::vector<Disable>& disables = disables_;
  const auto complain = [this](int line, std::string message) { Complain(line, std::move(message)); };
  for (std::size_t i = 0; i < file_.lines.size(); ++i) {
    // Only lines that the reader takes for comments can hold lint comments.
    if (!file_.comments[i]) continue;
    const int line = file_.lines[i].first;
    std::string_view text = std::string_view(file_.lines[i].second).substr(1);
    const auto skip = [&text](const char* chars) {
      text.remove_prefix(std::min(text.find_first_not_of(chars), text.size()));
    };
    skip(" \t");
    // "lint:" is matched without regard to case, as are the words after it.
    if (!StartsWithIgnoringCase(text, "lint:")) continue;
    text.remove_prefix(5);
    skip(" \t");
    const std::string_view word = text.substr(0, text.find_first_of(" \t"));
    text.remove_prefix(word.size());
    Disable disable{line, 0, {}, {}};
    if (EqualsIgnoringCase(word, "disable-next-line")) {
      // Comment lines and empty lines are passed over; the target is the number of the first line
      // of any other kind.
      std::size_t next = i + 1;
      while (next < file_.lines.size() &&
             (file_.comments[next] || file_.lines[next].second.empty())) {
        ++next;
      }
      if (next == file_.lines.size()) {
        complain(line, "the lint comment disables a rule for the next line, but no line follows");
        continue;
      }
      disable.target = file_.lines[next].first;
    } else if (!EqualsIgnoringCase(word, "disable")) {
      complain(line, "lint knows no " + Shown(word) + ": a lint comment reads '; lint: disable "
                     "Lnnn reason' (the whole script) or '; lint: disable-next-line Lnnn reason'");
      continue;
    }
    bool named = false;
    for (;;) {
      // IDs are separated by blanks and commas. An ID is 'L' or 'l' and three digits, with no
      // letter or digit after it. For example, "L019, L006 -- why" gives both, and the loop stops
      // at "--".
      skip(" \t,");
      const std::string_view id = text.substr(0, 4);
      const bool is_id = id.size() == 4 && (id[0] == 'L' || id[0] == 'l') &&
                         std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                         (text.size() == 4 || !IsAsciiAlnum(text[4]));
      if (!is_id) break;
      named = true;
      std::string rule = "L" + std::string(id.substr(1));
      // An unknown rule is reported, and the IDs after it are still read.
      if (std::none_of(kRules, kRules + kRuleCount, [&](const Rule& r) { return rule == r.id; })) {
        complain(line, "the lint comment names " + rule + ", which is no rule (lint --rules lists them)");
      } else {
        disable.rules.push_back(std::move(rule));
      }
      text.remove_prefix(4);
    }
    // The reason is whatever follows the IDs once blanks, dashes and colons have been skipped.
    skip(" \t-:");
    if (disable.rules.empty()) {
      // When IDs were named but none is a rule, each has already been reported, so no second
      // message is added.
      if (!named) complain(line, "the lint comment names no rule to disable");
      continue;
    }
    if (text.empty()) {
      complain(line, "the lint comment gives no reason: say after the rules why the finding "
                     "does not apply, for whoever reads the script next");
    }
    disable.used.assign(disable.rules.size(), false);
    disables.push_back(std::move(disable));
  }
}

// Used by CheckCoverage before ApplyDisables has run, and it marks nothing as used.
bool Linter::DisabledOn(int line, const char* rule) const {
  return std::any_of(disables_.begin(), disables_.end(), [&](const Disable& disable) {
    return (disable.target == 0 || disable.target == line) &&
           std::find(disable.rules.begin(), disable.rules.end(), rule) != disable.rules.end();
  });
}

// Each finding is checked against every disable, and every matching rule is marked used, so two
// comments that hide the same finding are both used. The findings about lint comments are appended
// after the filtering.
void Linter::ApplyDisables() {
  std::vector<Disable>& disables = disables_;
  const auto complain = [this](int line, std::string message) { Complain(line, std::move(message)); };
  std::vector<Finding> kept;
  for (Finding& finding : findings_) {
    bool disabled = false;
    for (Disable& disable : disables) {
      if (disable.target != 0 && disable.target != finding.line) continue;
      for (std::size_t r = 0; r < disable.rules.size(); ++r) {
        if (disable.rules[r] != finding.rule) continue;
        disable.used[r] = true;
        disabled = true;
      }
    }
    if (!disabled) kept.push_back(std::move(finding));
  }
  findings_ = std::move(kept);
  for (const Disable& disable : disables) {
    for (std::size_t r = 0; r < disable.rules.size(); ++r) {
      const std::string& rule = disable.rules[r];
      // Without the whole-script view those rules did not run, so their disables are not idle.
      if (disable.used[r] || (!options_.coverage && (rule == "L024" || rule == "L025"))) continue;
      complain(disable.line, "the lint comment disables " + rule + ", but " + rule +
                                 " finds nothing " +
                                 (disable.target == 0 ? std::string("in the script")
                                                      : "on line " + std::to_string(disable.target)) +
                                 ": remove it");
    }
  }
  findings_.insert(findings_.end(), comment_findings_.begin(), comment_findings_.end());
}

std::vector<const Entry*> Linter::ReachedEntries(const Section& section, bool uninstall) {
  std::vector<const Entry*> reached;
  for (std::size_t i = 0; i < section.entries.size(); ++i) {
    const Entry& entry = section.entries[i];
    if (entry.name.empty()) {
      // For example, with five entries and the empty name at index 1, 3 entries come after it.
      const std::size_t after = section.entries.size() - i - 1;
      Report(entry.line, "L017", Severity::kError,
             "an entry with no name before its '=' ends the reader's list of names: this entry " +
                 (after == 0 ? std::string("is")
                             : "and " + Counted(after, "entry", "entries") + " after it are") +
                 " never " + (uninstall ? "carried out" : "applied"));
      break;
    }
    const auto first = std::find_if(reached.begin(), reached.end(), [&](const Entry* seen) {
      return EqualsIgnoringCase(seen->name, entry.name);
    });
    if (first == reached.end()) {
      reached.push_back(&entry);
      continue;
    }
    const Entry& earlier = **first;
    // The texts compared are those left after the reader removed its quotes.
    const bool same_text = earlier.value == entry.value;
    std::string message = "the name " + Shown(entry.name) + " repeats the one on line " +
                          std::to_string(earlier.line) +
                          (earlier.name == entry.name ? "" : " (the names differ only in case)") +
                          ": the reader gives the first one's text, " + Shown(earlier.value) +
                          ", for both";
    if (same_text) {
      message += "; the repeat does nothing";
    } else if (uninstall) {
      message += ", so " + (entry.value.empty() ? "the key" : "the value " + Shown(entry.value)) +
                 " is never removed. To remove a second value of one key, spell the key name "
                 "differently, for example with a backslash at its end (" +
                 Shown(entry.name + "\\") +
                 "), which the reader takes for another name and the registry for the same key";
    } else {
      message += ", so this line's text is never written";
    }
    Report(entry.line, "L015", same_text ? Severity::kWarning : Severity::kError, message,
           entry.name_column);
  }
  return reached;
}

void Linter::CheckRegistrySection(const Section& section) {
  // A section with no entries is reported and nothing else in it is checked, not even its key
  // name.
  if (section.entries.empty()) {
    Report(section.line, "L020", Severity::kWarning,
           "the section " + Shown(section.name) +
               " has no entries: DoReg creates no key for it (a key comes into being only "
               "through a value written to it)");
    return;
  }
  std::string_view subkey;
  const RootKey* root = CheckKeyName(section.line, section.name, false, &subkey);
  // Stays null when the key name has no root or no key below it; the entries are still checked,
  // but nothing is recorded for coverage.
  Written* written = nullptr;
  if (root) {
    const Expansion key =
        CheckText(section.line, section.name_column + static_cast<int>(subkey.data() - section.name.data()),
                  subkey, Role::kSectionKey);
    // The key is stored in symbolic form, so CheckCoverage can compare it with UNINSTALL's keys
    // without a machine.
    written = &writes_.emplace_back(Written{&section, KeyOf(*root, Symbolic(subkey)), {}});
    // An empty key path writes straight into the root key; this is a warning, not an error.
    if (key.text.empty()) {
      Report(section.line, "L003", Severity::kWarning,
             "the section " + Shown(section.name) + " has an empty key path: its values are "
             "written straight into the root key " + std::string(root->name));
    }
  }
  for (const Entry* entry : ReachedEntries(section, false)) {
    // The reader leaves names quoted, and the engine strips one double quote from each end.
    const std::string_view name = StripQuotes(entry->name);
    const int name_column =
        entry->name_column + static_cast<int>(name.data() - entry->name.data());
    // This check is made here because CheckText skips its own length check for a value name longer
    // than 511 as written.
    if (name.size() > kMaxText) {
      Report(entry->line, "L008", Severity::kError,
             "the value name is " + Number(name.size()) + " characters long, past the " +
                 Number(kMaxText) + " the engine holds: " + kDoRegFails,
             entry->name_column);
    }
    const Expansion value_name = CheckText(entry->line, name_column, name, Role::kValueName);
    CheckQuotes(*entry, false, true);
    CheckQuotes(*entry, true, false);
    if (written != nullptr) {
      const std::string symbolic = Symbolic(name);
      // A name of "@", or one that is empty after stripping, writes the default value, which
      // UNINSTALL cannot remove by itself.
      written->values.push_back(WrittenValue{entry, symbolic, symbolic == "@" || symbolic.empty()});
    }

    // The reader hands over at most a block's worth, and the engine holds less after stripping.
    const std::string_view data =
        StripQuotes(std::string_view(entry->value).substr(0, kMaxEntryText));
    if (data.size() > kMaxText) {
      Report(entry->line, "L008", Severity::kError,
             "the data is " + Number(entry->value.size()) + " characters long" +
                 (entry->value.size() > kMaxEntryText
                      ? " (the reader cuts it to " + Number(kMaxEntryText) + ")"
                      : std::string()) +
                 ", past the " + Number(kMaxText) + " the engine holds: " + kDoRegFails,
             entry->value_column);
    }
    const int data_column =
        entry->value_column + static_cast<int>(data.data() - entry->value.data());
    const Expansion expanded = CheckText(entry->line, data_column, data, Role::kData);
    // Only "@" counts as the default here; a name empty after stripping, written "", takes
    // 'dword:' data, as L011's message advises.
    CheckValueData(entry->line, data_column, data, expanded, value_name.text == "@");
  }
}

void Linter::CheckUninstallSection(const Section& section) {
  for (const Entry* entry : ReachedEntries(section, true)) {
    std::string_view subkey;
    const RootKey* root = CheckKeyName(entry->line, entry->name, true, &subkey);
    Expansion key;
    if (root) {
      key = CheckText(entry->line,
                      entry->name_column + static_cast<int>(subkey.data() - entry->name.data()),
                      subkey, Role::kUninstallKey);
    }

    std::string_view text = entry->value;
    // The reader cuts the text before the engine strips it, so the rest of the checks see the cut
    // text.
    if (text.size() > kMaxUninstallText) {
      Report(entry->line, "L008", Severity::kError,
             "the text is " + Number(text.size()) + " characters long: the reader cuts it to " +
                 Number(kMaxUninstallText) + ", so UndoReg deletes a value of another name",
             entry->value_column);
      text = text.substr(0, kMaxUninstallText);
    }
    const std::string_view stripped = StripQuotes(text);
    const int value_column =
        entry->value_column + static_cast<int>(stripped.data() - entry->value.data());
    const Expansion value = CheckText(entry->line, value_column, stripped, Role::kUninstallValue);
    CheckQuotes(*entry, true, false);
    if (root) {
      // The engine strips quotes off the key path after expanding it.
      removals_.push_back(Removal{entry, KeyOf(*root, std::string(StripQuotes(Symbolic(subkey)))),
                                  Symbolic(stripped)});
    }
    // A text holding a macro cannot be known here, so the "@", list and shared-key checks are
    // skipped.
    if (!value.macros.empty()) continue;
    if (value.text == "@") {
      Report(entry->line, "L013", Severity::kError,
             "the text \"@\" deletes a value named \"@\", not the key's default value: UndoReg "
             "gives \"@\" no special meaning and cannot delete a default value alone. Delete "
             "the whole key (an empty text) if it is the script's own",
             value_column);
      continue;
    }
    CheckListText(*entry, value.text, value_column);
    // The shared-key check applies only to deleting a whole key, an empty text, with a key path
    // that holds no macro.
    if (!root || !key.macros.empty() || !value.text.empty()) continue;
    // The engine strips quotes from the key path after expanding it.
    const std::string path(StripQuotes(key.text));
    const std::vector<std::string> parts = SplitKey(path);
    const std::string root_name(root->name);
    // No parts left means the root key itself, which the engine refuses to delete.
    if (parts.empty()) {
      Report(entry->line, "L014", Severity::kError,
             "the empty text asks to delete the root key " + root_name +
                 " with everything below it, which the engine refuses: " + kUndoRegFails);
    } else if (IsSharedKey(*root, parts)) {
      Report(entry->line, "L014", Severity::kError,
             "the empty text deletes " + Shown(root_name + "\\" + path) +
                 " with everything below it, a key that Windows and other programs keep their "
                 "settings in. Name the script's own key, or remove single values by naming "
                 "them");
    }
  }
}

// The section's lines run from its header to the line before the next section's header. Empty
// lines and lines starting with ';' are skipped. This depends on the sections being listed in line
// order.
void Linter::CheckBytes(const Section& section) {
  const std::size_t first = static_cast<std::size_t>(section.line - 1);
  std::size_t last = file_.lines.size();
  for (const Section& other : file_.sections) {
    if (other.line > section.line) {
      last = static_cast<std::size_t>(other.line - 1);
      break;
    }
  }
  for (std::size_t i = first; i < last; ++i) {
    const std::string& text = file_.lines[i].second;
    if (text.empty() || text.front() == ';' || !HasHighBytes(text)) continue;
    std::string message = "the line holds bytes outside ASCII, which the engine writes unchanged "
                          "and the target system reads in its ANSI code page; assuming " +
                          CodePageName() + " they read " + Shown(text);
    // The extra hint is given only when the bytes also read as valid UTF-8.
    if (winrules::codepage::LooksLikeUtf8(text)) {
      message += ". They look like UTF-8: save the script in the target system's code page";
    }
    Report(file_.lines[i].first, "L016", Severity::kWarning, message);
  }
}

std::vector<Finding> Linter::Run(std::string_view bytes) {
  // A UTF-16 file gives this single finding, and nothing else is read or checked, not even the
  // lint comments.
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    Report(1, "L016", Severity::kWarning,
           "the file is UTF-16 text; the lint reads only scripts in an ANSI code page, so it "
           "checked nothing else");
    return findings_;
  }
  file_ = ReadScript(bytes);
  // The lint comments are read before any check, since CheckCoverage asks DisabledOn about them.
  ReadDisables();
  CheckFileForm(bytes);
  CheckReaderLines();
  // CheckDuplicateSections fills reached_, which CheckNameLists and the loop below both read.
  CheckDuplicateSections();
  CheckNameLists();
  for (std::size_t i = 0; i < file_.sections.size(); ++i) {
    const Section& section = file_.sections[i];
    // Repeated sections and sections with an empty name are never listed by the reader, so they
    // are not checked.
    if (!reached_[i] || section.name.empty()) continue;
    const char* subkey = nullptr;
    if (regscript::ParseRootKey(section.name.c_str(), &subkey) != nullptr) {
      CheckRegistrySection(section);
      CheckBytes(section);
    } else if (EqualsIgnoringCase(section.name, regscript::kUninstallSection)) {
      uninstall_read_ = true;
      CheckUninstallSection(section);
      CheckBytes(section);
    } else {
      CheckOtherSection(section);
    }
  }
  const struct {
    const std::optional<std::string>& path;
    const char* macro;
    int first_use;
  } contexts[] = {{options_.path0, "$0", first_use_path0_},
                  {options_.path4, "$4", first_use_path4_}};
  for (const auto& context : contexts) {
    if (!context.path || context.first_use == 0) continue;
    // The length includes the backslash that Expand adds. For example, a 259-byte path without one
    // comes to 260, past 259, and is reported once, at the first line that uses it.
    const std::size_t length =
        context.path->size() + (context.path->empty() || context.path->back() != '\\' ? 1 : 0);
    if (length <= kMaxMacroValue) continue;
    Report(context.first_use, "L008", Severity::kError,
           std::string("the path given for ") + context.macro + " is " + Number(length) +
               " characters with its backslash, past the " + Number(kMaxMacroValue) +
               " a macro's value may have: every text that uses " + context.macro +
               " fails to expand, the first on this line");
  }
  // Coverage is checked after every section, since it compares what the whole script writes with
  // what it removes; the disables are applied after that, so they cover every finding.
  CheckCoverage();
  ApplyDisables();
  // The stable sort keeps the order in which findings were made at the same line and column.
  std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return findings_;
}

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;  // messages are UTF-8 already
    }
  }
  return out + "\"";
}

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  return "error";
}

}  // namespace

// Reads sections and entries as the profile reader does, with 1-based columns. column_in turns a
// view into the script into a column by subtracting the line's offset, so `part` must point into
// `script`.
std::vector<ScriptSection> ReadSections(std::string_view script) {
  // The columns come from the same reader's classification of each line.
  const std::vector<winrules::profile::Line> lines = winrules::profile::Lines(script);
  const auto column_in = [&](int number, std::string_view part) {
    const winrules::profile::Line& line = lines[static_cast<std::size_t>(number - 1)];
    return static_cast<int>(part.data() - script.data() - line.offset + 1);
  };
  std::vector<ScriptSection> sections;
  for (const winrules::profile::Section& section : winrules::profile::Parse(script).sections) {
    ScriptSection& read = sections.emplace_back(ScriptSection{section.line, section.name, {}});
    const winrules::profile::Line& header = lines[static_cast<std::size_t>(section.line - 1)];
    // An empty name takes the column one past the line's first non-blank column.
    read.name_column = header.name.empty() ? static_cast<int>(header.column) + 1
                                           : column_in(section.line, header.name);
    for (const winrules::profile::Entry& entry : section.entries) {
      // Lines with no '=' are left out, as the engine never sees them.
      if (!entry.has_equals) continue;
      const winrules::profile::Line& line = lines[static_cast<std::size_t>(entry.line - 1)];
      const std::string_view value = winrules::profile::Unquote(entry.value);
      int value_column = static_cast<int>(line.column);
      if (!line.value.empty()) {
        // The value's column moves one to the right when Unquote removed a leading quote, so that
        // it points at the first byte that is kept.
        value_column = column_in(entry.line, line.value) + (value.size() < entry.value.size());
      } else if (const std::size_t equals = line.text.find('='); equals != line.text.npos) {
        value_column = column_in(entry.line, line.text.substr(equals + 1));
      }
      read.entries.push_back(ScriptEntry{entry.line, entry.key, std::string(value),
                                         static_cast<int>(line.column), value_column,
                                         entry.value});
    }
  }
  return sections;
}

// A new Linter for each call, so no state is kept between scripts.
std::vector<Finding> Check(std::string_view script, const Options& options) {
  return Linter(options).Run(script);
}

// Explains a DoReg or UndoReg run after the fact: it notes what the reader finds, and for a run
// that returned 0 it walks the entries in the engine's order to the first text that fails, giving
// lint's error on that line as the reason where there is one.
std::vector<std::string> ExplainRun(const RunToExplain& run, const Options& options) {
  const std::string name = run.undo ? "UndoReg" : "DoReg";
  std::vector<std::string> lines;
  if (!run.bytes) {
    lines.push_back("note: the script " + run.script_name + " does not exist: " + name +
                    " returns 1 for a missing script and changes nothing");
    return lines;
  }
  const std::vector<ScriptSection> sections = ReadSections(*run.bytes);
  // The sections the reader lists: the first of each name, `[]` never.
  std::vector<const ScriptSection*> listed;
  for (const ScriptSection& section : sections) {
    if (section.name.empty()) continue;
    if (std::none_of(listed.begin(), listed.end(), [&](const ScriptSection* seen) {
          return EqualsIgnoringCase(seen->name, section.name);
        })) {
      listed.push_back(&section);
    }
  }
  const auto uninstall = std::find_if(listed.begin(), listed.end(), [](const ScriptSection* s) {
    return EqualsIgnoringCase(s->name, regscript::kUninstallSection);
  });
  if (listed.empty()) {
    // A byte-order mark (UTF-8 or UTF-16) hides a section rather than leaving the script empty;
    // the warning below says how.
    const std::string_view text = *run.bytes;
    const bool marked = text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE") ||
                        text.starts_with("\xFE\xFF");
    lines.push_back("note: the script " + run.script_name +
                    (marked ? " holds no section the reader can find"
                            : " is empty: the reader finds no section in it") +
                    ", and " + name + " returns 1 for it and changes nothing");
  } else if (run.undo && uninstall == listed.end()) {
    lines.push_back("note: the script " + run.script_name +
                    " has no UNINSTALL section: UndoReg returns 1 for it and removes nothing");
  }
  const std::vector<Finding> findings = Check(*run.bytes, options);
  for (const Finding& finding : findings) {
    // A byte-order mark that hides the first section, or a UTF-16 file the reader cannot read.
    if (finding.rule == "L016" && finding.line == 1 &&
        (finding.severity == Severity::kError ||
         finding.message.find("UTF-16") != std::string::npos)) {
      lines.push_back("warning: line 1: " + finding.message);
    }
  }
  // Any result other than 0 is not traced further: only a run that stopped with 0 gets a "stopped
  // at" line.
  if (run.result != 0) return lines;

  // The entries in the order the engine reads them, and the first whose texts fail.
  const auto reached = [](const ScriptSection& section) {
    std::vector<const ScriptEntry*> entries;
    for (const ScriptEntry& entry : section.entries) {
      if (entry.name.empty()) break;
      if (std::none_of(entries.begin(), entries.end(), [&](const ScriptEntry* seen) {
            return EqualsIgnoringCase(seen->name, entry.name);
          })) {
        entries.push_back(&entry);
      }
    }
    return entries;
  };
  // A text fits when it is no longer than 511 and run.expands says that it expands on the machine.
  const auto fits = [&](std::string_view text) {
    return text.size() <= kMaxText && run.expands(std::string(text));
  };
  struct Stop {
    int line;         // the entry's
    int reason_line;  // where lint's reason stands (the section's line for its key path)
    std::string what;
  };
  std::optional<Stop> stop;
  std::string failed_text;
  // failed_text is set before each test, so the reason can quote the text that failed.
  const auto key_fails = [&](const std::string& key_name) -> std::optional<std::string> {
    const char* subkey = nullptr;
    if (regscript::ParseRootKey(key_name.c_str(), &subkey) == nullptr) {
      return "the key name begins with no root key name";
    }
    if (subkey == nullptr) return "the key name names no key below its root";
    failed_text = subkey;
    if (!fits(subkey)) return "the key path does not expand here";
    return std::nullopt;
  };
  const auto text_fails = [&](std::string_view text) {
    failed_text = std::string(text);
    return !fits(text);
  };
  // The section's key is tested again for each entry, so a section with no reached entries never
  // stops the run; a section with no root is passed over, as the engine does.
  if (!run.undo) {
    for (const ScriptSection* section : listed) {
      const char* subkey = nullptr;
      if (regscript::ParseRootKey(section->name.c_str(), &subkey) == nullptr) continue;
      for (const ScriptEntry* entry : reached(*section)) {
        // A key failure stops the run at the section's first entry, while lint's reason for it
        // stands on the section's line.
        if (const std::optional<std::string> why = key_fails(section->name)) {
          stop = Stop{entry->line, section->line, *why + " (line " + std::to_string(section->line) + ")"};
        } else if (text_fails(StripQuotes(entry->name))) {
          stop = Stop{entry->line, entry->line, "the value name does not expand here"};
        } else if (text_fails(StripQuotes(std::string_view(entry->value).substr(0, kMaxEntryText)))) {
          stop = Stop{entry->line, entry->line, "the data does not expand here"};
        }
        if (stop) break;
      }
      if (stop) break;
    }
  } else if (uninstall != listed.end()) {
    for (const ScriptEntry* entry : reached(**uninstall)) {
      if (const std::optional<std::string> why = key_fails(entry->name)) {
        stop = Stop{entry->line, entry->line, *why};
      } else if (text_fails(StripQuotes(std::string_view(entry->value).substr(0, kMaxUninstallText)))) {
        stop = Stop{entry->line, entry->line, "the value name to delete does not expand here"};
      }
      if (stop) break;
    }
  }
  if (!stop) {
    // No text failed, so the registry itself must have refused the write or the deletion.
    std::string line = "note: every entry's texts expand here, so the registry refused " +
                       std::string(run.undo ? "to delete a key" : "a write") +
                       " (the changes below show how far the run got)";
    lines.push_back(line);
    return lines;
  }
  // Lint's words for that line, where it has any.
  std::string reason;
  for (const Finding& finding : findings) {
    // Every lint error on that line is joined, separated by "; ".
    if (finding.line != stop->reason_line || finding.severity != Severity::kError) continue;
    reason += (reason.empty() ? "" : "; ") + finding.rule + " " + finding.message;
  }
  // Without a lint error, the cause is guessed from the text: too long, a short form, or otherwise
  // a missing folder or context path.
  if (reason.empty()) {
    reason = stop->what + " ('" + failed_text + "'): " +
             (failed_text.size() > kMaxText ? "it is longer than the engine's " + Number(kMaxText) +
                                                  " characters"
              : failed_text.find("$*") != std::string::npos
                  ? "a short form ($*) needs its path to exist on the machine"
                  : "a folder it names is not there on this machine, or the context path it uses "
                    "is missing or too long");
  }
  lines.push_back("stopped at line " + std::to_string(stop->line) + ": " + reason);
  return lines;
}

bool HasError(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.severity == Severity::kError; });
}

std::string FormatText(const std::string& file, const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& finding : findings) {
    // One line per finding, in the form file:line:column: rule severity: message.
    out += file + ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column) +
           ": " + finding.rule + " " + SeverityName(finding.severity) + ": " + finding.message +
           "\n";
  }
  return out;
}

std::string FormatGcc(const std::string& file, const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& finding : findings) {
    // The same position, with the rule put last in brackets, the form of a compiler's diagnostics.
    out += file + ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column) +
           ": " + SeverityName(finding.severity) + ": " + finding.message + " [" + finding.rule +
           "]\n";
  }
  return out;
}

void Counts::Add(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    // Each finding adds one to the count for its severity.
    switch (finding.severity) {
      case Severity::kError: ++errors; break;
      case Severity::kWarning: ++warnings; break;
      case Severity::kNote: ++notes; break;
    }
  }
}

std::string Summary(std::size_t files, const Counts& counts) {
  // The noun gets an 's' except for exactly 1, so the line reads "1 file checked: 0 errors, 2
  // warnings, 1 note".
  const auto count = [](std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  return count(files, "file") + " checked: " + count(counts.errors, "error") + ", " +
         count(counts.warnings, "warning") + ", " + count(counts.notes, "note") + "\n";
}

std::string FormatJson(const std::string& file, const std::vector<Finding>& findings) {
  Counts counts;
  counts.Add(findings);
  std::string list;
  for (const Finding& finding : findings) {
    // Built by hand with a two-space indent; a script with no findings gives "findings": [].
    list += std::string(list.empty() ? "\n    " : ",\n    ") +
            "{\"line\": " + std::to_string(finding.line) +
            ", \"column\": " + std::to_string(finding.column) + ", \"rule\": \"" + finding.rule +
            "\", \"severity\": \"" + SeverityName(finding.severity) +
            "\", \"message\": " + JsonText(finding.message) + "}";
  }
  // A host file name that is not UTF-8 is shown byte by byte as Latin-1.
  std::string shown_file;
  if (winrules::codepage::LooksLikeUtf8(file)) {
    shown_file = file;
  } else {
    // Each byte becomes the code point of the same value, so that the JSON holds valid UTF-8
    // whatever the file name's encoding.
    for (const char c : file) winrules::codepage::AppendUtf8(static_cast<unsigned char>(c), &shown_file);
  }
  return "{\n  \"file\": " + JsonText(shown_file) +
         ",\n  \"errors\": " + std::to_string(counts.errors) +
         ",\n  \"warnings\": " + std::to_string(counts.warnings) +
         ",\n  \"notes\": " + std::to_string(counts.notes) +
         ",\n  \"findings\": [" + list + (list.empty() ? "]" : "\n  ]") + "\n}\n";
}

}  // namespace ardentix::lint

namespace ardentix::lint {

// A path whose first name is no root key the engine knows is treated as shared. A root alone gives
// no parts, which IsSharedKey always takes as shared.
bool IsSharedKeyPath(std::string_view path) {
  const std::size_t backslash = path.find('\\');
  const winrules::RootKey* root = winrules::FindRootKey(path.substr(0, backslash));
  if (root == nullptr) return true;
  return IsSharedKey(*root, backslash == std::string_view::npos
                                ? std::vector<std::string>()
                                : SplitKey(path.substr(backslash + 1)));
}

}  // namespace ardentix::lint
