// verify: applies a script and undoes it on a private copy of the machine, and names what the
// undo leaves behind or takes that was there before.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/key_index.h"
#include "cli/lint/lint.h"
#include "cli/envelope.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/regfile.h"
#include "winrules/rootkeys.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

namespace {

namespace fs = std::filesystem;
using winrules::regfile::Key;
using winrules::regfile::Value;

bool HasSubkeys(const KeyIndex& index, const std::string& path) {
  const auto next = index.upper_bound(path);
  return next != index.end() && next->first.size() > path.size() &&
         winrules::EqualsIgnoringCase(next->first.substr(0, path.size()), path) &&
         next->first[path.size()] == '\\';
}


// The key above `path`, or "" for a root.
std::string ParentKey(const std::string& path) {
  return std::string(winrules::winpath::Parent(path));
}

struct VerifyFindings {
  std::vector<std::string> already;  // the script's own values, there before with the same data
  std::vector<std::string> leftovers;
  std::vector<std::string> collateral;
  std::vector<std::string> empty_keys;
};

std::string ValueOf(const Value& value, const std::string& key) {
  return "value " + ValueName(value.name) + " of " + DisplayBytes(key);
}

// What the script's entries write, looked up by key and value name (without regard to case) in
// time that does not grow with the script.
class WriteIndex {
 public:
  explicit WriteIndex(const std::vector<ScriptWrite>& writes) {
    for (const ScriptWrite& write : writes) {
      values_[{winrules::AsciiLowered(write.key), winrules::AsciiLowered(write.name)}].push_back(
          &write);
      keys_.insert(write.key);
      for (std::string path = write.key; !path.empty(); path = ParentKey(path)) {
        paths_.insert(path);
      }
    }
  }
  // Whether `value` of `key` is what one of the entries writes: same key, name, type and data.
  bool Wrote(const std::string& key, const Value& value) const {
    const auto found =
        values_.find({winrules::AsciiLowered(key), winrules::AsciiLowered(value.name)});
    if (found == values_.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(), [&](const ScriptWrite* write) {
      return write->type == value.type && write->data == value.data;
    });
  }
  // Whether an entry writes to `key`.
  bool WritesTo(const std::string& key) const { return keys_.contains(key); }
  // Whether an entry writes to `key` or to a key below it.
  bool OnPath(const std::string& key) const { return paths_.contains(key); }

 private:
  std::map<std::pair<std::string, std::string>, std::vector<const ScriptWrite*>> values_;
  std::set<std::string, PathLess> keys_;
  std::set<std::string, PathLess> paths_;
};

// The keys there before that, with all below them, hold nothing but the script's own values and
// lie on the way to the keys it writes: as far as the registry shows, an earlier apply made them.
// The undo is judged for them as on a machine without the script, so that verify finds the same
// whether the script was applied or not. A root key, or a key that every machine has, is never
// one of them.
std::set<std::string, PathLess> MadeByScript(const std::vector<Key>& before,
                                             const WriteIndex& writes) {
  std::set<std::string, PathLess> kept;
  for (const Key& key : before) {
    const bool other = !writes.OnPath(key.path) ||
                       std::any_of(key.values.begin(), key.values.end(), [&](const Value& value) {
                         return !writes.Wrote(key.path, value);
                       });
    if (!other) continue;
    for (std::string path = key.path; !path.empty() && kept.insert(path).second;
         path = ParentKey(path)) {
    }
  }
  std::set<std::string, PathLess> made;
  for (const Key& key : before) {
    // Keys every machine has (Software, Software\Classes, ...) are never the script's own.
    if (!kept.contains(key.path) && !lint::IsSharedKeyPath(key.path)) made.insert(key.path);
  }
  return made;
}

// Compares the registry after apply and undo with the registry before. A value there before
// with the data the script writes is the script's own (already applied): the undo may remove it,
// and it is a leftover when the undo keeps it. Anything else there before that the apply or the
// undo destroyed is collateral.
VerifyFindings Compare(const std::vector<Key>& before, const std::vector<Key>& undone,
                       const WriteIndex& writes) {
  VerifyFindings findings;
  const KeyIndex old_keys = Index(before);
  const KeyIndex undone_keys = Index(undone);
  for (const Key& key : before) {
    for (const Value& value : key.values) {
      if (writes.Wrote(key.path, value)) {
        findings.already.push_back(ValueOf(value, key.path));
      }
    }
  }
  for (const Key& key : undone) {
    const auto old = old_keys.find(key.path);
    const Key* old_key = old == old_keys.end() ? nullptr : old->second;
    for (const Value& value : key.values) {
      const Value* previous = FindValue(old_key, value.name);
      if (previous == nullptr) {
        findings.leftovers.push_back(ValueOf(value, key.path) + " = " +
                                     DescribeData(value.type, value.data));
      } else if (previous->type != value.type || previous->data != value.data) {
        findings.collateral.push_back(ValueOf(value, key.path) + " changed from " +
                                      DescribeData(previous->type, previous->data) + " to " +
                                      DescribeData(value.type, value.data));
      } else if (writes.Wrote(key.path, value)) {
        findings.leftovers.push_back(ValueOf(value, key.path) + " = " +
                                     DescribeData(value.type, value.data) +
                                     " (already applied, and the undo keeps it)");
      }
    }
  }
  // Keys the apply made and the undo left holding nothing: each chain is named by its topmost
  // key, the one an UNINSTALL entry would have to delete to take them all.
  std::set<std::string, PathLess> holding;  // keys with a value somewhere in their tree
  for (const Key& key : undone) {
    if (key.values.empty()) continue;
    for (std::string path = key.path; !path.empty(); path = ParentKey(path)) holding.insert(path);
  }
  const std::set<std::string, PathLess> made = MadeByScript(before, writes);
  const auto left_empty = [&](const std::string& path) {
    return (!old_keys.contains(path) || made.contains(path)) && undone_keys.contains(path) &&
           !holding.contains(path);
  };
  for (const Key& key : undone) {
    if (!left_empty(key.path) || left_empty(ParentKey(key.path))) continue;
    findings.empty_keys.push_back(
        DisplayBytes(key.path) +
        (HasSubkeys(undone_keys, key.path) ? " (and the empty keys below it)" : ""));
  }
  for (const Key& key : before) {
    const auto now = undone_keys.find(key.path);
    const Key* now_key = now == undone_keys.end() ? nullptr : now->second;
    // A key holding only the script's own values goes with them.
    const bool own = std::all_of(key.values.begin(), key.values.end(), [&](const Value& value) {
      return writes.Wrote(key.path, value);
    });
    const bool script_key = writes.WritesTo(key.path);
    if (now_key == nullptr && key.values.empty() && !HasSubkeys(old_keys, key.path) &&
        !(own && script_key)) {
      findings.collateral.push_back("key " + DisplayBytes(key.path) +
                                    " existed before and was deleted");
    }
    for (const Value& value : key.values) {
      if (FindValue(now_key, value.name) == nullptr && !writes.Wrote(key.path, value)) {
        findings.collateral.push_back(ValueOf(value, key.path) + " existed before and was deleted");
      }
    }
  }
  return findings;
}

int Verify(const ParsedArguments& parsed, const std::string& machine) {
  const std::string& script = parsed.operands[0];
  const std::string path0 = parsed.Value("--path0").value_or("");
  const std::string path4 = parsed.Value("--path4").value_or("");
  const bool json = parsed.Has("--json");
  emu::TemporaryMachine copy("verify");
  if (const int copied = CopyMachine(machine, &copy); copied != kExitSuccess) return copied;
  CapturedOutput note(json);
  int status = kExitSuccess;
  const std::optional<std::string> on_machine = ScriptToRun(script, &status);
  note.Stop();
  if (!on_machine) return status;
  const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
  // What lint says of the script comes first; with --strict its errors and warnings stop here.
  CapturedOutput linted(json);
  const bool lint_passed =
      ShowLintFindings(script, *on_machine, context, json, parsed.Has("--strict"));
  linted.Stop();
  if (!lint_passed) {
    for (Json& line : JsonLines(linted.text())) Report().messages.push_back(std::move(line));
    return kExitFailed;
  }

  const std::vector<Key> before = emu::RegistrySnapshot();
  const std::vector<ScriptWrite> writes = ScriptWrites(*on_machine, context);
  const int applied = DoReg(on_machine->c_str(), &context, 0);
  const std::vector<Key> after_apply = emu::RegistrySnapshot();
  const int undone = UndoReg(on_machine->c_str(), &context, 0);
  const std::vector<Key> after_undo = emu::RegistrySnapshot();
  // The second apply starts from the registry the first one left.
  emu::RestoreRegistry(after_apply);
  const std::vector<Key>& first = after_apply;
  const int again = DoReg(on_machine->c_str(), &context, 0);
  const std::vector<Key> second = emu::RegistrySnapshot();

  // Why a run returned what it did, in lint's words: a missing or empty script, where a 0 stopped.
  const std::string apply_reasons = ExplainScriptRun(*on_machine, context, false, applied, true);
  // What the script itself is warned of is said once, with the apply.
  std::string undo_reasons;
  std::istringstream undo_lines(ExplainScriptRun(*on_machine, context, true, undone, true));
  for (std::string line; std::getline(undo_lines, line);) {
    if (apply_reasons.find(line + "\n") == std::string::npos) undo_reasons += line + "\n";
  }
  const VerifyFindings findings = Compare(before, after_undo, WriteIndex(writes));
  const bool idempotent = !CountChanges(first, second).Any();
  // Applied already: the script writes something, and applying it changes nothing.
  const bool fully_applied =
      !writes.empty() && applied == 1 && !CountChanges(before, after_apply).Any();
  const bool bad = !findings.leftovers.empty() || !findings.collateral.empty() || applied != 1 ||
                   undone != 1;
  NoteCall("DoReg", applied);
  NoteCall("UndoReg", undone);
  NoteCall("DoReg", again);
  if (json) {
    Envelope& report = Report();
    report.result.update({{"problems", bad},
                          {"script_already_applied", fully_applied},
                          {"idempotent", idempotent},
                          {"already_applied", findings.already},
                          {"leftovers", findings.leftovers},
                          {"collateral", findings.collateral},
                          {"empty_keys", findings.empty_keys}});
    for (const Json& line : JsonLines(apply_reasons)) report.explanation.push_back("apply: " + line.get<std::string>());
    for (const Json& line : JsonLines(undo_reasons)) report.explanation.push_back("undo: " + line.get<std::string>());
    report.changes = {{"apply", {{"registry", JsonRegistryChanges(before, after_apply)}}},
                      {"undo", {{"registry", JsonRegistryChanges(after_apply, after_undo)}}},
                      {"second_apply", {{"registry", JsonRegistryChanges(first, second)}}}};
    report.messages = JsonLines(note.text());
    return bad ? kExitFailed : kExitSuccess;
  }
  if (fully_applied) {
    std::cout << "the script is already applied on this machine: the apply changes nothing; "
                 "the undo is checked from here\n";
  }
  for (const std::string& line : findings.already) std::cout << "already applied: " << line << "\n";
  std::cout << "apply: DoReg returned " << applied << "\n"
            << apply_reasons << DescribeChanges(before, after_apply)
            << "undo: UndoReg returned " << undone << "\n"
            << undo_reasons << DescribeChanges(after_apply, after_undo);
  for (const std::string& line : findings.leftovers) std::cout << "leftover: " << line << "\n";
  for (const std::string& line : findings.collateral) std::cout << "collateral: " << line << "\n";
  for (const std::string& line : findings.empty_keys) {
    std::cout << "empty key left: " << line << "\n";
  }
  std::cout << "second apply: DoReg returned " << again << ", "
            << (idempotent ? "no further changes (idempotent)" : "changed the registry again")
            << "\n";
  if (!idempotent) std::cout << DescribeChanges(first, second);
  std::cout << "verify: "
            << (bad                         ? "problems found"
                : findings.empty_keys.empty() ? "the undo removes what the apply wrote"
                                              : "the undo removes the values the apply wrote, "
                                                "and leaves the empty keys named above")
            << "\n";
  return bad ? kExitFailed : kExitSuccess;
}

}  // namespace

int RunVerifyCommand(const CommandCall& call) { return Verify(call.args, call.machine); }

}  // namespace ardentix::cli
