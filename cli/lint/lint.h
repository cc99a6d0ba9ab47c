// Registry script lint: finds what the engine would silently skip, fail on or read otherwise
// than the author meant, from the script's bytes alone. The one header of lint for the rest of
// the command; the files beside it hold its checks, one small function per rule.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/envelope.h"
#include "regscript/script_rules.h"

namespace ardentix::lint {

// A note points at something that is most likely harmless but worth a look.
enum class Severity { kWarning, kError, kNote };

struct Finding {
  int line;              // 1-based; CR, LF and CRLF each end a line, as the reader counts them
  std::string rule;      // "L001" ...
  Severity severity;
  std::string message;   // UTF-8: script bytes are shown as the assumed code page reads them
  int column = 0;        // 1-based byte column in the line: where the text it is about begins
};

struct Options {
  // The script is run through RegisterFolvan or UnregisterFolvan, which give "$4" no value.
  bool through_register = false;
  // The texts "$0" and "$4" stand for, when known: used for the length limits.
  std::optional<std::string> path0;
  std::optional<std::string> path4;
  // The ANSI code page that the target system reads the script's bytes in: 1251 or 1252.
  int code_page = 1252;
  // Weigh the script as a whole: what its registry sections write against what its UNINSTALL
  // section removes (L024, L025). The command turns it on; a caller checking one rule's fragment
  // leaves it off.
  bool coverage = false;
};

// One rule: its number and what it looks for. Most rules give errors only or warnings only; where
// one gives both, the milder case is the warning (a repeated name with the same text, say). The
// table lives with the engine, whose install log names the same rules.
using Rule = regscript::ScriptRule;
inline constexpr const Rule* kRules = regscript::kScriptRules;
inline constexpr int kRuleCount = regscript::kScriptRuleCount;

// The findings for a script, ordered by line and column.
std::vector<Finding> Check(std::string_view script, const Options& options);

// `FILE:LINE:COLUMN: Lnnn error|warning|note: message`, one line each.
std::string FormatText(const std::string& file, const std::vector<Finding>& findings);

// `FILE:LINE:COLUMN: error|warning|note: message [Lnnn]`, one line each, as compilers write them
// for editors to read.
std::string FormatGcc(const std::string& file, const std::vector<Finding>& findings);

// The findings as the JSON report's list: [{"file", "line", "column", "rule", "severity",
// "message"}, ...]. A host file name that is not UTF-8 is shown byte by byte as Latin-1.
cli::Json JsonFindings(const std::string& file, const std::vector<Finding>& findings);

// How many findings of each severity.
struct Counts {
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t notes = 0;
  void Add(const std::vector<Finding>& findings);
};

// "2 files checked: 1 error, 3 warnings, 1 note".
std::string Summary(std::size_t files, const Counts& counts);

bool HasError(const std::vector<Finding>& findings);

// What a run of DoReg or UndoReg on a script needs explained, in lint's words: a missing or empty
// script, a byte-order mark that hides the first section, and for a result of 0 the entry the
// run stopped at and why. `expands` tells whether a text (already stripped of its quotes) expands
// on the machine the run used. Each line is "note: ...", "warning: ..." or "stopped at ...".
struct RunToExplain {
  std::string script_name;                   // as the user named it
  std::optional<std::string_view> bytes;     // nullopt: the file does not exist
  bool undo = false;                         // UndoReg, not DoReg
  int result = 1;                            // what the export returned
  std::function<bool(const std::string&)> expands;
  bool findings_shown = false;  // lint's findings were shown before the run: not said again
};
std::vector<std::string> ExplainRun(const RunToExplain& run, const Options& options);

// An entry with '=' as the lint reads it: the profile reader's key and text, and its line.
struct ScriptEntry {
  int line;
  std::string name;   // trimmed; the reader never strips quotes from names
  std::string value;  // trimmed, with the reader's quote pair removed
  int name_column = 0;   // 1-based byte columns of the name and of the value as the reader
  int value_column = 0;  // delivers it (past a quote it removed)
  std::string written;   // the value as the file holds it, trimmed, quotes kept
};

// A section as the lint reads it, in file order; repeated names and `[]` are kept, as the file
// holds them (the reader reads only the first of a name and never lists `[]`).
struct ScriptSection {
  int line;
  std::string name;
  std::vector<ScriptEntry> entries;  // lines with '=', in file order
  int name_column = 0;               // of the name's first byte, after the '['
};

// Whether deleting the tree of `path` (a full root key name, a backslash and a key path) takes
// other programs' keys with it, as L014 judges it: a root, Software, Microsoft's keys, CLSID...
bool IsSharedKeyPath(std::string_view path);

// The sections and entries of a script, read with the profile reader's own parser.
std::vector<ScriptSection> ReadSections(std::string_view script);

}  // namespace ardentix::lint
