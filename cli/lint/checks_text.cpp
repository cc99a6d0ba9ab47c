// Checks of the texts the engine expands: each macro and backslash run the engine's scanner
// reads in them, and their lengths against the engine's buffers.
#include <cstring>

#include "cli/lint/checks.h"

namespace ardentix::lint {

namespace {

// Slices the macro exactly as written: `end` is one past its last character, so a macro at pos 3
// with end 5 gives the two characters "$1" or similar.
std::string MacroText(const Text& text, const Macro& macro) {
  return std::string(text.text.substr(macro.pos, macro.end - macro.pos));
}

// `text.column` is the column of the text's first character, so a macro at offset 4 in a text
// starting at column 10 is reported at column 14.
int ColumnOf(const Text& text, std::size_t pos) { return text.column + static_cast<int>(pos); }

// Starts with a space so it can follow a shown text directly, as in "'$Z' in the value name".
std::string Where(const Text& text) { return std::string(" in the ") + RoleName(text.role); }

}  // namespace

// Reports each macro the engine cannot expand as L004, at the macro's own column. The else-if
// chain matters: a code of '\0' is taken first, as a '$' that ends the text; then any non-context
// code without a value; only what is left reaches the last branch.
void CheckFailingMacro(Lint& lint, const Text& text) {
  for (const Macro& macro : text.expansion.macros) {
    const char code = macro.code;
    const std::string written = MacroText(text, macro);
    const int at = ColumnOf(text, macro.pos);
    if (code == '\0') {
      lint.Report(text.line, "L004", Severity::kError,
                  lint.Shown(written) + " at the end of the " + RoleName(text.role) +
                      " is a macro with no macro character, so the expansion fails: " +
                      FailureOf(text.role) +
                      ". A '$' cannot be written literally: every '$' begins a macro",
                  at);
    } else if (!regscript::scan::IsContextMacro(code) && !MacroHasValue(macro, lint.options)) {
      // "$$" gets its own words because it looks like an escape; any other code is named and
      // measured against the codes the message lists.
      const std::string why =
          code == '$' ? " is no escape: every '$' begins a macro and '$' is no folder code"
                      : " is no macro: " + lint.Shown(std::string(1, code)) +
                            " is neither 0, 4 nor a folder code (1-3, 5-9, A-F)";
      lint.Report(text.line, "L004", Severity::kError,
                  lint.Shown(written) + Where(text) + why + ", so the expansion fails: " +
                      FailureOf(text.role) + ". A '$' cannot be written literally",
                  at);
    } else if (!MacroHasValue(macro, lint.options)) {
      // Only context macros get here, since every non-context code without a value was taken by
      // the branch above.
      lint.Report(text.line, "L004", Severity::kError,
                  lint.Shown(written) + Where(text) +
                      ": RegisterFolvan and UnregisterFolvan, which run FOLVAN.SRG, give '$4' no "
                      "value, so the expansion fails: " + FailureOf(text.role),
                  at);
    }
  }
}

// A dollar sign after a word, or before an amount ($10, $1.50), was most likely meant as itself;
// so is a digit macro that prose goes on from: "$5 per month", "only $5".
void CheckLiteralDollar(Lint& lint, const Text& text) {
  const std::string_view t = text.text;
  // Checks the bound itself, so asking about `macro.end` when the macro ends the text simply gives
  // false.
  const auto is_digit = [&](std::size_t at) {
    return at < t.size() && t[at] >= '0' && t[at] <= '9';
  };
  // Has no bound check: every caller below first makes sure the position is inside the text.
  const auto is_blank = [&](std::size_t at) { return t[at] == ' ' || t[at] == '\t'; };
  const std::vector<Macro>& macros = text.expansion.macros;
  for (std::size_t m = 0; m < macros.size(); ++m) {
    const Macro& macro = macros[m];
    // Macros that cannot expand are left to L004, which reports them as errors; one mistake should
    // not get two findings.
    if (macro.code == '\0' || !MacroHasValue(macro, lint.options)) continue;
    // In "$1$2" the character before the second macro is the '1' of the first, which is not a
    // word, so a run of macros is never taken for "after a word".
    const bool after_macro = m > 0 && macros[m - 1].end == macro.pos;
    // For example "US$1", where the 'S' before the '$' makes the '$' part of a word.
    const bool after_word = macro.pos > 0 && !after_macro && IsAsciiAlnum(t[macro.pos - 1]);
    // A '.' or ',' counts only when a digit follows it, as in "$1.50".
    const bool decimal_mark =
        macro.end < t.size() && (t[macro.end] == '.' || t[macro.end] == ',');
    // `macro.end - 1` is the macro's last character. In "$10" the macro "$1" is followed by '0';
    // in "$1.50" it is followed by '.' and then '5'.
    const bool amount = is_digit(macro.end - 1) &&
                        (is_digit(macro.end) || (decimal_mark && is_digit(macro.end + 1)));
    // Covers "$5 per month", and "$5." or "($5)" at the end of a clause.
    const bool prose_after =
        macro.end < t.size() &&
        (is_blank(macro.end) || std::strchr(",.;:!?/)", t[macro.end]) != nullptr);
    // Covers "only $5", where the macro ends the text.
    const bool prose_before = macro.pos > 0 && is_blank(macro.pos - 1) && macro.end == t.size();
    // A text holding "dword:" is a number, which L009 and L012 speak of.
    const bool prose = is_digit(macro.end - 1) && !regscript::scan::IsContextMacro(macro.code) &&
                       !macro.short_form && (prose_after || prose_before) &&
                       !regscript::scan::IsDwordText(std::string(t).c_str());
    // Any one of the three signs is enough to warn.
    if (!after_word && !amount && !prose) continue;
    // When the '$' follows a word, the quote starts one character earlier so that the word's last
    // letter shows.
    const std::size_t from = after_word ? macro.pos - 1 : macro.pos;
    // Quoted up to the end of the word after the macro.
    std::size_t to = macro.end;
    while (to < t.size() && is_blank(to)) ++to;
    while (to < t.size() && !is_blank(to)) ++to;
    // For "$5 per month", `to` moves from 2 past the blank to 3 and then to 6, so the warning
    // quotes "$5 per".
    lint.Report(text.line, "L005", Severity::kWarning,
                "the '$' in " + lint.Shown(t.substr(from, to - from)) +
                    " looks meant literally, but " +
                    lint.Shown(MacroText(text, macro)) + " expands to " + MacroMeaning(macro.code) +
                    " with a backslash. A '$' cannot be written literally: every '$' begins a "
                    "macro",
                ColumnOf(text, macro.pos));
  }
}

// Warns about $* short forms only when the macro would otherwise expand, because failing macros
// already get L004. The suggestion drops the '*' by writing '$' followed by the same code.
void CheckShortForm(Lint& lint, const Text& text) {
  for (const Macro& macro : text.expansion.macros) {
    // The same filter as in CheckLiteralDollar keeps an L004 error from also getting this warning.
    if (!macro.short_form || macro.code == '\0' || !MacroHasValue(macro, lint.options)) continue;
    lint.Report(text.line, "L019", Severity::kWarning,
                lint.Shown(MacroText(text, macro)) + " asks for the short (8.3) form of " +
                    MacroMeaning(macro.code) +
                    ": where 8.3 names are turned off (as they often are on NTFS volumes) the "
                    "long path comes back, spaces and all, and the expansion fails when the path "
                    "does not exist. Prefer " + lint.Shown(std::string("$") + macro.code) +
                    ", quoted with backquotes where spaces matter",
                ColumnOf(text, macro.pos));
  }
}

// Only runs that directly follow a macro are handled here; `*run.after_macro` is where that macro
// starts, so the slice up to `run.pos` is the macro as written.
void CheckBackslashAfterMacro(Lint& lint, const Text& text) {
  for (const BackslashRun& run : text.expansion.runs) {
    if (!run.after_macro) continue;
    const std::string_view macro = text.text.substr(*run.after_macro, run.pos - *run.after_macro);
    // The total shown is one more than the engine writes for the run, the one more being the
    // backslash the macro's value ends with.
    const std::size_t produced = regscript::scan::BackslashesWritten(run.length);
    // A text holding quotes is not offered as a fragment to paste: the quotes the reader and
    // the engine took off would be missing from it (L021 and L022 give the whole text).
    const std::string fix =
        text.text.find('"') != std::string_view::npos
            ? "Leave out the backslash after " + lint.Shown(macro)
            : "Write " +
                  lint.Shown(std::string(macro) +
                             std::string(text.text.substr(run.pos + run.length))) +
                  " instead";
    // Without quotes, the fix repeats the text from the macro on with the run taken out. For
    // example, "$1\App" becomes "$1App".
    lint.Report(text.line, "L006", Severity::kWarning,
                "a backslash right after " + lint.Shown(macro) + Where(text) +
                    " gives two backslashes in a row (" +
                    lint.Shown(std::string(1 + produced, '\\')) +
                    "): a macro's value already ends with one. " + fix,
                ColumnOf(text, run.pos));
  }
}

// Handles runs that do not follow a macro; those that do belong to L006. Single backslashes and
// even runs pass silently.
void CheckBackslashRuns(Lint& lint, const Text& text) {
  for (const BackslashRun& run : text.expansion.runs) {
    if (run.after_macro) continue;
    const std::size_t produced = regscript::scan::BackslashesWritten(run.length);
    const int at = ColumnOf(text, run.pos);
    // Checked first, so a key path that starts with an odd run gets only this error. The second
    // half of the message depends on the role: a section key makes DoReg fail, while an UNINSTALL
    // key makes UndoReg skip the entry.
    if (run.pos == 0 && IsKeyPath(text.role)) {
      lint.Report(text.line, "L007", Severity::kError,
                  "the key path " + lint.Shown(text.text) +
                      " starts with a backslash after expansion, which the registry refuses as a "
                      "bad path name: " +
                      (text.role == Role::kSectionKey
                           ? kDoRegSectionFails
                           : "UndoReg cannot open the key, so it deletes nothing and does not "
                             "fail"),
                  at);
    } else if (run.length >= 3 && run.length % 2 == 1) {
      // Suggests writing twice the number of backslashes the run produces, so that pairs give
      // exactly that many.
      lint.Report(text.line, "L007", Severity::kWarning,
                  "a run of " + std::to_string(run.length) + " backslashes" + Where(text) +
                      " gives " + std::to_string(produced) +
                      " (each pair halves to one and the odd one stays): write " +
                      std::to_string(2 * produced) + " for " + std::to_string(produced) +
                      (IsKeyPath(text.role) ? ", though a key path wants single ones" : ""),
                  at);
    }
  }
}

// A text already too long as written is reported by the length checks of its entry.
void CheckExpandedLength(Lint& lint, const Text& text) {
  const Expansion& expansion = text.expansion;
  // Key paths are reported even when the text as written is already too long, because the entry
  // length checks below measure only value names, data and UNINSTALL texts.
  if (expansion.min_length <= kMaxText || (!IsKeyPath(text.role) && text.text.size() > kMaxText)) {
    return;
  }
  // Reported at the text's start column, since no single character is at fault.
  lint.Report(text.line, "L008", Severity::kError,
              "the " + std::string(RoleName(text.role)) + " expands to at least " +
                  Number(expansion.min_length) + " characters, past the " + Number(kMaxText) +
                  " the engine holds: " + FailureOf(text.role),
              text.column);
}

void CheckValueNameLength(Lint& lint, const RegistryEntry& entry) {
  // The limit is tested on the name's text as the expansion holds it.
  if (entry.name.text.size() <= kMaxText) return;
  lint.Report(entry.entry.line, "L008", Severity::kError,
              "the value name is " + Number(entry.name.text.size()) +
                  " characters long, past the " +
                  Number(kMaxText) + " the engine holds: " + kDoRegFails,
              entry.entry.name_column);
}

void CheckDataLength(Lint& lint, const RegistryEntry& entry) {
  // The test uses the data's text, but the number reported is the raw value as written. The note
  // on cutting appears only when that raw value is longer than the reader keeps.
  if (entry.data.text.size() <= kMaxText) return;
  const std::size_t size = entry.entry.value.size();
  lint.Report(entry.entry.line, "L008", Severity::kError,
              "the data is " + Number(size) + " characters long" +
                  (size > kMaxEntryText ? " (the reader cuts it to " + Number(kMaxEntryText) + ")"
                                        : std::string()) +
                  ", past the " + Number(kMaxText) + " the engine holds: " + kDoRegFails,
              entry.entry.value_column);
}

// Measured on the raw UNINSTALL value, which the reader cuts to `kMaxUninstallText`, so the engine
// would look for a value under a shortened name.
void CheckUninstallTextLength(Lint& lint, const UninstallEntry& entry) {
  const std::size_t size = entry.entry.value.size();
  if (size <= kMaxUninstallText) return;
  lint.Report(entry.entry.line, "L008", Severity::kError,
              "the text is " + Number(size) + " characters long: the reader cuts it to " +
                  Number(kMaxUninstallText) + ", so UndoReg deletes a value of another name",
              entry.entry.value_column);
}

}  // namespace ardentix::lint
