// Registry script lint: finds what the engine would silently skip, fail on or read otherwise
// than the author meant, from the script's bytes alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regscript/script_rules.h"

namespace ardentix::lint {

enum class Severity { kWarning, kError };

struct Finding {
  int line;              // 1-based; CR, LF and CRLF each end a line, as the reader counts them
  std::string rule;      // "L001" ...
  Severity severity;
  std::string message;   // UTF-8: script bytes are shown as the assumed code page reads them
};

struct Options {
  // The script is run through RegisterFolvan or UnregisterFolvan, which give "$4" no value.
  bool through_register = false;
  // The texts "$0" and "$4" stand for, when known: used for the length limits.
  std::optional<std::string> path0;
  std::optional<std::string> path4;
  // The ANSI code page that the target system reads the script's bytes in: 1251 or 1252.
  int code_page = 1252;
};

// One rule: its number and what it looks for. Most rules give errors only or warnings only; where
// one gives both, the milder case is the warning (a repeated name with the same text, say). The
// table lives with the engine, whose install log names the same rules.
using Rule = regscript::ScriptRule;
inline constexpr const Rule* kRules = regscript::kScriptRules;
inline constexpr int kRuleCount = regscript::kScriptRuleCount;

// The findings for a script, ordered by line.
std::vector<Finding> Check(std::string_view script, const Options& options);

// `FILE:LINE: Lnnn error|warning: message`, one line each.
std::string FormatText(const std::string& file, const std::vector<Finding>& findings);

// {"file": ..., "errors": n, "warnings": n, "findings": [{"line", "rule", "severity",
// "message"}, ...]}
std::string FormatJson(const std::string& file, const std::vector<Finding>& findings);

bool HasError(const std::vector<Finding>& findings);

// An entry with '=' as the lint reads it: the profile reader's key and text, and its line.
struct ScriptEntry {
  int line;
  std::string name;   // trimmed; the reader never strips quotes from names
  std::string value;  // trimmed, with the reader's quote pair removed
};

// A section as the lint reads it, in file order; repeated names and `[]` are kept, as the file
// holds them (the reader reads only the first of a name and never lists `[]`).
struct ScriptSection {
  int line;
  std::string name;
  std::vector<ScriptEntry> entries;  // lines with '=', in file order
};

// The sections and entries of a script, read with the profile reader's own parser.
std::vector<ScriptSection> ReadSections(std::string_view script);

}  // namespace ardentix::lint
