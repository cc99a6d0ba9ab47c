// The explanation of a run of DoReg or UndoReg: what lint says of the script, and for a result of
// 0 the first entry, in the engine's order, whose texts do not expand on the machine.
#include <algorithm>

#include "cli/lint/linter.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"

namespace ardentix::lint {

namespace {

namespace scan = regscript::scan;

struct Stop {
  int line;         // the entry's
  int reason_line;  // where lint's reason stands (the section's line for its key path)
  std::string what;
};

// The words for a run that stopped at a text lint has no error for.
std::string MachineReason(const std::string& what, const std::string& text,
                          const Options& options) {
  const std::vector<Macro> macros = Expand(text, options).macros;
  const bool short_form =
      std::any_of(macros.begin(), macros.end(), [](const Macro& m) { return m.short_form; });
  return what + " ('" + text + "'): " +
         (text.size() > kMaxText
              ? "it is longer than the engine's " + Number(kMaxText) + " characters"
          : short_form ? "a short form ($*) needs its path to exist on the machine"
                       : "a folder it names is not there on this machine, or the context path it "
                         "uses is missing or too long");
}

}  // namespace

std::vector<std::string> ExplainRun(const RunToExplain& run, const Options& options) {
  const std::string name = run.undo ? "UndoReg" : "DoReg";
  std::vector<std::string> lines;
  if (!run.bytes) {
    lines.push_back("note: the script " + run.script_name + " does not exist: " + name +
                    " returns 1 for a missing script and changes nothing");
    return lines;
  }
  const std::vector<ScriptSection> sections = ReadSections(*run.bytes);
  const std::vector<const ScriptSection*> listed = ListSections(sections).sections;
  const auto uninstall = std::find_if(listed.begin(), listed.end(), [](const ScriptSection* s) {
    return winrules::EqualsIgnoringCase(s->name, regscript::kUninstallSection);
  });
  if (listed.empty()) {
    // A byte-order mark (UTF-8 or UTF-16) hides a section rather than leaving the script empty;
    // the warning below says how.
    const std::string_view text = *run.bytes;
    const bool marked =
        text.starts_with("\xEF\xBB\xBF") || winrules::codepage::HasUtf16Mark(text);
    lines.push_back("note: the script " + run.script_name +
                    (marked ? " holds no section the reader can find"
                            : " is empty: the reader finds no section in it") +
                    ", and " + name + " returns 1 for it and changes nothing");
  } else if (run.undo && uninstall == listed.end()) {
    lines.push_back("note: the script " + run.script_name +
                    " has no UNINSTALL section: UndoReg returns 1 for it and removes nothing");
  }
  const std::vector<Finding> findings = Check(*run.bytes, options);
  for (const Finding& finding : run.findings_shown ? std::vector<Finding>() : findings) {
    // A byte-order mark that hides the first section, or a UTF-16 file the reader cannot read;
    // $0 or $4 used with no text given for it.
    if ((finding.rule == "L016" && finding.line == 1 &&
         (finding.severity == Severity::kError ||
          finding.message.find("UTF-16") != std::string::npos)) ||
        (finding.rule == "L004" && finding.severity == Severity::kWarning)) {
      lines.push_back("warning: line " + std::to_string(finding.line) + ": " + finding.message);
    }
  }
  if (run.result != 0) return lines;

  // The entries in the order the engine reads them, and the first whose texts fail.
  const auto fits = [&](std::string_view text) {
    return text.size() <= kMaxText && run.expands(std::string(text));
  };
  std::optional<Stop> stop;
  std::string failed_text;
  const auto key_fails = [&](const std::string& key_name) -> std::optional<std::string> {
    const char* subkey = nullptr;
    if (regscript::ParseRootKey(key_name.c_str(), &subkey) == nullptr) {
      return "the key name begins with no root key name";
    }
    if (subkey == nullptr) return "the key name names no key below its root";
    failed_text = subkey;
    if (!fits(subkey)) return "the key path does not expand here";
    // UndoReg strips the expanded key path of its quotes and refuses an empty one.
    const Expansion path = Expand(subkey, options);
    if (run.undo && path.macros.empty() && scan::QuotesStripped(path.text).empty()) {
      return "the key path is empty: it names the root key itself";
    }
    return std::nullopt;
  };
  const auto text_fails = [&](std::string_view text) {
    failed_text = std::string(text);
    return !fits(text);
  };
  if (!run.undo) {
    for (const ScriptSection* section : listed) {
      const char* subkey = nullptr;
      if (regscript::ParseRootKey(section->name.c_str(), &subkey) == nullptr) continue;
      for (const ScriptEntry* entry : ReachEntries(*section).entries) {
        if (const std::optional<std::string> why = key_fails(section->name)) {
          stop = Stop{entry->line, section->line,
                      *why + " (line " + std::to_string(section->line) + ")"};
        } else if (text_fails(scan::QuotesStripped(entry->name))) {
          stop = Stop{entry->line, entry->line, "the value name does not expand here"};
        } else if (text_fails(scan::QuotesStripped(
                       std::string_view(entry->value).substr(0, kMaxEntryText)))) {
          stop = Stop{entry->line, entry->line, "the data does not expand here"};
        }
        if (stop) break;
      }
      if (stop) break;
    }
  } else if (uninstall != listed.end()) {
    for (const ScriptEntry* entry : ReachEntries(**uninstall).entries) {
      if (const std::optional<std::string> why = key_fails(entry->name)) {
        stop = Stop{entry->line, entry->line, *why};
      } else if (text_fails(scan::QuotesStripped(
                     std::string_view(entry->value).substr(0, kMaxUninstallText)))) {
        stop = Stop{entry->line, entry->line, "the value name to delete does not expand here"};
      }
      if (stop) break;
    }
  }
  if (!stop) {
    lines.push_back("note: every entry's texts expand here, so the registry refused " +
                    std::string(run.undo ? "to delete a key" : "a write") +
                    " (the changes below show how far the run got)");
    return lines;
  }
  // Lint's words for that line, where it has any.
  std::string reason;
  for (const Finding& finding : findings) {
    if (finding.line != stop->reason_line || finding.severity != Severity::kError) continue;
    reason += (reason.empty() ? "" : "; ") + finding.rule + " " + finding.message;
  }
  if (reason.empty()) reason = MachineReason(stop->what, failed_text, options);
  lines.push_back("stopped at line " + std::to_string(stop->line) + ": " + reason);
  return lines;
}

}  // namespace ardentix::lint
