// One lint run: what the checks see and how they report. The walk (linter.cpp) reads the script
// as the engine does and hands each part to the checks of its kind (checks.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lint/lint.h"
#include "cli/lint/script.h"
#include "cli/lint/text.h"
#include "winrules/rootkeys.h"

namespace ardentix::lint {

// A section name or an UNINSTALL entry name as ParseRootKey reads it.
struct KeyName {
  int line;
  std::string_view name;
  bool uninstall;
  const winrules::RootKey* root;  // the root the engine finds; null when none
  bool has_subkey;                // a backslash follows somewhere: the engine has a key path
  std::string_view subkey;        // the key path after that backslash
  int subkey_column;
};

// A section's key path after its text was scanned.
struct KeyPath {
  const KeyName& name;
  const Text& path;
};

// A key as the registry holds it: HKEY_CLASSES_ROOT is the machine's Software\Classes.
struct Key {
  std::string root;
  std::vector<std::string> parts;
};

// What the registry sections write and UNINSTALL removes, for the whole-script checks. Macros
// stay symbols ("$0\\"); the engine's other rewrites are made.
Key KeyOf(const winrules::RootKey& root, const std::string& path);
std::vector<std::string> SplitKey(std::string_view path);

struct WrittenValue {
  const ScriptEntry* entry;
  std::string name;  // symbolic, quotes stripped
  bool is_default;   // "@", or a name empty after stripping
};

struct Written {
  const ScriptSection* section;
  Key key;
  std::vector<WrittenValue> values;
};

struct Removal {
  const ScriptEntry* entry;
  Key key;
  std::string value;  // symbolic; empty: the key with all below it
};

// A section the engine reads: a registry section or UNINSTALL.
struct SectionWalk {
  const ScriptSection& section;
  bool uninstall;
  Reach reach;
};

// An entry of a registry section, with its texts as the engine expands them.
struct RegistryEntry {
  const ScriptSection& section;
  const ScriptEntry& entry;
  Text name;  // quotes stripped
  Text data;  // the text the reader hands over (cut to its block), quotes stripped
};

// An entry of UNINSTALL.
struct UninstallEntry {
  const ScriptEntry& entry;
  const KeyName& key;
  const Text* key_path;  // null when the name has no root or no key path
  Text value;            // the text the reader hands over (cut to its block), quotes stripped
};

// A lint comment: "; lint: disable L019, L006 -- why" for the whole script, or
// "; lint: disable-next-line L021 -- why" for the next line that is neither blank nor a comment.
struct Disable {
  int line;
  int target;  // 0: the whole script
  std::vector<std::string> rules;
  std::vector<bool> used;
};

class Lint {
 public:
  Lint(const Options& options, std::string_view bytes) : options(options), bytes(bytes) {}

  // The checks' findings, after the lint comments, ordered by line and column.
  std::vector<Finding> Run();

  // A column of 0 stands for the line's first non-blank byte.
  void Report(int line, const char* rule, Severity severity, std::string message, int column = 0);
  // A finding about a lint comment: kept apart, as no comment disables those.
  void Complain(int line, std::string message);
  int LineColumn(int line) const;
  // A script text quoted for a message, as the target system shows its bytes.
  std::string Shown(std::string_view text) const;
  std::string CodePageName() const;
  bool DisabledOn(int line, const char* rule) const;

  const Options& options;
  const std::string_view bytes;
  ScriptFile file;
  Listing listing;
  bool first_section_lost = false;  // a byte-order mark hides the first section
  bool uninstall_read = false;
  int first_use_path0 = 0;  // the first line that uses "$0", or 0
  int first_use_path4 = 0;
  std::vector<Written> writes;
  std::vector<Removal> removals;
  // UNINSTALL texts like "A,B", and the column of their first comma or semicolon.
  std::vector<std::pair<const ScriptEntry*, int>> list_texts;
  std::vector<Disable> disables;
  std::vector<Finding> comment_findings;
  std::vector<Finding> findings;

 private:
  void WalkRegistrySection(const ScriptSection& section);
  void WalkUninstall(const ScriptSection& section);
  void CheckText(Text& text);
  KeyName ReadKeyName(int line, std::string_view name, int name_column, bool uninstall) const;
};

// Helpers the checks' messages share.
std::string Number(std::size_t n);  // "32,765"
std::string Counted(std::size_t n, const char* one, const char* many);
std::string Hex(std::uint32_t n);   // "0x0000000a"

}  // namespace ardentix::lint
