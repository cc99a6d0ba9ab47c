// plan: runs a command that changes the machine on a private copy of it and reports what would
// change, with an exit status for each outcome.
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

namespace ardentix::cli {

namespace {

namespace fs = std::filesystem;
using winrules::regfile::Key;
using winrules::regfile::Value;

// ---------------------------------------------------------------------------------------------
// Where a 32-bit library's writes land on 64-bit Windows.

std::string Wow64Key(const std::string& path) {
  static const std::string kSoftware = "HKEY_LOCAL_MACHINE\\Software";
  if (path.size() < kSoftware.size() ||
      !winrules::EqualsIgnoringCase(path.substr(0, kSoftware.size()), kSoftware) ||
      (path.size() > kSoftware.size() && path[kSoftware.size()] != '\\')) {
    return path;
  }
  const std::string rest = path.substr(kSoftware.size());
  if (rest.empty()) return path;
  // HKEY_CLASSES_ROOT's own tree is shared between both views on current Windows.
  if (winrules::EqualsIgnoringCase(rest.substr(0, 8), "\\Classes") &&
      (rest.size() == 8 || rest[8] == '\\')) {
    return path;
  }
  return path.substr(0, kSoftware.size()) + "\\WOW6432Node" + rest;
}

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
  std::vector<std::pair<std::string, std::string>> moved;
  const KeyIndex old_keys = Index(before);
  for (const Key& key : after) {
    const auto old = old_keys.find(key.path);
    bool changed = old == old_keys.end();
    for (const Value& value : key.values) {
      const Value* previous = changed ? nullptr : FindValue(old->second, value.name);
      if (previous == nullptr || previous->data != value.data || previous->type != value.type) {
        changed = true;
      }
    }
    const std::string real = Wow64Key(key.path);
    if (changed && real != key.path) moved.emplace_back(key.path, real);
  }
  for (const auto& [path, content] : files_after) {
    const auto old = files_before.find(path);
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
  std::vector<std::string> classes;
  for (const emu::Window& window : emu::Windows()) classes.push_back(window.class_name);
  std::sort(classes.begin(), classes.end());
  return classes;
}

// The classes in `from` that `without` lacks (each occurrence counted).
std::vector<std::string> ClassesNotIn(const std::vector<std::string>& from,
                                      const std::vector<std::string>& without) {
  std::vector<std::string> rest;
  std::set_difference(from.begin(), from.end(), without.begin(), without.end(),
                      std::back_inserter(rest));
  return rest;
}

Json JsonClasses(const std::vector<std::string>& classes) {
  Json items = Json::array();
  for (const std::string& name : classes) items.push_back(JsonText(name));
  return items;
}

int Plan(const ParsedArguments& parsed, const std::string& machine) {
  const bool json = parsed.Has("--json");
  const bool trace = parsed.Has("--trace");
  const bool strict = parsed.Has("--strict");
  bool x64 = false;
  if (const std::optional<std::string> value = parsed.Value("--windows")) {
    if (*value != "x64" && *value != "x86") return UsageError("plan", "--windows takes x64 or x86");
    x64 = *value == "x64";
  }
  const std::vector<std::string>& args = parsed.operands;
  if (args.empty()) return UsageError("plan", "plan needs a command, such as: plan doreg SCRIPT");
  const std::string& name = args[0];
  const CommandSpec* command = FindCommand(name);
  if (command == nullptr) return UsageError("plan", "unknown command '" + name + "'");
  // A command with subcommands is planned by the subcommand named (reg import).
  const CommandSpec* subcommand =
      args.size() > 1 && !command->subcommands.empty() ? FindSubcommand(*command, args[1]) : nullptr;
  const CommandSpec& planned = subcommand != nullptr ? *subcommand : *command;
  if (planned.machine != MachineUse::kChanges && planned.machine != MachineUse::kOwnChanges) {
    const std::string shown(planned.name);
    const std::string why =
        planned.machine == MachineUse::kNone ? " (which uses none)"
        : shown == "reg"                     ? ", such as reg import FILE"
        : shown == "machine" ? " (which only reads it or makes a new one)"
                             : " (which only reads it)";
    return UsageError("plan", "plan runs a command that changes the machine, not " + shown + why);
  }
  if (planned.name == "machine new") {
    return UsageError("plan", "plan runs a command that changes the machine, not machine new "
                              "(which makes a new one)");
  }
  // The command's own report goes into plan's; one JSON document is plan's to give.
  for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--json") {
      return UsageError("plan", "give --json to plan, before the command: plan --json " + name +
                                    " ...");
    }
  }
  // The state before, from the copy.
  emu::TemporaryMachine copy("plan");
  if (const int copied = CopyMachine(machine, &copy); copied != kExitSuccess) return copied;
  const std::vector<Key> registry_before = emu::RegistrySnapshot();
  const FileTree files_before = emu::FileSnapshot();
  const std::vector<std::string> windows_before = OpenWindowClasses();

  std::vector<std::string> inner = {"--machine", copy.folder()};
  inner.insert(inner.end(), args.begin(), args.end());
  // --trace right after the command's name, where "--" cannot have ended its options.
  const bool script =
      name == "doreg" || name == "undoreg" || name == "register" || name == "unregister";
  if (trace && script && std::find(inner.begin(), inner.end(), "--trace") == inner.end()) {
    inner.insert(inner.begin() + 3, "--trace");
  }
  CapturedOutput captured(json);
  if (json) SetColour(false);  // the captured report goes into a JSON string
  // A script is linted first, as a plan checks what it is given before it plans.
  LintBeforeRuns() = LintBeforeRun{true, json, strict};
  const int status = RunArguments(inner);
  LintBeforeRuns() = LintBeforeRun();
  captured.Stop();
  // A command that could not run has said why; there is nothing to plan.
  if (status == kExitUsage || status == kExitMachine) return status;

  const std::vector<Key> registry_after = emu::RegistrySnapshot();
  FileTree files_after = emu::FileSnapshot();
  // Host files the command copied in to run them are not changes of the export's.
  for (const std::string& copied : FilesCopiedIn()) {
    const auto before = files_before.find(copied);
    if (before == files_before.end()) files_after.erase(copied);
    else files_after[copied] = before->second;
  }
  const ChangeCounts counts = CountChanges(registry_before, registry_after);
  const std::vector<FileChange> files = FileChanges(files_before, files_after);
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
  if (status == kExitSuccess && changed) exit_status = kExitWouldChange;
  const auto redirections =
      x64 ? Wow64Redirections(registry_before, registry_after, files_before, files_after)
          : std::vector<std::pair<std::string, std::string>>();
  if (json) {
    Json moved = Json::array();
    for (const auto& [from, to] : redirections) {
      moved.push_back({{"from", JsonText(from)}, {"to", JsonText(to)}});
    }
    Envelope& report = Report();
    report.command = "plan " + name;
    report.wanted = true;
    if (!report.result.is_object()) report.result = Json::object();
    report.result["changes"] = changed;
    report.messages = JsonLines(captured.text());
    report.changes = {{"summary", JsonCounts(counts)},
                      {"registry", JsonRegistryChanges(registry_before, registry_after)},
                      {"files", JsonFileChanges(files_before, files_after)},
                      {"messages_broadcast", JsonMessages()},
                      {"message_boxes", JsonBoxes()},
                      {"fonts_loaded", JsonFonts()},
                      {"windows_opened", JsonClasses(opened)},
                      {"windows_closed", JsonClasses(closed)}};
    if (x64) report.changes["redirections"] = std::move(moved);
    return exit_status;
  }
  if (status != kExitSuccess && status != kExitFailed) return exit_status;
  if (x64) {
    std::cout << "on 64-bit Windows a 32-bit library writes instead:\n";
    for (const auto& [from, to] : redirections) {
      std::cout << "  " << DisplayBytes(from) << " -> " << DisplayBytes(to) << "\n";
    }
    if (redirections.empty()) std::cout << "  (no write is redirected)\n";
  }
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

}  // namespace

int RunPlanCommand(const CommandCall& call) { return Plan(call.args, call.machine); }

}  // namespace ardentix::cli
