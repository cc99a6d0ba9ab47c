// Lint comments: read before the checks run, applied to their findings after.
#include "cli/lint/disable.h"

#include <algorithm>

#include "winrules/ascii.h"

namespace ardentix::lint {

// Lines flagged in `file.comments` are read with their first character, the ';', dropped. Anything
// not starting with "lint:" (ignoring case) is an ordinary comment and is skipped.
void ReadDisables(Lint& lint) {
  const ScriptFile& file = lint.file;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    if (!file.comments[i]) continue;
    const int line = file.lines[i].first;
    std::string_view text = std::string_view(file.lines[i].second).substr(1);
    const auto skip = [&text](const char* chars) {
      text.remove_prefix(std::min(text.find_first_not_of(chars), text.size()));
    };
    skip(" \t");
    if (!winrules::StartsWithIgnoringCase(text, "lint:")) continue;
    text.remove_prefix(5);
    skip(" \t");
    const std::string_view word = text.substr(0, text.find_first_of(" \t"));
    text.remove_prefix(word.size());
    // A target of 0 means the whole script; ApplyDisables treats it as matching every line.
    Disable disable{line, 0, {}, {}};
    if (winrules::EqualsIgnoringCase(word, "disable-next-line")) {
      // Skips comment lines and blank lines, so a disable-next-line can sit above further
      // comments. When only such lines follow, a complaint is made and nothing is recorded.
      std::size_t next = i + 1;
      while (next < file.lines.size() && (file.comments[next] || file.lines[next].second.empty())) {
        ++next;
      }
      if (next == file.lines.size()) {
        lint.Complain(line,
                      "the lint comment disables a rule for the next line, but no line follows");
        continue;
      }
      disable.target = file.lines[next].first;
    } else if (!winrules::EqualsIgnoringCase(word, "disable")) {
      lint.Complain(line, "lint knows no " + lint.Shown(word) +
                              ": a lint comment reads '; lint: disable Lnnn reason' (the whole "
                              "script) or '; lint: disable-next-line Lnnn reason'");
      continue;
    }
    bool named = false;
    // Reads IDs separated by blanks or commas: an 'L' or 'l' and three digits, not followed by a
    // letter or digit. "l019," is read as L019, while "L0190" ends the list. An unknown ID still
    // sets `named`, so it does not also get the "names no rule" complaint.
    for (;;) {
      skip(" \t,");
      const std::string_view id = text.substr(0, 4);
      const bool is_id =
          id.size() == 4 && (id[0] == 'L' || id[0] == 'l') &&
          std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
          (text.size() == 4 || !IsAsciiAlnum(text[4]));
      if (!is_id) break;
      named = true;
      std::string rule = "L" + std::string(id.substr(1));
      if (regscript::ScriptRuleTitle(rule.c_str()) == nullptr) {
        lint.Complain(line, "the lint comment names " + rule +
                                ", which is no rule (lint --rules lists them)");
      } else {
        disable.rules.push_back(std::move(rule));
      }
      text.remove_prefix(4);
    }
    // Skips the separator before the reason, so "-- why" leaves just "why".
    skip(" \t-:");
    if (disable.rules.empty()) {
      if (!named) lint.Complain(line, "the lint comment names no rule to disable");
      continue;
    }
    if (text.empty()) {
      lint.Complain(line, "the lint comment gives no reason: say after the rules why the finding "
                          "does not apply, for whoever reads the script next");
    }
    // `used` runs parallel to `rules`, with one flag per rule.
    disable.used.assign(disable.rules.size(), false);
    lint.disables.push_back(std::move(disable));
  }
}

// A finding is dropped when any disable targeting its line, or the whole script, names its rule.
// Every matching disable is marked used, with no early break, so none of them is later called
// idle.
void ApplyDisables(Lint& lint) {
  std::vector<Finding> kept;
  for (Finding& finding : lint.findings) {
    bool disabled = false;
    for (Disable& disable : lint.disables) {
      if (disable.target != 0 && disable.target != finding.line) continue;
      for (std::size_t r = 0; r < disable.rules.size(); ++r) {
        if (disable.rules[r] != finding.rule) continue;
        disable.used[r] = true;
        disabled = true;
      }
    }
    if (!disabled) kept.push_back(std::move(finding));
  }
  lint.findings = std::move(kept);
  // Any rule that matched no finding gets a complaint at its comment's line.
  for (const Disable& disable : lint.disables) {
    for (std::size_t r = 0; r < disable.rules.size(); ++r) {
      const std::string& rule = disable.rules[r];
      // Without the whole-script view those rules did not run, so their disables are not idle.
      if (disable.used[r] || (!lint.options.coverage && (rule == "L024" || rule == "L025"))) {
        continue;
      }
      lint.Complain(disable.line,
                    "the lint comment disables " + rule + ", but " + rule + " finds nothing " +
                        (disable.target == 0 ? std::string("in the script")
                                             : "on line " + std::to_string(disable.target)) +
                        ": remove it");
    }
  }
  // Comment complaints are added after the filtering, so no disable can drop them.
  lint.findings.insert(lint.findings.end(), lint.comment_findings.begin(),
                       lint.comment_findings.end());
}

}  // namespace ardentix::lint
