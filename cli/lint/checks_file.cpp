// Checks of the file as the reader delivers it: its encoding, the lines it never delivers, the
// names it reads only once and the length of its lists.
#include <algorithm>

#include "cli/lint/checks.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"

namespace ardentix::lint {

// Windows' profile reader reads ANSI bytes: in UTF-16 text it finds no section, so nothing in
// the script is ever applied or undone.
void CheckUtf16(Lint& lint, const Script&) {
  if (!winrules::codepage::HasUtf16Mark(lint.bytes)) return;
  lint.Report(1, "L016", Severity::kError,
              "the file is UTF-16 text, which Windows' profile reader cannot read: nothing in it "
              "is ever applied or undone. Save the script in the target system's ANSI code page "
              "(lint checked nothing else)");
}

// The three mark bytes are compared with the raw file bytes, not the parsed lines. A file shorter
// than three bytes yields a shorter prefix, which never equals the mark.
void CheckByteOrderMark(Lint& lint, const Script&) {
  static constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
  if (lint.bytes.substr(0, 3) != kUtf8Mark) return;
  // Blanks after the mark do not make line 1 a header again: the line starts with the mark.
  const std::string_view first = lint.file.lines.empty()
                                     ? std::string_view()
                                     : std::string_view(lint.file.lines[0].second);
  const std::size_t after_mark = first.find_first_not_of(" \t", 3);
  const bool header = after_mark != std::string_view::npos && first[after_mark] == '[';
  std::string message =
      "the file begins with a UTF-8 byte-order mark, which Windows' profile reader does not "
      "recognise: its bytes become part of line 1";
  if (header) {
    message += ", so the section on line 1 is not read at all (its entries are lost). Save the "
               "script without the mark, in the target system's ANSI code page";
    // CheckUnreadLines and CheckNothingToApply read this flag to stay silent about a loss L016
    // already reports, so this check must run before them.
    lint.first_section_lost = true;
  }
  // The mark alone is a warning; only a section lost through it makes the report an error.
  lint.Report(1, "L016", header ? Severity::kError : Severity::kWarning, message);
}

void CheckUnreadLines(Lint& lint, const Script&) {
  const ScriptFile& file = lint.file;
  if (!file.orphan_lines.empty() && !lint.first_section_lost) {
    lint.Report(file.orphan_lines.front(), "L018", Severity::kWarning,
                "this line comes before the first section: the reader never reads it");
  }
  for (const int line : file.unclosed_headers) {
    lint.Report(line, "L018", Severity::kWarning,
                "the section name has no closing ']': Windows reads it as a section, but Wine "
                "does not, and reads the entries after it as entries of the section above");
  }
  for (const ScriptSection& section : file.sections) {
    // Sections with an empty name count here and are also skipped by the name-list length check
    // below.
    if (!section.name.empty()) continue;
    lint.Report(section.line, "L018", Severity::kWarning,
                "a section with an empty name is not listed by the reader: its entries are never "
                "read");
  }
  for (const int line : file.bare_lines) {
    // Lines of sections the engine never reads do not matter.
    const auto owner = std::find_if(file.sections.rbegin(), file.sections.rend(),
                                    [line](const ScriptSection& s) { return s.line < line; });
    const char* subkey = nullptr;
    // A bare line before any section, or in a section that is neither a root-key section nor
    // UNINSTALL, is passed over. ParseRootKey returns null for a name with no known root; its
    // subkey output is not used.
    if (owner == file.sections.rend() ||
        (regscript::ParseRootKey(owner->name.c_str(), &subkey) == nullptr &&
         !winrules::EqualsIgnoringCase(owner->name, regscript::kUninstallSection))) {
      continue;
    }
    lint.Report(line, "L018", Severity::kWarning,
                "this line has no '=': the reader skips it, so it writes or removes nothing");
  }
}

void CheckRepeatedSections(Lint& lint, const Script&) {
  // Each repeat pairs a later section with the first section of the same name, and the report goes
  // on the later one.
  for (const auto& [section, first] : lint.listing.repeats) {
    std::string message =
        "the section " + lint.Shown(section->name) + " repeats the one on line " +
        std::to_string(first->line) +
        (first->name == section->name ? "" : " (the names differ only in case)") +
        ": the reader reads only the first, so ";
    const std::size_t count = section->entries.size();
    // An empty repeat loses nothing and stays a warning. A repeat with entries loses them and
    // becomes an error.
    if (count == 0) {
      message += "this one adds nothing";
    } else {
      message += Counted(count, "entry", "entries") + " here " + (count == 1 ? "is" : "are") +
                 " never read";
      const char* subkey = nullptr;
      // The note about entries applied twice is added only for root-key sections, not for
      // UNINSTALL repeats.
      if (regscript::ParseRootKey(section->name.c_str(), &subkey) != nullptr) {
        message += " and DoReg applies the first section's entries twice";
      }
      message += "; merge the two sections";
    }
    lint.Report(section->line, "L015", count == 0 ? Severity::kWarning : Severity::kError,
                message);
  }
}

void CheckSectionListLength(Lint& lint, const Script&) {
  // The count adds each name's length plus one terminating byte. Names "A" and "BC" take 2 + 3 = 5
  // bytes. The first section that passes the limit is reported and the check stops, since the
  // whole run fails there.
  std::size_t bytes = 0;
  for (const ScriptSection& section : lint.file.sections) {
    if (section.name.empty()) continue;
    bytes += section.name.size() + 1;
    if (bytes > kMaxNameListBytes) {
      lint.Report(section.line, "L008", Severity::kError,
                  "the section names up to here take " + Number(bytes) + " bytes, past the " +
                      Number(kMaxNameListBytes) +
                      " the engine's list holds: the engine refuses the cut list, so DoReg and "
                      "UndoReg fail before applying any section");
      return;
    }
  }
}

void CheckEntryListLength(Lint& lint, const Script&) {
  // Each section's entry names are counted on their own, starting again at zero. The break leaves
  // only the inner loop, so each section over the limit is reported once, at its first entry past
  // the limit.
  for (const ScriptSection* section : lint.listing.sections) {
    std::size_t bytes = 0;
    for (const ScriptEntry& entry : section->entries) {
      bytes += entry.name.size() + 1;
      if (bytes > kMaxNameListBytes) {
        lint.Report(entry.line, "L008", Severity::kError,
                    "the entry names of this section up to here take " + Number(bytes) +
                        " bytes, past the " + Number(kMaxNameListBytes) +
                        " the engine's list holds: the engine refuses the cut list, so the run "
                        "fails at this section");
        break;
      }
    }
  }
}

void CheckEmptySection(Lint& lint, const SectionWalk& walk) {
  // UNINSTALL sections are exempt; only a registry section with no entries is reported.
  if (walk.uninstall || !walk.section.entries.empty()) return;
  lint.Report(walk.section.line, "L020", Severity::kWarning,
              "the section " + lint.Shown(walk.section.name) +
                  " has no entries: DoReg creates no key for it (a key comes into being only "
                  "through a value written to it)");
}

void CheckRepeatedEntries(Lint& lint, const SectionWalk& walk) {
  for (const auto& [entry, earlier] : walk.reach.repeats) {
    // Texts are compared exactly, so a repeat whose text differs only in case counts as different
    // text.
    const bool same_text = earlier->value == entry->value;
    std::string message =
        "the name " + lint.Shown(entry->name) + " repeats the one on line " +
        std::to_string(earlier->line) +
        (earlier->name == entry->name ? "" : " (the names differ only in case)") +
        ": the reader gives the first one's text, " + lint.Shown(earlier->value) + ", for both";
    if (same_text) {
      message += "; the repeat does nothing";
    } else if (walk.uninstall) {
      message += ", so " +
                 (entry->value.empty() ? "the key" : "the value " + lint.Shown(entry->value)) +
                 " is never removed. To remove a second value of one key, spell the key name "
                 "differently, for example with a backslash at its end (" +
                 lint.Shown(entry->name + "\\") +
                 "), which the reader takes for another name and the registry for the same key";
    } else {
      message += ", so this line's text is never written";
    }
    // The mark points at the repeated name's column, not the line start.
    lint.Report(entry->line, "L015", same_text ? Severity::kWarning : Severity::kError, message,
                entry->name_column);
  }
}

void CheckEmptyName(Lint& lint, const SectionWalk& walk) {
  // A null end means the section holds no nameless entry. after_end counts the entries cut off
  // after it.
  if (walk.reach.end == nullptr) return;
  const std::size_t after = walk.reach.after_end;
  lint.Report(walk.reach.end->line, "L017", Severity::kError,
              "an entry with no name before its '=' ends the reader's list of names: this entry " +
                  (after == 0 ? std::string("is")
                              : "and " + Counted(after, "entry", "entries") + " after it are") +
                  " never " + (walk.uninstall ? "carried out" : "applied"));
}

void CheckBytes(Lint& lint, const SectionWalk& walk) {
  const ScriptFile& file = lint.file;
  const std::size_t first = static_cast<std::size_t>(walk.section.line - 1);
  std::size_t last = file.lines.size();
  for (const ScriptSection& other : file.sections) {
    if (other.line > walk.section.line) {
      last = static_cast<std::size_t>(other.line - 1);
      break;
    }
  }
  for (std::size_t i = first; i < last; ++i) {
    const std::string& text = file.lines[i].second;
    // Empty lines, lines beginning with ';' and lines of pure ASCII are skipped. Only a byte of
    // 0x80 or above makes a line worth reporting.
    if (text.empty() || text.front() == ';' ||
        std::none_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      continue;
    }
    std::string message = "the line holds bytes outside ASCII, which the engine writes unchanged "
                          "and the target system reads in its ANSI code page; assuming " +
                          lint.CodePageName() + " they read " + lint.Shown(text);
    // The UTF-8 hint is added only when the bytes form UTF-8; the warning stands either way.
    if (winrules::codepage::LooksLikeUtf8(text)) {
      message += ". They look like UTF-8: save the script in the target system's code page";
    }
    lint.Report(file.lines[i].first, "L016", Severity::kWarning, message);
  }
}

void CheckContextLength(Lint& lint, const Script&) {
  // One table for both macros keeps the two checks identical; the members refer to the options and
  // counters of lint.
  const struct {
    const std::optional<std::string>& path;
    const char* macro;
    int first_use;
  } contexts[] = {{lint.options.path0, "$0", lint.first_use_path0},
                  {lint.options.path4, "$4", lint.first_use_path4}};
  for (const auto& context : contexts) {
    // No report is made when no path was given or the script never uses the macro. A first_use of
    // 0 stands for never used.
    if (!context.path || context.first_use == 0) continue;
    const std::size_t length = ContextValue(*context.path).size();
    // Only values longer than kMaxMacroValue fail. A value exactly at the limit passes.
    if (length <= kMaxMacroValue) continue;
    lint.Report(context.first_use, "L008", Severity::kError,
                std::string("the path given for ") + context.macro + " is " + Number(length) +
                    " characters with its backslash, past the " + Number(kMaxMacroValue) +
                    " a macro's value may have: every text that uses " + context.macro +
                    " fails to expand, the first on this line");
  }
}

// A run given no text for $0 or $4 (doreg without --path0; the lint command leaves the text
// unknown instead) expands each to a lone backslash:
// "$0quillpad.exe" becomes "\quillpad.exe" with no word from the engine.
void CheckEmptyContext(Lint& lint, const Script&) {
  const struct {
    const std::optional<std::string>& path;
    const char* macro;
    const char* option;
    int first_use;
  } contexts[] = {{lint.options.path0, "$0", "--path0", lint.first_use_path0},
                  {lint.options.path4, "$4", "--path4", lint.first_use_path4}};
  for (const auto& context : contexts) {
    // Only a path that is present but empty is reported. A missing path, as the lint command
    // leaves it, is not.
    if (!context.path || !context.path->empty() || context.first_use == 0) continue;
    lint.Report(context.first_use, "L004", Severity::kWarning,
                std::string("the script uses ") + context.macro + " (first on this line), but " +
                    "the run was given no " + context.option + ": every " + context.macro +
                    " stands for '" + ContextValue("") + "' alone. Give " + context.option +
                    " the folder it stands for");
  }
}

// A script in which the engine finds no section to read passes silently otherwise: DoReg and
// UndoReg return 1 for it and change nothing.
void CheckNothingToApply(Lint& lint, const Script&) {
  // A fragment checked for one rule is no whole script; L016 says why a hidden section is lost.
  if (!lint.options.coverage || lint.first_section_lost) return;
  // One registry or UNINSTALL section among those listed is enough for the script to do something,
  // so the check returns early.
  for (const ScriptSection* section : lint.listing.sections) {
    const char* subkey = nullptr;
    if (regscript::ParseRootKey(section->name.c_str(), &subkey) != nullptr ||
        winrules::EqualsIgnoringCase(section->name, regscript::kUninstallSection)) {
      return;
    }
  }
  // The wording tells a file with no sections at all from one whose sections the engine all passes
  // over.
  lint.Report(1, "L028", Severity::kWarning,
              std::string(lint.file.sections.empty() ? "the script holds no section"
                                                     : "the script holds no registry section "
                                                       "and no UNINSTALL section") +
                  " (it is empty, or only comments and lines the engine passes over): DoReg and "
                  "UndoReg return 1 for it and change nothing");
}

}  // namespace ardentix::lint
