// convert: a registry file as a registry script that writes the same values (with an UNINSTALL
// section that removes them), and a registry script as the registry files its apply and undo
// amount to on the machine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_table.h"
#include "winrules/regfile.h"

namespace ardentix::cli {

// The conversions themselves, without the command's files and messages. Both work on the
// current model machine: the first reads it, the second runs the script on it (and so changes
// it; the command runs it on a copy).

// What the script cannot do as the .reg file does, at a line of the file: the text begins "not
// converted: " (the script leaves it out) or "not undone: " (written, but left by UNINSTALL).
struct ConvertProblem {
  int line;
  std::string text;
};

// A .reg file as a script: the script's text, what it writes, and its problems by line.
struct ScriptOutput {
  std::string text;
  std::size_t keys = 0;
  std::size_t values = 0;
  std::vector<std::string> trees;  // keys the UNINSTALL section deletes whole
  std::size_t value_deletions = 0;
  std::vector<ConvertProblem> problems;
};
struct RegConversion {
  bool parsed = false;  // false: the file does not parse, and `error` names the line
  winrules::regfile::ParseError error;
  ScriptOutput script;
};
// `bytes` are the file's (REGEDIT4 or 5.00, whose texts become bytes of `code_page`);
// `source_name` is named in the script's first comment; path0 and path4 may be empty.
RegConversion ConvertRegBytes(std::string_view bytes, int code_page, const std::string& source_name,
                              const std::string& path0, const std::string& path4);

// A script on the machine (a Windows path) as two .reg texts: what its DoReg writes, and what
// its UndoReg then removes, in REGEDIT4 (`format` 4) or the 5.00 form in `code_page`. The texts
// are made only when both exports return 1, and only when each imports as what it stands for.
struct RegOutput {
  int applied = 0;  // DoReg's result
  int undone = 0;   // UndoReg's, run after it
  std::string refused;  // why a text would import otherwise (then neither text is made)
  std::string apply_text;
  std::string undo_text;
  std::size_t apply_keys = 0;
  std::size_t undo_keys = 0;
};
RegOutput ConvertScriptOnMachine(const std::string& script_path, int format, int code_page,
                                 const std::string& path0, const std::string& path4);

// A value name for convert's messages: quoted, "@" for the default value, control bytes escaped.
std::string Label(std::string_view name);

}  // namespace ardentix::cli
