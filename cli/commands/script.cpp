// doreg, undoreg, register and unregister: run a registry-changing export on the opened machine
// and report its result, why, and what it changed.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "winrules/regfile.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

namespace {

// The script a registry-changing export runs, for its trace and the explanation of its result.
struct TracedScript {
  std::string path;
  ArdentixScriptContext context;
  bool undo;
};

// Runs one registry-changing export, reports its result, what lint says about it, and its
// changes (as JSON with `json`), and saves the machine. With `trace`, the report starts with the
// script's trace, marking the entry at which a run that returned 0 stopped.
template <typename Call>
int RunExport(const char* export_name, Call call, const TracedScript& script, bool trace,
              bool json) {
  const std::vector<winrules::regfile::Key> before = emu::RegistrySnapshot();
  std::string trace_text =
      trace ? TraceScript(script.path, script.context, script.undo) : "";
  const int result = call();
  const std::vector<winrules::regfile::Key> after = emu::RegistrySnapshot();
  if (trace && result == 0) {
    // Replayed entry by entry from the state before, to find the one that failed.
    emu::RestoreRegistry(before);
    const std::optional<std::size_t> stop =
        FindStop(script.path, script.context, script.undo);
    emu::RestoreRegistry(before);
    trace_text = TraceScript(script.path, script.context, script.undo, stop);
    emu::RestoreRegistry(after);
  }
  const std::string explanation =
      ExplainScriptRun(script.path, script.context, script.undo, result);
  if (json) {
    std::cout << "{\"export\": \"" << export_name << "\", \"result\": " << result
              << ", \"summary\": "
              << JsonCounts(CountChanges(before, after))
              << ", \"registry\": " << JsonRegistryChanges(before, after)
              << ", \"explanation\": " << JsonLines(explanation)
              << (trace ? ", \"trace\": " + JsonLines(trace_text) : "")
              << "}\n";
  } else {
    std::cout << trace_text << export_name << " returned " << result << "\n"
              << explanation << DescribeChanges(before, after);
  }
  if (!SaveMachine()) return kExitMachine;
  return result == 1 ? kExitSuccess : kExitFailed;
}

// doreg, undoreg, register and unregister on the opened machine; the machine is saved after.
}  // namespace

// doreg, undoreg, register and unregister on the opened machine; the machine is saved after.
int RunScriptCommand(const CommandCall& call) {
  const std::string name(call.command.name);
  const ParsedArguments& parsed = call.args;
  const std::string& operand = parsed.operands[0];
  const bool trace = parsed.Has("--trace");
  const bool json = parsed.Has("--json");
  const bool undo = name == "undoreg" || name == "unregister";
  if (name == "register" || name == "unregister") {
    std::string folder = operand;
    folder = winrules::winpath::WithBackslash(folder);
    const TracedScript script{folder + "FOLVAN.SRG", {folder.c_str(), nullptr}, undo};
    if (name == "register") {
      return RunExport("RegisterFolvan", [&] { return RegisterFolvan(operand.c_str()); }, script,
                       trace, json);
    }
    return RunExport("UnregisterFolvan", [&] { return UnregisterFolvan(operand.c_str()); }, script,
                     trace, json);
  }
  // A host script is copied in first; in JSON its note would break the document.
  CapturedOutput note(json);
  const std::optional<std::string> script = FileOnMachine(operand);
  note.Stop();
  if (!script) return kExitMachine;
  const std::string path0 = parsed.Value("--path0").value_or("");
  const std::string path4 = parsed.Value("--path4").value_or("");
  const TracedScript traced{*script, {path0.c_str(), path4.c_str()}, undo};
  if (name == "doreg") {
    return RunExport("DoReg", [&] { return DoReg(script->c_str(), &traced.context, 0); }, traced,
                     trace, json);
  }
  return RunExport("UndoReg", [&] { return UndoReg(script->c_str(), &traced.context, 0); }, traced,
                   trace, json);
}


}  // namespace ardentix::cli
