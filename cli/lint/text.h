// A script text as the engine reads it, for the checks: its macros and backslash runs from the
// engine's own scanner, what it expands to, and what a failure stops, by where the text stands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lint/lint.h"
#include "regscript/regscript.h"
#include "regscript/scanner.h"

namespace ardentix::lint {

// The engine's limits, from its buffers (each holds a text and its terminating NUL).
constexpr std::size_t kMaxText = regscript::kTextBufferSize - 1;              // 511
constexpr std::size_t kMaxEntryText = regscript::kEntryTextBlockSize - 1;     // 1,023
constexpr std::size_t kMaxUninstallText = regscript::kUninstallTextSize - 1;  // 511
constexpr std::size_t kMaxMacroValue = regscript::kPathBufferSize - 1;        // 259
// The reader cuts a longer list and returns the size less two, as it does for a list that just
// fits; the engine refuses such a list, so names with their NULs may take 32,765 bytes.
constexpr std::size_t kMaxNameListBytes = regscript::kListBlockSize - 3;      // 32,765

// A macro as the engine's scanner reads it, by its place in the text.
struct Macro {
  std::size_t pos;  // of the '$'
  std::size_t end;  // past the macro character (or the end of the text)
  bool short_form;
  char code;  // '\0' when the text ends first
};

struct BackslashRun {
  std::size_t pos;
  std::size_t length;
  std::optional<std::size_t> after_macro;  // the position of the macro it follows directly
};

struct Expansion {
  // The expanded text with "C:\" standing for each folder, short form and unknown context string.
  std::string text;
  std::size_t min_length = 0;  // the shortest the real expansion can be
  std::vector<Macro> macros;
  std::vector<BackslashRun> runs;
};

// With `symbolic`, each macro stands as itself ("$0\\", "$*9\\"), for comparing texts.
Expansion Expand(std::string_view text, const Options& options, bool symbolic = false);

// The text with the engine's rewrites made and each macro standing as itself.
std::string Symbolic(std::string_view text);

// Whether ExpandMacros can give `macro` a value: a folder code, or "$0"/"$4" where the caller
// gives one ("$4" has none through RegisterFolvan and UnregisterFolvan).
bool MacroHasValue(const Macro& macro, const Options& options);

// The value "$0" or "$4" has for the caller's `path`: the path with a backslash at its end, as
// the engine makes it.
std::string ContextValue(const std::string& path);

// A letter or a digit of ASCII.
bool IsAsciiAlnum(char c);

// What a macro character stands for, in words: "the Fonts folder", "the caller's first path".
const char* MacroMeaning(char code);

// Where a text comes from: what the engine does with it and what a failure stops.
enum class Role { kSectionKey, kValueName, kData, kUninstallKey, kUninstallValue };

bool IsKeyPath(Role role);
const char* FailureOf(Role role);  // "DoReg stops with 0 at this entry ..."
const char* RoleName(Role role);   // "key path", "value name", ...

inline constexpr char kDoRegFails[] =
    "DoReg stops with 0 at this entry (the values written before it stay, nothing after it is "
    "applied)";
inline constexpr char kDoRegSectionFails[] =
    "DoReg stops with 0 at the section's first entry (the values written before it stay, nothing "
    "after it is applied)";
inline constexpr char kUndoRegFails[] =
    "UndoReg stops with 0 at this entry and carries out none after it";

// A text the engine expands, where it stands, and what the scanner read in it.
struct Text {
  int line;
  int column;  // of the text's first byte
  std::string_view text;
  Role role;
  Expansion expansion;
};

}  // namespace ardentix::lint
