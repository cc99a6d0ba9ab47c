// plan, verify, machine and reg: what a release engineer uses around the exports.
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
#include "cli/key_index.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/regfile.h"
#include "winrules/rootkeys.h"

namespace ardentix::cli {

namespace {

namespace fs = std::filesystem;
using winrules::regfile::Key;
using winrules::regfile::Value;

// Looks only at the first key ordered after `path` in the index: it counts as a subkey when it
// begins with `path` (case ignored) followed by a backslash. For example, with `path` "HKCU\A", a
// next key of "HKCU\A\B" gives true, and "HKCU\AB" gives false. An empty index, or `path` being
// last, gives false.
bool HasSubkeys(const KeyIndex& index, const std::string& path) {
  const auto next = index.upper_bound(path);
  return next != index.end() && next->first.size() > path.size() &&
         winrules::EqualsIgnoringCase(next->first.substr(0, path.size()), path) &&
         next->first[path.size()] == '\\';
}

// ---------------------------------------------------------------------------------------------
// Where a 32-bit library's writes land on 64-bit Windows.

std::string Wow64Key(const std::string& path) {
  // Only keys at or under this prefix can move; the test ignores case. The backslash check keeps a
  // sibling such as "HKEY_LOCAL_MACHINE\SoftwareX" from matching.
  static const std::string kSoftware = "HKEY_LOCAL_MACHINE\\Software";
  if (path.size() < kSoftware.size() ||
      !winrules::EqualsIgnoringCase(path.substr(0, kSoftware.size()), kSoftware) ||
      (path.size() > kSoftware.size() && path[kSoftware.size()] != '\\')) {
    return path;
  }
  const std::string rest = path.substr(kSoftware.size());
  // The Software key itself stays where it is; only what lies below it moves.
  if (rest.empty()) return path;
  // HKEY_CLASSES_ROOT's own tree is shared between both views on current Windows.
  if (winrules::EqualsIgnoringCase(rest.substr(0, 8), "\\Classes") &&
      (rest.size() == 8 || rest[8] == '\\')) {
    return path;
  }
  // The prefix is taken from `path` itself, so its spelling is kept. For example,
  // "HKEY_LOCAL_MACHINE\SOFTWARE\Foo" becomes "HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Foo".
  return path.substr(0, kSoftware.size()) + "\\WOW6432Node" + rest;
}

// Maps a file in the open machine's system folder to the same name under SysWOW64. For example,
// with system_dir "C:\WINDOWS\SYSTEM", the path "C:\WINDOWS\SYSTEM\a.dll" gives
// "C:\Windows\SysWOW64\a.dll". Any other path comes back unchanged.
std::string Wow64File(const std::string& path) {
  const std::string system = emu::CurrentConfig().system_dir;
  if (path.size() >= system.size() &&
      winrules::EqualsIgnoringCase(path.substr(0, system.size()), system) &&
      (path.size() == system.size() || path[system.size()] == '\\')) {
    return "C:\\Windows\\SysWOW64" + path.substr(system.size());
  }
  return path;
}

// The writes of a run that land elsewhere on 64-bit Windows: the path written, and where it goes.
std::vector<std::pair<std::string, std::string>> Wow64Redirections(
    const std::vector<Key>& before, const std::vector<Key>& after, const FileTree& files_before,
    const FileTree& files_after) {
  // Each entry pairs the path the 32-bit code used with the path it really reaches. Keys come
  // first, then files.
  std::vector<std::pair<std::string, std::string>> moved;
  const KeyIndex old_keys = Index(before);
  for (const Key& key : after) {
    const auto old = old_keys.find(key.path);
    // A key absent before the run counts as changed outright. An existing key counts only when one
    // of its values after the run is new or differs in type or data. Keys and values that exist
    // only before the run are not looked at.
    bool changed = old == old_keys.end();
    for (const Value& value : key.values) {
      // When the key is new there is no old key to search, so `previous` stays null and `changed`
      // stays true.
      const Value* previous = changed ? nullptr : FindValue(old->second, value.name);
      if (previous == nullptr || previous->data != value.data || previous->type != value.type) {
        changed = true;
      }
    }
    const std::string real = Wow64Key(key.path);
    // Changed keys that Wow64Key leaves alone, such as those outside HKLM\Software or under
    // Software\Classes, are not listed.
    if (changed && real != key.path) moved.emplace_back(key.path, real);
  }
  for (const auto& [path, content] : files_after) {
    const auto old = files_before.find(path);
    // A file counts as changed when it is new or its content differs. Files removed by the run are
    // not visited, because the loop walks `files_after`.
    const bool changed = old == files_before.end() || old->second != content;
    const std::string real = Wow64File(path);
    if (changed && real != path) moved.emplace_back(path, real);
  }
  return moved;
}

// ---------------------------------------------------------------------------------------------
// plan

// The classes of the open windows, sorted (a class open twice is listed twice).
std::vector<std::string> OpenWindowClasses() {
  // The result is sorted because ClassesNotIn relies on std::set_difference, which needs both
  // ranges in order.
  std::vector<std::string> classes;
  for (const emu::Window& window : emu::Windows()) classes.push_back(window.class_name);
  std::sort(classes.begin(), classes.end());
  return classes;
}

// The classes in `from` that `without` lacks (each occurrence counted).
std::vector<std::string> ClassesNotIn(const std::vector<std::string>& from,
                                      const std::vector<std::string>& without) {
  std::vector<std::string> rest;
  // This is a multiset difference. For example, `from` {A, A, B} without {A} leaves {A, B}. A
  // class open twice before and once after therefore counts as one window closed.
  std::set_difference(from.begin(), from.end(), without.begin(), without.end(),
                      std::back_inserter(rest));
  return rest;
}

std::string JsonClasses(const std::vector<std::string>& classes) {
  std::vector<std::string> items;
  for (const std::string& name : classes) items.push_back(JsonText(name));
  return JsonList(items);
}

// Plural(1, "file change", "file changes") gives "1 file change", and a count of 0 takes the
// plural: "0 file changes".
std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Reads `--name value` or `--name=value` at args[*next]; false when args[*next] is not --name.
// A missing value leaves *value empty.
bool OptionValue(const std::vector<std::string>& args, std::size_t* next, std::string_view name,
                 std::string* value) {
  const std::string& arg = args[*next];
  // The character after the name must be '='. This keeps "--windowsx" from matching "--windows".
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    *value = arg.substr(name.size() + 1);
    return true;
  }
  if (arg != name) return false;
  value->clear();
  // The value comes from the next argument, and *next advances so the caller's loop skips it. At
  // the end of `args` the value stays empty, which Plan then rejects as an invalid value rather
  // than a missing one.
  if (*next + 1 < args.size()) *value = args[++*next];
  return true;
}

// Runs the named command against a throwaway copy of `machine` and reports what it would change
// there. It returns kExitWouldChange when a successful run changes anything; otherwise it returns
// the command's own status.
int Plan(const std::vector<std::string>& args, const std::string& machine) {
  bool json = false;
  bool x64 = false;
  bool trace = false;
  std::size_t next = 0;
  // Plan's own options come before the command. The loop stops at the first argument not starting
  // with "--", and that argument becomes the command name.
  for (; next < args.size(); ++next) {
    std::string value;
    if (args[next] == "--json") {
      json = true;
    } else if (args[next] == "--trace") {
      trace = true;
    } else if (OptionValue(args, &next, "--windows", &value)) {
      if (value != "x64" && value != "x86") return UsageError("plan", "--windows takes x64 or x86");
      x64 = value == "x64";
    } else if (OptionValue(args, &next, "--code-page", &value)) {
      if (value != "1251" && value != "1252") {
        return UsageError("plan", "--code-page takes 1251 or 1252, not '" + value + "'");
      }
      // The code page takes effect as soon as it is parsed, so it also governs how the inner
      // command's output is displayed.
      SetDisplayCodePage(std::stoi(value));
    } else if (args[next].starts_with("--")) {
      return UsageError("plan", "unknown option '" + args[next] + "' for plan");
    } else {
      break;
    }
  }
  if (next >= args.size())
    return UsageError("plan", "plan needs a command, such as: plan doreg SCRIPT");
  const std::string& name = args[next];
  const CommandSpec* command = FindCommand(name);
  if (command == nullptr) return UsageError("plan", "unknown command '" + name + "'");
  // Of the commands with subcommands, reg import is the one that changes the machine.
  const bool grouped = name == "reg" || name == "machine";
  // Only reg and machine have a subcommand worth reading. For any other command `sub` stays empty,
  // even when an operand follows.
  const std::string sub = grouped && next + 1 < args.size() ? args[next + 1] : "";
  // Commands allowed here are those whose spec says they change the machine, plus "reg import" as
  // the one subcommand exception.
  if (command->machine != MachineUse::kChanges && !(name == "reg" && sub == "import")) {
    // A subcommand that is really an option, such as "-x", is left out of the name shown. For
    // example, "plan machine show" gives shown "machine show", and unless the machine spec is
    // kNone, the message ends " (which only reads it)".
    const std::string shown = name + (sub.empty() || sub.starts_with("-") ? "" : " " + sub);
    const std::string why = shown == "machine new"                   ? " (which makes a new one)"
                            : command->machine == MachineUse::kNone ? " (which uses none)"
                            : shown == "reg"                         ? ", such as reg import FILE"
                            : shown == "machine" ? " (which only reads it or makes a new one)"
                                : " (which only reads it)";
    return UsageError("plan", "plan runs a command that changes the machine, not " + shown + why);
  }
  // The command's own report goes into plan's; one JSON document is plan's to give.
  for (std::size_t i = next + 1; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--json") {
      return UsageError("plan", "give --json to plan, before the command: plan --json " + name +
                                    " ...");
    }
  }
  // The state before, from the copy.
  emu::TemporaryMachine copy("plan");
  // The snapshots below are taken after the copy is made, so they describe the copy. The machine
  // named by `machine` is never opened to change.
  if (const int copied = CopyMachine(machine, &copy); copied != kExitSuccess) return copied;
  const std::vector<Key> registry_before = emu::RegistrySnapshot();
  const FileTree files_before = emu::FileSnapshot();
  const std::vector<std::string> windows_before = OpenWindowClasses();

  // The command runs through the normal entry point, pointed at the copy's folder. Index 0 is
  // "--machine", 1 is the folder, and 2 is the command name.
  std::vector<std::string> inner = {"--machine", copy.folder()};
  inner.insert(inner.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  // --trace right after the command's name, where "--" cannot have ended its options.
  const bool script =
      name == "doreg" || name == "undoreg" || name == "register" || name == "unregister";
  if (trace && script && std::find(inner.begin(), inner.end(), "--trace") == inner.end()) {
    // Index 3 is the slot just after the command name. This applies only to the four script
    // commands, and only when "--trace" is not already somewhere in the arguments.
    inner.insert(inner.begin() + 3, "--trace");
  }
  // The captured text is used only in the JSON report, where it fills the "output" field.
  CapturedOutput captured(json);
  if (json) SetColour(false);  // the captured report goes into a JSON string
  const int status = RunArguments(inner);
  // Capture stops before plan prints anything, so plan's own report goes to the real output.
  captured.Stop();
  // A command that could not run has said why; there is nothing to plan.
  if (status == kExitUsage || status == kExitMachine) return status;

  const std::vector<Key> registry_after = emu::RegistrySnapshot();
  FileTree files_after = emu::FileSnapshot();
  // Host files the command copied in to run them are not changes of the export's.
  for (const std::string& copied : FilesCopiedIn()) {
    // A copied-in file that is new is dropped from the after-state. One that already existed gets
    // its old content back, so FileChanges and the redirection list both ignore it.
    const auto before = files_before.find(copied);
    if (before == files_before.end()) files_after.erase(copied);
    else files_after[copied] = before->second;
  }
  const ChangeCounts counts = CountChanges(registry_before, registry_after);
  const std::vector<FileChange> files = FileChanges(files_before, files_after);
  // Any entry in these logs counts as a change, whatever it contains.
  const std::size_t messages = emu::MessageLog().size();
  const std::size_t boxes = emu::MessageBoxesShown().size();
  const std::size_t fonts = emu::LoadedFonts().size();
  // Windows left open or closed are saved with the machine, so they are changes too.
  const std::vector<std::string> windows_after = OpenWindowClasses();
  const std::vector<std::string> opened = ClassesNotIn(windows_after, windows_before);
  const std::vector<std::string> closed = ClassesNotIn(windows_before, windows_after);
  const bool changed = counts.Any() || !files.empty() || messages > 0 || boxes > 0 ||
                       fonts > 0 || !opened.empty() || !closed.empty();
  // 1: the export failed; 2 or 3: the command could not run; 4: something would change.
  int exit_status = status;
  // A failed export keeps status 1 even when it changed something. The would-change status is used
  // only on success.
  if (status == kExitSuccess && changed) exit_status = kExitWouldChange;
  // Redirections are worked out only for --windows x64. With x86, or with no --windows, the JSON
  // has no "redirections" field and the text shows no redirection list.
  const auto redirections =
      x64 ? Wow64Redirections(registry_before, registry_after, files_before, files_after)
          : std::vector<std::pair<std::string, std::string>>();
  if (json) {
    std::vector<std::string> moved;
    for (const auto& [from, to] : redirections) {
      moved.push_back("{\"from\": " + JsonText(from) + ", \"to\": " + JsonText(to) + "}");
    }
    // The JSON report is written for any status that reaches this point, including a failed
    // export.
    std::cout << "{\"command\": " << JsonString(name) << ", \"status\": " << exit_status
              << ", \"changes\": " << (changed ? "true" : "false")
              << ", \"summary\": " << JsonCounts(counts)
              << ", \"output\": " << JsonString(captured.text())
              << ", \"registry\": " << JsonRegistryChanges(registry_before, registry_after)
              << ", \"files\": " << JsonFileChanges(files_before, files_after)
              << ", \"messages\": " << JsonMessages() << ", \"message_boxes\": " << JsonBoxes()
              << ", \"fonts_loaded\": " << JsonFonts()
              << ", \"windows_opened\": " << JsonClasses(opened)
              << ", \"windows_closed\": " << JsonClasses(closed)
              << (x64 ? ", \"redirections\": " + JsonList(moved) : "") << "}\n";
    return exit_status;
  }
  // In text mode, statuses other than success and failure end here, with the command's own output
  // but no summary.
  if (status != kExitSuccess && status != kExitFailed) return exit_status;
  if (x64) {
    std::cout << "on 64-bit Windows a 32-bit library writes instead:\n";
    for (const auto& [from, to] : redirections) {
      std::cout << "  " << DisplayBytes(from) << " -> " << DisplayBytes(to) << "\n";
    }
    if (redirections.empty()) std::cout << "  (no write is redirected)\n";
  }
  // Each nonzero kind adds a clause. For example, 2 files and 1 message give "...; 2 file changes;
  // 1 message sent".
  std::string summary = changed ? DescribeCounts(counts) : "nothing would change";
  if (!files.empty()) summary += "; " + Plural(files.size(), "file change", "file changes");
  if (messages > 0) summary += "; " + Plural(messages, "message", "messages") + " sent";
  if (boxes > 0) summary += "; " + Plural(boxes, "message box", "message boxes") + " shown";
  if (fonts > 0) summary += "; " + Plural(fonts, "font", "fonts") + " loaded";
  if (!opened.empty()) summary += "; " + Plural(opened.size(), "window", "windows") + " opened";
  if (!closed.empty()) summary += "; " + Plural(closed.size(), "window", "windows") + " closed";
  std::cout << "plan: " << summary << " (ran on a copy; " << MachineName(machine)
            << " is unchanged)\n";
  return exit_status;
}

// ---------------------------------------------------------------------------------------------
// verify

// The key above `path`, or "" for a root.
std::string ParentKey(const std::string& path) {
  // For example, "HKCU\A\B" gives "HKCU\A", and "HKCU" gives "". The empty result is what ends the
  // ancestor walk in Compare.
  const std::size_t cut = path.rfind('\\');
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

// The text lines verify prints, one list per kind of finding, each line already phrased for
// output.
struct VerifyFindings {
  std::vector<std::string> already;  // the script's own values, there before with the same data
  // Values after the undo that were not there before, plus the script's own values that were there
  // before and that the undo kept.
  std::vector<std::string> leftovers;
  // Values that existed before and were changed or deleted, and empty keys that existed before and
  // are gone.
  std::vector<std::string> collateral;
  // The topmost key of each chain the apply created and the undo left without any value.
  std::vector<std::string> empty_keys;
};

std::string ValueOf(const Value& value, const std::string& key) {
  // Builds the phrase "value NAME of KEY" that starts most finding lines.
  return "value " + ValueName(value.name) + " of " + DisplayBytes(key);
}

// What the script's entries write, looked up by key and value name (without regard to case) in
// time that does not grow with the script.
class WriteIndex {
 public:
  // The index stores pointers into `writes`, so that vector must outlive it. Several entries
  // writing the same value are all kept, and Wrote matches any of them.
  explicit WriteIndex(const std::vector<ScriptWrite>& writes) {
    for (const ScriptWrite& write : writes) {
      values_[{winrules::AsciiLowered(write.key), winrules::AsciiLowered(write.name)}].push_back(
          &write);
      keys_.insert(write.key);
    }
  }
  // Whether `value` of `key` is what one of the entries writes: same key, name, type and data.
  bool Wrote(const std::string& key, const Value& value) const {
    // Both parts of the lookup key are lowered the same way as in the constructor, so the match
    // ignores case in key and name. Type and data must still match exactly.
    const auto found =
        values_.find({winrules::AsciiLowered(key), winrules::AsciiLowered(value.name)});
    if (found == values_.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(), [&](const ScriptWrite* write) {
      return write->type == value.type && write->data == value.data;
    });
  }
  // Whether an entry writes to `key`.
  bool WritesTo(const std::string& key) const { return keys_.contains(key); }

 private:
  std::map<std::pair<std::string, std::string>, std::vector<const ScriptWrite*>> values_;
  std::set<std::string, PathLess> keys_;
};

// Compares the registry after apply and undo with the registry before. A value there before
// with the data the script writes is the script's own (already applied): the undo may remove it,
// and it is a leftover when the undo keeps it. Anything else there before that the apply or the
// undo destroyed is collateral.
VerifyFindings Compare(const std::vector<Key>& before, const std::vector<Key>& undone,
                       const WriteIndex& writes) {
  // Works in three passes: the values there before that the script writes; the values present
  // after the undo, compared with before; then what existed before and is now missing.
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
      // The value was not there before, so whatever its data, the apply or the undo added it.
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
    // Marks the key and every ancestor up to the root, so a key counts as holding when anything
    // below it has a value.
    for (std::string path = key.path; !path.empty(); path = ParentKey(path)) holding.insert(path);
  }
  // A key is left empty when it is new since before, still present after the undo, and holds no
  // value anywhere in its tree.
  const auto left_empty = [&](const std::string& path) {
    return !old_keys.contains(path) && undone_keys.contains(path) && !holding.contains(path);
  };
  for (const Key& key : undone) {
    // Only the top of each empty chain is reported. For example, if HKCU\A existed before and the
    // undo left new, valueless keys A\B and A\B\C, then A\B alone is named, with the note about
    // the empty keys below it.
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
    // A deleted key is reported on its own only when it had no values and no subkeys before. Keys
    // with values are covered by the value loop below, and the script's own key with only its own
    // values may go.
    if (now_key == nullptr && key.values.empty() && !HasSubkeys(old_keys, key.path) &&
        !(own && script_key)) {
      findings.collateral.push_back("key " + DisplayBytes(key.path) +
                                    " existed before and was deleted");
    }
    for (const Value& value : key.values) {
      // The script's own values may be removed by the undo, so only the others count as destroyed.
      if (FindValue(now_key, value.name) == nullptr && !writes.Wrote(key.path, value)) {
        findings.collateral.push_back(ValueOf(value, key.path) + " existed before and was deleted");
      }
    }
  }
  return findings;
}

std::vector<std::string> JsonTexts(const std::vector<std::string>& lines) {
  std::vector<std::string> items;
  // Each line is turned into a JSON string so JsonList can join them into an array.
  for (const std::string& line : lines) items.push_back(JsonString(line));
  return items;
}

// Runs the script on a copy of the machine three times: apply, undo, then a second apply from the
// applied state. It judges the undo against the registry from before. It returns kExitFailed when
// Compare or the run results show a problem.
int Verify(const ParsedArguments& parsed, const std::string& machine) {
  const std::string& script = parsed.operands[0];
  const std::string path0 = parsed.Value("--path0").value_or("");
  const std::string path4 = parsed.Value("--path4").value_or("");
  const bool json = parsed.Has("--json");
  emu::TemporaryMachine copy("verify");
  if (const int copied = CopyMachine(machine, &copy); copied != kExitSuccess) return copied;
  // Messages from finding the script are captured only when JSON output is asked for, so they do
  // not break the JSON document.
  CapturedOutput note(json);
  const std::optional<std::string> on_machine = FileOnMachine(script);
  note.Stop();
  if (!on_machine) return kExitMachine;
  // The context holds pointers into path0 and path4, which stay alive until Verify returns.
  const ArdentixScriptContext context{path0.c_str(), path4.c_str()};

  const std::vector<Key> before = emu::RegistrySnapshot();
  // The script's writes are taken from the script itself, before any run, and Compare uses them to
  // tell the script's own values from others.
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
  const std::string apply_reasons = ExplainScriptRun(*on_machine, context, false, applied);
  const std::string undo_reasons = ExplainScriptRun(*on_machine, context, true, undone);
  const VerifyFindings findings = Compare(before, after_undo, WriteIndex(writes));
  // This compares the registry after the second apply with the one after the first. Any difference
  // means the apply is not idempotent.
  const bool idempotent = !CountChanges(first, second).Any();
  // Applied already: the script writes something, and applying it changes nothing.
  const bool fully_applied =
      !writes.empty() && applied == 1 && !CountChanges(before, after_apply).Any();
  // Empty keys and a non-idempotent second apply are reported but do not count as problems. Only
  // leftovers, collateral, or a run not returning 1 make the exit status kExitFailed.
  const bool bad = !findings.leftovers.empty() || !findings.collateral.empty() || applied != 1 ||
                   undone != 1;
  if (json) {
    std::cout << "{\"apply\": {\"result\": " << applied
              << ", \"explanation\": " << JsonLines(apply_reasons)
              << ", \"registry\": " << JsonRegistryChanges(before, after_apply)
              << "}, \"undo\": {\"result\": " << undone
              << ", \"explanation\": " << JsonLines(undo_reasons)
              << ", \"registry\": " << JsonRegistryChanges(after_apply, after_undo)
              << "}, \"already_applied\": " << JsonList(JsonTexts(findings.already))
              << ", \"script_already_applied\": " << (fully_applied ? "true" : "false")
              << ", \"leftovers\": " << JsonList(JsonTexts(findings.leftovers))
              << ", \"collateral\": " << JsonList(JsonTexts(findings.collateral))
              << ", \"empty_keys\": " << JsonList(JsonTexts(findings.empty_keys))
              << ", \"second_apply\": {\"result\": " << again
              << ", \"idempotent\": " << (idempotent ? "true" : "false")
              << ", \"registry\": " << JsonRegistryChanges(first, second)
              << "}, \"problems\": " << (bad ? "true" : "false") << "}\n";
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
  // The verdict has three cases: problems; a clean undo; or a clean undo whose new keys remain
  // empty.
  std::cout << "verify: "
            << (bad                         ? "problems found"
                : findings.empty_keys.empty() ? "the undo removes what the apply wrote"
                                              : "the undo removes the values the apply wrote, "
                                                "and leaves the empty keys named above")
            << "\n";
  return bad ? kExitFailed : kExitSuccess;
}

// ---------------------------------------------------------------------------------------------
// machine

// "1251" or "1252" as a code page, or 0.
int CodePageOption(const std::string& value) {
  // Any other text, including an empty one, gives 0, which callers treat as a usage error.
  return value == "1251" ? 1251 : value == "1252" ? 1252 : 0;
}

// Reads the keys of a registry file, REGEDIT4 or 5.00 (its deletions included), for MergeKeys.
// A 5.00 file's texts are stored in `code_page`; each character it lacks is named on stderr.
// kExitMachine after a message when the file cannot be read or is no registry file.
int ReadRegFile(const std::string& host_file, int code_page, std::vector<Key>* keys) {
  std::string reason;
  // `reason` is filled by ReadHostFile and appears in the message when the read fails.
  const std::optional<std::string> text = ReadHostFile(host_file, &reason);
  if (!text) return Complain("cannot read " + host_file + ": " + reason, kExitMachine);
  winrules::regfile::ParseError error;
  std::vector<winrules::regfile::MissingCharacter> missing;
  if (!winrules::regfile::ParseFile(*text, code_page, keys, &error, &missing, nullptr)) {
    // The message names the file and the line where parsing stopped, as "FILE:LINE: message".
    return Complain(host_file + ":" + std::to_string(error.line) + ": " + error.message,
                    kExitMachine);
  }
  // Characters the code page lacks are only warned about. Parsing has already succeeded and the
  // function still returns success. For example, point 0x20AC prints as "U+20AC".
  for (const winrules::regfile::MissingCharacter& m : missing) {
    std::string character;
    winrules::codepage::AppendUtf8(m.point, &character);
    char point[16];
    std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(m.point));
    std::cerr << "ardentix: " << host_file << ":" << m.line << ": warning: " << point << " '"
              << character << "' has no character in code page " << code_page
              << "; stored as '?'\n";
  }
  return kExitSuccess;
}

// Adds keys read from a registry file to the registry.
void MergeKeys(const std::vector<Key>& keys) {
  // The imported keys go after the existing ones in the list handed to RestoreRegistry. An empty
  // `keys` still rewrites the registry from its own snapshot.
  std::vector<Key> merged = emu::RegistrySnapshot();
  merged.insert(merged.end(), keys.begin(), keys.end());
  emu::RestoreRegistry(merged);
}

void PutString(const std::string& key, const std::string& name, const std::string& text) {
  std::vector<Key> merged = emu::RegistrySnapshot();
  // The value has type 1, the registry's string type, and its data is the text followed by one NUL
  // byte.
  merged.push_back({key, false, {{name, 1, text + std::string(1, '\0'), false}}});
  emu::RestoreRegistry(merged);
}

// Builds a new machine in `folder` from the options, the optional registry file, the Office setup
// and the windows to open, then saves it. Nothing is saved when any step fails.
int MachineNew(const std::vector<std::string>& args, const std::string& folder) {
  emu::Config config;
  std::string from;
  int code_page = 1252;
  std::string office;
  std::vector<std::string> windows;
  bool force = false;
  static constexpr std::string_view kValued[] = {
      "--from", "--code-page", "--windows-dir", "--system-dir", "--temp-dir", "--program-files",
      "--module-file", "--window", "--office", "--shell-folder"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    // --opt value or --opt=value
    std::string option = args[i];
    std::optional<std::string> attached;
    // Only arguments starting with "--" are split at '='. Everything after the first '=' is the
    // value, so "--shell-folder=5=C:\X" gives the value "5=C:\X".
    if (const std::size_t equals = option.find('='); option.starts_with("--") &&
                                                     equals != std::string::npos) {
      attached = option.substr(equals + 1);
      option.resize(equals);
    }
    if (option == "--force") {
      // "--force=..." is rejected rather than treated as the flag.
      if (attached) return UsageError("machine", "--force takes no value");
      force = true;
      continue;
    }
    if (!option.starts_with("--")) {
      return UsageError("machine", "machine new takes no operand, only options ('" + option + "')");
    }
    // A name not in kValued is rejected here, before any value is taken, so an unknown option
    // never swallows the next argument.
    if (std::find(std::begin(kValued), std::end(kValued), option) == std::end(kValued)) {
      return UsageError("machine", "unknown option '" + option + "' for machine new");
    }
    if (!attached && i + 1 >= args.size()) {
      return UsageError("machine", option + " needs a value");
    }
    // An attached value wins. Otherwise the next argument is consumed, even when it starts with
    // "--".
    const std::string value = attached ? *attached : args[++i];
    if (option == "--from") from = value;
    else if (option == "--code-page") {
      code_page = CodePageOption(value);
      if (code_page == 0) return UsageError("machine", "--code-page takes 1251 or 1252");
    }
    else if (option == "--windows-dir") config.windows_dir = value;
    else if (option == "--system-dir") config.system_dir = value;
    else if (option == "--temp-dir") config.temp_dir = value;
    else if (option == "--program-files") config.program_files_dir = value;
    else if (option == "--module-file") config.module_file_name = value;
    else if (option == "--window") windows.push_back(value);
    else if (option == "--office") office = value;
    else if (option == "--shell-folder") {
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos)
        return UsageError("machine", "--shell-folder takes CSIDL=PATH");
      const std::string number = value.substr(0, equals);
      char* end = nullptr;
      // Base 0 accepts decimal, "0x" hex and leading-zero octal. For example, "0x1a=C:\X" maps
      // CSIDL 26 to "C:\X". Trailing characters such as "26a" leave *end not at the terminator and
      // are rejected.
      const long csidl = std::strtol(number.c_str(), &end, 0);
      if (number.empty() || *end != '\0')
        return UsageError("machine", "--shell-folder takes CSIDL=PATH");
      config.shell_folders[static_cast<int>(csidl)] = value.substr(equals + 1);
    } else {
      return UsageError("machine", "unknown option '" + option + "' for machine new");
    }
  }
  // --office is checked after the loop, so the last --office given is the one checked and used.
  if (!office.empty() && office != "word7" && office != "excel7" && office != "both") {
    return UsageError("machine", "--office takes word7, excel7 or both");
  }
  // The file is read before anything is made, so a bad one leaves nothing behind.
  std::vector<Key> imported;
  // A missing --from leaves `imported` empty, and MergeKeys then adds nothing.
  if (!from.empty()) {
    if (const int status = ReadRegFile(from, code_page, &imported); status != kExitSuccess) {
      return status;
    }
  }
  // `force` is passed on to StartMachine.
  if (const int status = StartMachine(folder, config, force); status != kExitSuccess) {
    return status;
  }
  // The imported file goes in first, so the Office keys and values added below come after it in
  // the registry list.
  MergeKeys(imported);
  if (office == "word7" || office == "both") {
    const std::string startup = "C:\\MSOFFICE\\WINWORD\\STARTUP";
    // A machine that cannot be made whole is not saved: nothing is left of it.
    if (!emu::CreateFolders(startup)) {
      return Complain("cannot make Word's startup folder " + startup + " on the machine",
                      kExitMachine);
    }
    PutString("HKEY_CURRENT_USER\\Software\\Microsoft\\Word\\7.0\\Options", "Startup-Path",
              startup);
  }
  if (office == "excel7" || office == "both") {
    // Excel's option is a key with no values, added only so the key exists on the machine.
    std::vector<Key> merged = emu::RegistrySnapshot();
    merged.push_back({"HKEY_CURRENT_USER\\Software\\Microsoft\\Excel\\7.0\\Microsoft Excel",
                      false, {}});
    emu::RestoreRegistry(merged);
  }
  // Windows are opened in the order their --window options were given, and the same class may be
  // opened more than once.
  for (const std::string& window : windows) emu::OpenWindow(window);
  if (!SaveMachine()) return kExitMachine;
  std::cout << "made a fresh machine in " << folder << "\n";
  return kExitSuccess;
}

// machine show --json: the same facts as one JSON object.
int MachineShowJson(const std::string& folder) {
  const emu::Config& config = emu::CurrentConfig();
  std::vector<std::string> shell_folders;
  // Shell folders come out in the order config.shell_folders iterates them.
  for (const auto& [csidl, path] : config.shell_folders) {
    shell_folders.push_back("{\"csidl\": " + std::to_string(csidl) + ", \"path\": " +
                            JsonText(path) + "}");
  }
  std::vector<std::string> windows;
  for (const emu::Window& window : emu::Windows()) {
    windows.push_back("{\"class\": " + JsonText(window.class_name) +
                      ", \"hung\": " + (window.hung ? "true" : "false") + "}");
  }
  // The folder goes through JsonString and the configured paths through JsonText.
  std::cout << "{\"machine\": " << JsonString(folder)
            << ", \"windows_folder\": " << JsonText(config.windows_dir)
            << ", \"system_folder\": " << JsonText(config.system_dir)
            << ", \"temporary_folder\": " << JsonText(config.temp_dir)
            << ", \"program_files\": " << JsonText(config.program_files_dir)
            << ", \"host_executable\": " << JsonText(config.module_file_name)
            << ", \"shell_folders\": " << JsonList(shell_folders)
            << ", \"open_windows\": " << JsonList(windows)
            << ", \"registry_keys\": " << emu::RegistrySnapshot().size() << "}\n";
  return kExitSuccess;
}

int MachineShow(const std::string& folder, bool json) {
  // The machine is opened read-only, and a failure to open returns before anything is printed.
  if (const int status = OpenToRead(folder); status != kExitSuccess) return status;
  if (json) return MachineShowJson(folder);
  const emu::Config& config = emu::CurrentConfig();
  std::cout << MachineName(folder) << "\n"
            << "Windows folder      " << config.windows_dir << "\n"
            << "system folder       " << config.system_dir << "\n"
            << "temporary folder    " << config.temp_dir << "\n"
            << "Program Files       " << config.program_files_dir << "\n"
            << "host executable     " << config.module_file_name << "\n";
  for (const auto& [csidl, path] : config.shell_folders) {
    char number[16];
    // CSIDL numbers are shown in hex with at least two digits. For example, 5 prints as "0x05".
    std::snprintf(number, sizeof number, "0x%02x", csidl);
    std::cout << "shell folder " << number << "   " << path << "\n";
  }
  const std::vector<emu::Window> windows = emu::Windows();
  if (windows.empty()) std::cout << "no open windows\n";
  for (const emu::Window& window : windows) {
    std::cout << "window              " << window.class_name
              << (window.hung ? " (hung)" : "") << "\n";
  }
  // This is the number of keys in the snapshot, not the number of values.
  std::cout << "registry keys       " << emu::RegistrySnapshot().size() << "\n";
  return kExitSuccess;
}

// ---------------------------------------------------------------------------------------------
// reg

// The key path as the machine's snapshot spells it: a short root name (HKLM, HKCU...) spelled
// out, and HKEY_CLASSES_ROOT as the key it stands for on the machine.
std::string LongKeyPath(const std::string& path) {
  // A path with no backslash is all root, so `root` is the whole path.
  const std::string root = path.substr(0, path.find('\\'));
  const winrules::RootKey* found = winrules::FindRootKeyOrShortName(root);
  if (found == nullptr) return path;
  if (found->name == "HKEY_CLASSES_ROOT") {
    // For example, "HKEY_CLASSES_ROOT\.txt" becomes "HKEY_LOCAL_MACHINE\Software\Classes\.txt".
    // Whatever follows the root is kept as written.
    return "HKEY_LOCAL_MACHINE\\Software\\Classes" + path.substr(root.size());
  }
  return std::string(found->name) + path.substr(root.size());
}

// Export prints the registry, or one key's tree, as a registry file. Import merges a file into the
// machine, prints the changes and saves. Options may appear anywhere among the operands.
int Reg(const std::vector<std::string>& all_args, const std::string& folder) {
  // --format 4|5 (export) and --code-page 1251|1252 (both), as `--opt value` or `--opt=value`.
  std::vector<std::string> args;
  int format = 4;
  int code_page = 1252;
  bool json = false;
  for (std::size_t i = 0; i < all_args.size(); ++i) {
    std::string option = all_args[i];
    std::string value;
    const std::size_t equals = option.find('=');
    // Anything not starting with "--" is an operand, kept in order for the export/import check
    // below.
    if (!option.starts_with("--")) {
      args.push_back(option);
      continue;
    }
    if (option == "--json") {
      json = true;
      continue;
    }
    if (equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    } else if (i + 1 < all_args.size()) {
      value = all_args[++i];
    }
    if (option == "--format" && (value == "4" || value == "5")) {
      format = value == "5" ? 5 : 4;
    } else if (option == "--code-page" && CodePageOption(value) != 0) {
      code_page = CodePageOption(value);
      // The display code page is set as soon as the option is read, before the subcommand is
      // known.
      SetDisplayCodePage(code_page);
    } else if (option == "--format" || option == "--code-page") {
      return UsageError("reg", option + (option == "--format" ? " takes 4 or 5"
                                                              : " takes 1251 or 1252"));
    } else {
      return UsageError("reg", "unknown option '" + option + "' for reg");
    }
  }
  if (args.empty() || (args[0] != "export" && args[0] != "import")) {
    return UsageError("reg", "reg takes export [KEY] or import FILE.reg");
  }
  if (args.size() > 2 || (args[0] == "import" && args.size() != 2)) {
    return UsageError(
        "reg", "reg " + args[0] + (args[0] == "import" ? " takes one file" : " takes one key"));
  }
  if (json && args[0] == "export") {
    return UsageError("reg", "--json is for reg import; reg export writes a registry file");
  }
  // An import's file is read first: a file that cannot be used makes no machine.
  std::vector<Key> keys;
  if (args[0] == "import") {
    // `format` is still 4 here when --format was absent or given as 4, so only "--format 5" is
    // refused for an import.
    if (format != 4) return UsageError("reg", "--format is for reg export");
    if (const int status = ReadRegFile(args[1], code_page, &keys); status != kExitSuccess) {
      return status;
    }
  }
  // Export needs the machine only to read it. Import opens it to change, and this happens only
  // after the file parsed.
  const int opened = args[0] == "export" ? OpenToRead(folder) : OpenToChange(folder, "reg import");
  if (opened != kExitSuccess) return opened;
  if (args[0] == "export") {
    std::vector<Key> keys = emu::RegistrySnapshot();
    if (args.size() == 2) {
      std::string wanted = LongKeyPath(args[1]);
      while (!wanted.empty() && wanted.back() == '\\') wanted.pop_back();
      std::vector<Key> selected;
      for (const Key& key : keys) {
        // A key is selected when it is the wanted key or any key below it, with case ignored.
        // "HKCU\SoftwareX" is not inside "HKCU\Software".
        const bool inside =
            key.path.size() >= wanted.size() &&
            winrules::EqualsIgnoringCase(key.path.substr(0, wanted.size()), wanted) &&
            (key.path.size() == wanted.size() || key.path[wanted.size()] == '\\');
        if (inside) selected.push_back(key);
      }
      if (selected.empty()) {
        std::cerr << "ardentix: no key " << args[1] << "\n";
        // A key that selects nothing is a failed export, not a usage error, and nothing is written
        // to stdout.
        return kExitFailed;
      }
      keys = std::move(selected);
    }
    std::cout << (format == 5 ? winrules::regfile::FormatVersion5(keys, code_page)
                              : winrules::regfile::Format(keys));
    return kExitSuccess;
  }
  // The change report comes from snapshots taken on either side of the merge, so it shows only
  // what the file changed.
  const std::vector<Key> before = emu::RegistrySnapshot();
  MergeKeys(keys);
  const std::vector<Key> after = emu::RegistrySnapshot();
  std::cout << (json ? "{\"summary\": " + JsonCounts(CountChanges(before, after)) +
                           ", \"registry\": " + JsonRegistryChanges(before, after) + "}\n"
                     : DescribeChanges(before, after));
  // The machine is saved only after the report is printed. A failed save gives kExitMachine even
  // though the report was already shown.
  return SaveMachine() ? kExitSuccess : kExitMachine;
}

}  // namespace

// Returns nullopt for a name this file does not handle, so the caller can try other tables. Each
// handled name returns its command's exit status.
std::optional<int> RunToolCommand(const std::string& name, const ParsedArguments& parsed,
                                  const std::string& machine) {
  // plan, reg and machine read their own arguments.
  const std::vector<std::string>& args = parsed.operands;
  if (name == "plan") return Plan(args, machine);
  if (name == "verify") return Verify(parsed, machine);
  if (name == "reg") return Reg(args, machine);
  if (name != "machine") return std::nullopt;
  if (args.empty()) return UsageError("machine", "machine takes new or show");
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "new") return MachineNew(rest, machine);
  // "machine show" takes no arguments or exactly "--json". Anything else falls through to the
  // usage error below.
  if (args[0] == "show" && (rest.empty() || rest == std::vector<std::string>{"--json"})) {
    return MachineShow(machine, !rest.empty());
  }
  return UsageError("machine", "machine takes new [OPTIONS] or show");
}

}  // namespace ardentix::cli
