// lint: checks registry scripts of this host against the engine's rules, without a machine; and
// the explanation lint gives for a run of DoReg or UndoReg on the machine.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/lint/lint.h"
#include "cli/system.h"
#include "cli/status.h"
#include "regscript/regscript.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"

namespace ardentix::cli {

namespace {

int PrintRules() {
  for (int i = 0; i < lint::kRuleCount; ++i) {
    std::cout << lint::kRules[i].id << "  " << lint::kRules[i].title << "\n";
  }
  return kExitSuccess;
}

// A script's bytes, or nullopt after saying why it cannot be read.
std::optional<std::string> ReadScript(const std::string& file) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    Complain("cannot read the script " + file + ": it is a folder", kExitMachine);
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    const bool missing = !std::filesystem::exists(file, error);
    Complain("cannot read the script " + file +
                 (missing ? ": no such file" : ": it cannot be opened for reading"),
             kExitMachine);
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();  // an empty file gives no bytes and sets failbit, which is no error here
  return bytes.str();
}

}  // namespace

int RunLintCommand(const CommandCall& call) {
  const ParsedArguments& parsed = call.args;
  if (parsed.Has("--rules")) {
    if (!parsed.operands.empty() || parsed.options.size() > 1) {
      return UsageError("lint", "lint --rules takes nothing else");
    }
    return PrintRules();
  }
  if (parsed.operands.empty()) return UsageError("lint", "lint needs a script file");
  std::string format = parsed.Value("--format").value_or("text");
  if (parsed.Has("--json")) {
    if (parsed.Has("--format") && format != "json") {
      return UsageError("lint", "--json and --format " + format + " ask for two forms");
    }
    format = "json";
  }
  if (format != "text" && format != "gcc" && format != "json") {
    return UsageError("lint", "--format takes text, gcc or json, not '" + format + "'");
  }
  lint::Options options;
  options.path0 = parsed.Value("--path0");
  options.path4 = parsed.Value("--path4");
  options.coverage = true;
  if (const std::optional<std::string> value = parsed.Value("--code-page")) {
    options.code_page = CodePageValue("lint", "--code-page", *value);
    if (options.code_page == 0) return kExitUsage;
  }

  // Every file is checked, even after one that cannot be read; that one decides the status.
  lint::Counts counts;
  std::size_t checked = 0;
  bool unreadable = false;
  for (const std::string& file : parsed.operands) {
    const std::optional<std::string> bytes = ReadScript(file);
    if (!bytes) {
      unreadable = true;
      continue;
    }
    // register and unregister run the folder's FOLVAN.SRG, with no "$4".
    options.through_register = winrules::EqualsIgnoringCase(
        std::filesystem::path(file).filename().string(), regscript::kFolvanScriptName);
    const std::vector<lint::Finding> findings = lint::Check(*bytes, options);
    counts.Add(findings);
    ++checked;
    if (format == "json") {
      for (Json& finding : lint::JsonFindings(file, findings)) {
        Report().findings.push_back(std::move(finding));
      }
    } else {
      std::cout << (format == "gcc" ? lint::FormatGcc(file, findings)
                                    : lint::FormatText(file, findings));
    }
  }
  if (format == "json") {
    Report().wanted = true;
    Report().result = {{"files", checked},
                       {"errors", counts.errors},
                       {"warnings", counts.warnings},
                       {"notes", counts.notes}};
  } else if (counts.errors + counts.warnings + counts.notes > 0 || parsed.operands.size() > 1) {
    std::cout << lint::Summary(checked, counts);
  }
  if (unreadable) return kExitMachine;
  return counts.errors > 0 ? kExitFailed : kExitSuccess;
}

namespace {

// The lint options for a run of DoReg or UndoReg with `context`: no $4 stands for the register
// shortcut, which gives it none.
lint::Options RunOptions(const ArdentixScriptContext& context) {
  lint::Options options;
  if (context.path0 != nullptr) options.path0 = context.path0;
  if (context.path4 != nullptr) {
    options.path4 = context.path4;
  } else {
    options.through_register = true;
  }
  return options;
}

}  // namespace

LintBeforeRun& LintBeforeRuns() {
  static LintBeforeRun asked;
  return asked;
}

bool ShowLintFindings(const std::string& named, const std::string& script,
                      const ArdentixScriptContext& context, bool json, bool strict) {
  const std::optional<std::string> bytes = ReadMachineFile(script);
  if (!bytes) return true;
  lint::Options options = RunOptions(context);
  options.coverage = true;
  options.code_page = DisplayCodePage();
  const std::vector<lint::Finding> findings = lint::Check(*bytes, options);
  lint::Counts counts;
  counts.Add(findings);
  if (json) {
    for (Json& finding : lint::JsonFindings(named, findings)) {
      Report().findings.push_back(std::move(finding));
    }
  } else if (!findings.empty()) {
    std::cout << lint::FormatText(named, findings) << "lint: " << lint::Summary(1, counts);
  }
  if (!strict || counts.errors + counts.warnings == 0) return true;
  std::cout << "lint: with --strict, its errors and warnings stop the run: nothing was run\n";
  return false;
}

std::string ExplainScriptRun(const std::string& script, const ArdentixScriptContext& context,
                             bool undo, int result, bool lint_shown) {
  lint::RunToExplain run;
  run.findings_shown = lint_shown;
  run.script_name = script;
  // The file and the expansion the export used: the model machine's in the Linux build, this
  // system's in the Windows build.
  const std::optional<std::string> bytes = ReadMachineFile(script);
  if (bytes) run.bytes = *bytes;
  run.undo = undo;
  run.result = result;
  const regscript::ScriptContext engine_context{context.path0, context.path4};
  run.expands = [&engine_context](const std::string& text) {
    char out[regscript::kTextBufferSize];
    return regscript::ExpandMacros(text.c_str(), &engine_context, out);
  };
  const lint::Options options = RunOptions(context);
  std::string text;
  for (const std::string& line : lint::ExplainRun(run, options)) text += line + "\n";
  return text;
}

}  // namespace ardentix::cli
