// check-apps, install-fonts, program-folder, record-path and internal010: the setup services and
// the font installation, each with the export's result, the reason for it and what it changed,
// read from what the command sees of the system around it (cli/system.h). Both programs run them.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/envelope.h"
#include "cli/exports.h"
#include "cli/reasons.h"
#include "cli/report.h"
#include "cli/status.h"
#include "cli/system.h"
#include "platform/platform.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

namespace {

constexpr std::size_t kIniListSize = 65536;  // WIN.INI key lists and values read for the report
constexpr char kWinIni[] = "win.ini";

// The result's line, its reason's, and the reason in the report's explanation. The reason is
// shown as it is given: callers decode bytes read from the system (DisplayBytes).
void ReportResult(const char* export_name, int result, const std::string& reason) {
  NoteCall(export_name, result);
  for (Json& line : JsonLines(reason)) Report().explanation.push_back(std::move(line));
  std::cout << export_name << " returned " << result << "\nreason: " << reason << "\n";
}

int CheckAppsCommand(const Exports& exports, const ParsedArguments& parsed) {
  SetupRun run;
  if (int status = 0; !run.Prepare(parsed, &status)) return status;
  const int result = exports.CheckApplicationsActive();
  ReportResult("CheckApplicationsActive", result, run.CheckAppsReason(result));
  std::cout << run.Describe(false, true);
  return result == 1 ? kExitSuccess : kExitFailed;
}

IniEntries WinIniEntries() {
  IniEntries entries;
  std::vector<char> keys(kIniListSize);
  std::vector<char> value(kIniListSize);
  for (const char* section : kWinIniSections) {
    const auto size = static_cast<platform::DWORD>(keys.size());
    keys[0] = '\0';
    keys[size - 2] = keys[size - 1] = '\0';
    platform::GetPrivateProfileString(section, nullptr, "", keys.data(), size, kWinIni);
    for (const char* key = keys.data(); *key != '\0'; key += std::strlen(key) + 1) {
      value[0] = '\0';
      platform::GetPrivateProfileString(section, key, "", value.data(), size, kWinIni);
      entries[section][key] = value.data();
    }
  }
  return entries;
}

int InstallFontsCommand(const Exports& exports, const ParsedArguments& parsed) {
  const bool substitutes_only = parsed.Has("--substitutes-only");
  const std::optional<std::string> windows = WindowsFolder();
  if (!windows) return Complain("Windows did not give its folder", kExitMachine);
  // The Fonts folder, with its backslash, as Internal007 builds it.
  const std::string fonts_folder = winrules::winpath::FontsFolder(*windows);
  const std::optional<std::string> list = HandOver(parsed.operands[0], "font list");
  if (!list) return kExitMachine;
  // The files before the run's own setup: a font copied in with --font stays on the machine, and
  // the report names it as plan's summary counts it.
  const FileTree files_before = ReadFiles({}, {fonts_folder});
  SetupRun run;
  if (int status = 0; !run.Prepare(parsed, &status)) return status;

  const std::optional<std::string> list_bytes = ReadMachineFile(*list);
  const std::vector<FontListEntry> entries =
      FontListEntries(list_bytes.value_or(""), substitutes_only);
  for (const std::string& warning : FontListWarnings(entries)) {
    std::cout << "warning: " << warning << "\n";
  }
  // Why an entry's font file cannot be loaded from the Fonts folder (empty when it can).
  const auto entry_fault = [&](const FontListEntry& entry) {
    const std::string file = FontFileOf(fonts_folder, entry.key);
    if (!IsFile(file)) return DisplayBytes(file) + " is not in the Fonts folder";
    return run.FontFault(file);
  };
  // Where the export would stop is read from the system as the export finds it: a stop depends on
  // the fonts that were in place before it ran.
  const std::optional<FontsStop> stop = FindFontsStop(entries, entry_fault);
  const IniEntries ini_before = WinIniEntries();
  const int result = exports.Internal007(list->c_str(), substitutes_only ? 1 : 0);
  const IniEntries ini_after = WinIniEntries();
  const FileTree files_after = ReadFiles({}, {fonts_folder});
  const std::string reason =
      FontsReason(result, *list, list_bytes.has_value(), entries, substitutes_only, stop);
  ReportResult("Internal007", result, reason);
  std::cout << DescribeWinIniChanges(ini_before, ini_after, entries)
            << DescribeFileChanges(files_before, files_after) << run.Describe(true, false);
  return result == 1 ? kExitSuccess : kExitFailed;
}

int ProgramFolderCommand(const Exports& exports) {
  const std::optional<std::string> windows = WindowsFolder();
  if (!windows) return Complain("Windows did not give its folder", kExitMachine);
  const std::string reason = ProgramFolderReason(
      *windows, [](const std::string& path) { return IsFile(path) || IsFolder(path); },
      [](const std::string& record, const char* key) {
        char value[platform::kMaxPath] = "";
        platform::GetPrivateProfileString("Application", key, "", value, sizeof value,
                                          record.c_str());
        return std::string(value);
      });
  char folder[platform::kMaxPath] = "";
  const int result = exports.Internal015(folder);
  // The folder and the reason hold bytes read from the system: shown decoded, as stored.
  Report().result["folder"] = JsonText(folder);
  NoteCall("Internal015", result);
  Report().explanation.push_back(JsonText(reason));
  std::cout << "Internal015 returned " << result << "\nfolder: " << DisplayBytes(folder)
            << "\nreason: " << DisplayBytes(reason) << "\n";
  return result == 1 ? kExitSuccess : kExitFailed;
}

// Internal010 has nothing to fail at: its 0 is success.
int Internal010Command(const Exports& exports) {
  ReportResult("Internal010", exports.Internal010(), kInternal010Reason);
  return kExitSuccess;
}

int RecordPathCommand(const Exports& exports, const ParsedArguments& parsed) {
  const std::string& folder = parsed.operands[0];
  const std::string& path = parsed.operands[1];
  if (!IsMachinePath(folder)) {
    return UsageError("record-path",
                      "record-path needs a folder on the machine, such as C:\\Folder");
  }
  const FileTree before = ReadFiles({}, {folder});
  const int result = exports.Internal012(folder.c_str(), path.c_str());
  const FileTree after = ReadFiles({}, {folder});
  const bool folder_exists = IsFolder(folder);
  std::string reason = RecordPathReason(folder, path, result, folder_exists);
  if (result != 1 && !folder_exists) reason += " (make it first: ardentix mkdir " + ShellWord(folder) + ")";
  ReportResult("Internal012", result, DisplayBytes(reason));
  std::cout << DescribeFileChanges(before, after);
  return result == 1 ? kExitSuccess : kExitFailed;
}

int RunService(const std::string& name, const ParsedArguments& args) {
  const Exports* exports = LibraryExports();
  if (exports == nullptr) return kExitMachine;
  if (name == "check-apps") return CheckAppsCommand(*exports, args);
  if (name == "install-fonts") return InstallFontsCommand(*exports, args);
  if (name == "program-folder") return ProgramFolderCommand(*exports);
  if (name == "record-path") return RecordPathCommand(*exports, args);
  return Internal010Command(*exports);
}

}  // namespace

int RunSetupFamily(const CommandCall& call) {
  const std::string name(call.command.name);
  if (!call.args.Has("--json")) return RunService(name, call.args);
  if (name == "check-apps" && !call.args.Has("--answer")) {
    return UsageError(name, "--json needs --answer: a message box cannot be answered on the "
                            "terminal while the report is JSON");
  }
  // As JSON: the text report's other lines are the messages (its result and reason lines are in
  // result and explanation), with what the run changed.
  const auto nothing_named = [] { return std::vector<ScriptKey>(); };
  const std::vector<winrules::regfile::Key> registry_before = ReadRegistry(nothing_named);
  const FileTree files_before = ReadFiles({}, {});
  CapturedOutput captured(true);
  const int status = RunService(name, call.args);
  captured.Stop();
  Envelope& report = Report();
  for (Json& line : JsonLines(captured.text())) {
    const std::string text = line.get<std::string>();
    if (text.starts_with("reason: ") || text.find(" returned ") != std::string::npos) continue;
    report.messages.push_back(std::move(line));
  }
  report.changes = {{"registry", JsonRegistryChanges(registry_before, ReadRegistry(nothing_named))},
                    {"files", JsonFileChanges(files_before, ReadFiles({}, {}))}};
  report.changes.update(RunRecords());
  return status;
}

}  // namespace ardentix::cli
