// doreg, undoreg, register and unregister: run a registry-changing export and report its result,
// why, and what it changed in the registry.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/envelope.h"
#include "cli/exports.h"
#include "cli/report.h"
#include "cli/script_keys.h"
#include "cli/status.h"
#include "cli/system.h"
#include "winrules/codepage.h"
#include "winrules/regfile.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

namespace {

// The script a registry-changing export runs, for the keys it names, its trace and the
// explanation of its result.
struct TracedScript {
  std::string path;
  ArdentixScriptContext context;
  bool undo;
};

// Runs one registry-changing export, reports its result, what lint says about it, and its
// changes, and keeps what it changed. With `trace`, the report starts with the script's trace,
// marking the entry at which a run that returned 0 stopped.
template <typename Call>
int RunExport(const char* export_name, Call call, const TracedScript& script, bool trace,
              bool json) {
  const auto named = [&script] {
    const std::optional<std::string> bytes = ReadMachineFile(script.path);
    return bytes ? ScriptKeys(*bytes, script.context.path0, script.context.path4, script.undo)
                 : std::vector<ScriptKey>();
  };
  const std::vector<winrules::regfile::Key> before = ReadRegistry(named);
  const std::string traced_before =
      trace ? TraceBefore(script.path, script.context, script.undo) : "";
  const int result = call();
  const std::vector<winrules::regfile::Key> after = ReadRegistry(named);
  const std::string trace_text =
      trace ? TraceRun(script.path, script.context, script.undo, result, before, traced_before)
            : "";
  const std::string explanation =
      ExplainScriptRun(script.path, script.context, script.undo, result, LintBeforeRuns().show);
  // The report as data (for --json, and for plan's report of this run) ...
  NoteCall(export_name, result);
  Envelope& report = Report();
  // The trace, when asked for, is the first part of the explanation.
  if (trace) report.explanation = JsonLines(trace_text);
  for (Json& line : JsonLines(explanation)) report.explanation.push_back(std::move(line));
  // Set key by key: the same as one initializer list, which the sanitizer build (clang 14) left
  // the first object of `changes` unfreed for.
  report.changes["summary"] = JsonCounts(CountChanges(before, after));
  report.changes["registry"] = JsonRegistryChanges(before, after);
  // ... and as text.
  if (!json) {
    std::cout << trace_text << export_name << " returned " << result << "\n"
              << explanation << DescribeChanges(before, after) << std::flush;
  }
  if (!KeepChanges()) return kExitMachine;
  return result == 1 ? kExitSuccess : kExitFailed;
}

}  // namespace

std::optional<std::string> ScriptToRun(const std::string& operand, int* status) {
  *status = kExitMachine;
  // Nothing in a UTF-16 script can be applied: refused, and a host file is not copied in for it.
  const auto utf16 = [](const std::string& named, const std::string& bytes) {
    if (!winrules::codepage::HasUtf16Mark(bytes)) return false;
    Complain("cannot run the script " + named +
                 ": it is UTF-16 text, which the profile reader cannot read, so nothing in it "
                 "would be applied; save it in the target system's ANSI code page",
             kExitMachine);
    return true;
  };
  std::string reason;
  if (const std::optional<std::string> host =
          IsMachinePath(operand) ? std::nullopt : ReadHostFile(operand, &reason);
      host && utf16(operand, *host)) {
    return std::nullopt;
  }
  const std::optional<std::string> script = HandOver(operand, "script");
  if (!script) return std::nullopt;
  const std::string named = *script == operand ? operand : operand + " (" + *script + ")";
  const std::optional<std::string> bytes = ReadMachineFile(*script);
  if (!bytes) {
    Complain("cannot read the script " + named + ": " +
                 (IsFolder(*script) ? "it is a folder" : "there is no such file"),
             kExitMachine);
    return std::nullopt;
  }
  if (utf16(named, *bytes)) return std::nullopt;
  *status = kExitSuccess;
  return script;
}

int RunScriptCommand(const CommandCall& call) {
  const std::string name(call.command.name);
  const ParsedArguments& parsed = call.args;
  const std::string& operand = parsed.operands[0];
  const bool trace = parsed.Has("--trace");
  const bool json = parsed.Has("--json");
  const bool undo = name == "undoreg" || name == "unregister";
  const Exports* exports = LibraryExports();
  if (exports == nullptr) return kExitMachine;
  if (name == "register" || name == "unregister") {
    // The folder's FOLVAN.SRG, with $0 standing for the folder and its backslash.
    const std::string folder = winrules::winpath::WithBackslash(operand);
    const TracedScript script{FolvanScript(folder), {folder.c_str(), nullptr}, undo};
    if (const LintBeforeRun& asked = LintBeforeRuns();
        asked.show &&
        !ShowLintFindings(script.path, script.path, script.context, asked.json, asked.strict)) {
      return kExitFailed;
    }
    if (name == "register") {
      return RunExport("RegisterFolvan", [&] { return exports->RegisterFolvan(operand.c_str()); },
                       script, trace, json);
    }
    return RunExport("UnregisterFolvan",
                     [&] { return exports->UnregisterFolvan(operand.c_str()); }, script, trace,
                     json);
  }
  // A host script is handed over first; in JSON what that says goes into the messages.
  CapturedOutput note(json);
  int status = kExitSuccess;
  const std::optional<std::string> script = ScriptToRun(operand, &status);
  note.Stop();
  for (Json& line : JsonLines(note.text())) Report().messages.push_back(std::move(line));
  if (!script) return status;
  const std::string path0 = parsed.Value("--path0").value_or("");
  const std::string path4 = parsed.Value("--path4").value_or("");
  const TracedScript traced{*script, {path0.c_str(), path4.c_str()}, undo};
  if (const LintBeforeRun& asked = LintBeforeRuns();
      asked.show && !ShowLintFindings(operand, *script, traced.context, asked.json, asked.strict)) {
    return kExitFailed;
  }
  if (name == "doreg") {
    return RunExport("DoReg", [&] { return exports->DoReg(script->c_str(), &traced.context, 0); },
                     traced, trace, json);
  }
  return RunExport("UndoReg",
                   [&] { return exports->UndoReg(script->c_str(), &traced.context, 0); }, traced,
                   trace, json);
}

}  // namespace ardentix::cli
