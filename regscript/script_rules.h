// The rules of the script language that lint checks, each with its number and title: the one
// home of these words, which lint's findings and the library's install log both name.
#pragma once

namespace regscript {

// One rule of the script language: its number, as "L001", and its title. Both point at string
// literals, so an entry stays valid for the whole program.
struct ScriptRule {
  const char* id;
  const char* title;
};

// The rules in order of number, L001 through L028. ScriptRuleTitle searches them in this order, so
// an id listed twice would always answer with its first title.
inline constexpr ScriptRule kScriptRules[] = {
    {"L001", "a section or UNINSTALL name that looks like a root key name (or UNINSTALL) but is "
             "none, so the section is skipped or UndoReg fails"},
    {"L002", "a name that merely begins with a root key name (HKEY_USERSX)"},
    {"L003", "a root key name with no key below it"},
    {"L004", "a macro that cannot be expanded ($G, a trailing $, $$, $4 through the register "
             "shortcut)"},
    {"L005", "a $ that looks meant literally but starts a macro"},
    {"L006", "a backslash right after a macro, which gives two backslashes"},
    {"L007", "an odd run of three or more backslashes; a key path that starts with a backslash"},
    {"L008", "a text past the engine's limits (511 characters after stripping or expansion, "
             "1,023 as read, 259 for a macro's value, 32,765 bytes of names)"},
    {"L009", "dword: data whose number is not read as written"},
    {"L010", "DWORD: in capitals or a hex: form, written as a string"},
    {"L011", "@=dword:, written as a string (the default value is always a string)"},
    {"L012", "\"dword:\" inside an ordinary text, which turns it into a number"},
    {"L013", "an UNINSTALL text \"@\", which deletes a value named \"@\", not the default"},
    {"L014", "an UNINSTALL tree deletion of a shared key or of a root key"},
    {"L015", "a duplicate or case-colliding section or entry name: the reader takes the first"},
    {"L016", "bytes outside ASCII, read in the target system's ANSI code page; a byte-order mark"},
    {"L017", "an entry with an empty name, which ends the list of its section's entries"},
    {"L018", "lines the reader never delivers"},
    {"L019", "a $* short form, which gives the long path where 8.3 names are turned off"},
    {"L020", "a registry section with no entries, which creates no key"},
    {"L021", "a text wholly enclosed in quotes that the reader removes, though quotes inside it "
             "show they were meant to stay (write backquotes)"},
    {"L022", "a double quote at one end of a text that the engine strips, with none at the "
             "other end (write backquotes)"},
    {"L023", "an UNINSTALL text that looks like a list of values (A,B), which deletes one value "
             "of that whole name"},
    {"L024", "a value or key the registry sections write that no UNINSTALL entry removes"},
    {"L025", "an UNINSTALL entry that removes nothing the script writes (a note)"},
    {"L026", "a lint comment that is not understood, gives no reason or disables nothing"},
    {"L027", "a registry section under HKEY_PERFORMANCE_DATA, where the registry refuses to write"},
    {"L028", "a script with no section to apply or undo (empty, or comments only)"},
};
// The count comes from the array's size, so it follows the table when a rule is added or removed:
// 28 as the table stands.
inline constexpr int kScriptRuleCount = static_cast<int>(sizeof kScriptRules / sizeof kScriptRules[0]);

// The title of rule `id` ("L004"), or null for a number no rule has.
constexpr const char* ScriptRuleTitle(const char* id) {
  // A linear search. It calls nothing that is not constexpr, so a title can be looked up at
  // compile time.
  for (const ScriptRule& rule : kScriptRules) {
    // Compares byte by byte instead of calling strcmp, which keeps the function constexpr. For id
    // "L004" against rule "L004", i stops at 4, where both strings end.
    int i = 0;
    while (rule.id[i] != '\0' && rule.id[i] == id[i]) ++i;
    // Both strings must end at the same place. "L00" stops at i 3 on the rule's '4', and "L0045"
    // stops at i 4 with '5' left over, so neither matches "L004".
    if (rule.id[i] == '\0' && id[i] == '\0') return rule.title;
  }
  // Reached for an unknown id, and for one that differs only in case, since the comparison is
  // exact. id must be non-null and NUL-terminated, because it is read until it differs from a
  // rule's id or that id ends.
  return nullptr;
}

}  // namespace regscript
