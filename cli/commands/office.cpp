// install-office-support: the Office installer export. Before the installer runs, the command reads what the installer will find (windows open, the
// Word and Excel keys, the OPEN values, the files of the source folder) to warn of surprising
// effects and, after it, to say why it returned what it did.
#include <filesystem>
#include <iostream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/office_reasons.h"
#include "cli/envelope.h"
#include "cli/report.h"
#include "cli/status.h"
#include "office/office.h"
#include "cli/exports.h"
#include "cli/system.h"
#include "platform/platform.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

using winrules::winpath::WithBackslash;

namespace {

// ReadRegistry gives key paths with the root spelled out. This prefix lets the Excel key be
// matched by its full path.
const std::string kUser = "HKEY_CURRENT_USER\\";

// Word's "Startup-Path" as WordTemplate reads it, or nullopt.
std::optional<std::string> StartupPath() {
  // A nonzero status from RegOpenKey means the key is absent, so there is no path. The key is
  // closed whether or not the value could be read.
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, office::kWordOptionsKey, &key) != 0) {
    return std::nullopt;
  }
  char path[office::kWordPathSize] = "";
  const bool read = office::QueryText(key, office::kStartupPathValue, path, sizeof path);
  platform::RegCloseKey(key);
  if (!read) return std::nullopt;
  return WithBackslash(path);
}

// The OPEN name (of "OPEN" to OPEN98) whose value holds the earlier release's add-in.
std::string OlderAddInValue() {
  // The names tried are "OPEN", then "OPEN1", "OPEN2" and so on, up to kOlderOpenNameCount minus
  // one. The first name whose data holds the older marker wins, matched without regard to case.
  // The result is empty when none does.
  const auto excel_key = [] { return std::vector<ScriptKey>{{"HKEY_CURRENT_USER", office::kExcelKey}}; };
  for (const winrules::regfile::Key& key : ReadRegistry(excel_key)) {
    if (!winrules::EqualsIgnoringCase(key.path, kUser + office::kExcelKey)) continue;
    for (int index = 0; index < office::kOlderOpenNameCount; ++index) {
      const std::string name = index == 0 ? "OPEN" : "OPEN" + std::to_string(index);
      for (const winrules::regfile::Value& value : key.values) {
        if (winrules::EqualsIgnoringCase(value.name, name) &&
            value.data.find(office::kOlderAddInMarker) != std::string::npos) {
          return name;
        }
      }
    }
  }
  return "";
}

OfficeScene ReadScene(const std::optional<std::string>& source) {
  OfficeScene scene;
  scene.source_given = source.has_value();
  if (source) {
    scene.source = *source;
  } else {
    // The folder of the program that loads the library.
    char module[platform::kMaxPath] = "";
    // When the module name fills the buffer, the length is taken as 0. The source then comes out
    // empty, and the checks on the source folder are skipped.
    const platform::DWORD length = platform::GetModuleFileName(nullptr, module, sizeof module);
    scene.source = std::string(
        winrules::winpath::Parent(std::string(module, length < sizeof module ? length : 0)));
  }
  scene.word_running = platform::FindWindow(office::kWordWindowClass, nullptr) != nullptr;
  scene.excel_running = office::IsOfficeAppRunning(office::kExcel7) == 1;
  scene.word_installed = office::IsOfficeAppInstalled(office::kWinWord7) == 1;
  scene.excel_installed = office::IsOfficeAppInstalled(office::kExcel7) == 1;
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, office::kExcelKey, &key) == 0) {
    scene.excel_key = true;
    platform::RegCloseKey(key);
  }
  scene.startup = StartupPath();
  if (scene.startup) {
    // Drops the last character, the separator that WithBackslash put on the path. For
    // "C:\\MSOFFICE\\WINWORD\\STARTUP\\" this gives the folder "...\\STARTUP", whose parent is
    // "C:\\MSOFFICE\\WINWORD".
    const std::string folder = scene.startup->substr(0, scene.startup->size() - 1);
    scene.startup_exists = IsFolder(folder);
    const std::string_view parent = winrules::winpath::Parent(folder);
    scene.startup_parent_exists =
        !parent.empty() && IsFolder(WithBackslash(std::string(parent)));
    scene.template_installed = IsFile(*scene.startup + office::kTemplateName);
    // older_template is set only when that file exists now. After the call, it is tested again to
    // see whether the installer removed it.
    if (IsFile(*scene.startup + office::kOlderTemplateName)) {
      scene.older_template = *scene.startup + office::kOlderTemplateName;
    }
  }
  scene.older_addin = OlderAddInValue();
  if (const char* name = office::FindAddInValue()) scene.addin = name;
  char system_dir[platform::kMaxPath] = "";
  platform::GetSystemDirectory(system_dir, sizeof system_dir);
  scene.system_dir = system_dir;
  scene.library_installed = IsFile(WithBackslash(system_dir) + office::kLibraryName);
  // With an empty source, source_exists and source_lacks keep their defaults.
  if (!scene.source.empty()) {
    scene.source_exists = IsFolder(scene.source);
    for (const std::string& name : OfficeSourceFiles()) {
      if (!IsFile(scene.source + "\\" + name)) scene.source_lacks.push_back(name);
    }
  }
  return scene;
}

// The Office keys and files InstallOfficeSupport reads and writes, for this system's report.
std::vector<ScriptKey> OfficeKeys() {
  // ReadRegistry calls this both before and after the installer runs, so the same keys are
  // compared.
  return {{"HKEY_CURRENT_USER", office::kExcelKey}, {"HKEY_CURRENT_USER", office::kMarkerKey}};
}
std::vector<std::string> OfficeFiles(const OfficeScene& scene) {
  // The templates are listed only when Word's startup path could be read. The library under the
  // system folder is always listed.
  std::vector<std::string> files = {WithBackslash(scene.system_dir) + office::kLibraryName};
  if (scene.startup) {
    files.push_back(*scene.startup + office::kTemplateName);
    files.push_back(*scene.startup + office::kOlderTemplateName);
  }
  return files;
}

// The order matters. The operand is handed over, the run is prepared, then the scene and both
// snapshots are read around the single InstallOfficeSupport call. The reasons use the scene from
// before the call together with two checks made after it.
int InstallOfficeSupportCommand(const Exports& exports, const ParsedArguments& parsed) {
  const bool json = parsed.Has("--json");
  std::optional<std::string> source;
  // What setting the run up says goes into the JSON report's messages, not before it.
  CapturedOutput notes(json);
  if (!parsed.operands.empty()) {
    int status = kExitMachine;
    source = HandOverFolder(parsed.operands[0], &status);
    if (!source) return status;
  }
  SetupRun run;
  if (int status = 0; !run.Prepare(parsed, &status)) return status;
  notes.Stop();
  const OfficeScene scene = ReadScene(source);
  const std::vector<std::string> warnings = OfficeWarnings(scene);
  if (!json) {
    for (const std::string& warning : warnings) std::cout << "warning: " << warning << "\n";
  }
  const std::vector<std::string> files = OfficeFiles(scene);
  const std::vector<winrules::regfile::Key> registry_before = ReadRegistry(OfficeKeys);
  const FileTree files_before = ReadFiles(files, {});
  const int result = exports.InstallOfficeSupport(source ? source->c_str() : nullptr);
  const std::vector<winrules::regfile::Key> registry_after = ReadRegistry(OfficeKeys);
  const FileTree files_after = ReadFiles(files, {});
  // The two flags say whether the older template still exists after the call, and whether the same
  // OPEN name still holds the older add-in.
  const std::vector<std::string> reasons =
      OfficeReasons(scene, !scene.older_template.empty() && IsFile(scene.older_template),
                    !scene.older_addin.empty() && OlderAddInValue() == scene.older_addin);

  NoteCall("InstallOfficeSupport", result);
  if (json) {
    Envelope& report = Report();
    report.messages = JsonLines(notes.text());
    for (const std::string& warning : warnings) report.messages.push_back("warning: " + warning);
    for (const std::string& reason : reasons) report.explanation.push_back(reason);
    report.changes = {{"registry", JsonRegistryChanges(registry_before, registry_after)},
                      {"files", JsonFileChanges(files_before, files_after)}};
    // Only a result of 1 counts as success. Any other value gives kExitFailed.
    return result == 1 ? kExitSuccess : kExitFailed;
  }
  std::cout << "InstallOfficeSupport returned " << result << "\n";
  for (const std::string& reason : reasons) std::cout << "reason: " << reason << "\n";
  std::cout << DescribeChanges(registry_before, registry_after)
            << DescribeFileChanges(files_before, files_after);
  return result == 1 ? kExitSuccess : kExitFailed;
}

}  // namespace

int RunOfficeFamily(const CommandCall& call) {
  // A null from LibraryExports ends the command with kExitMachine; no message is printed here.
  const Exports* exports = LibraryExports();
  if (exports == nullptr) return kExitMachine;
  return InstallOfficeSupportCommand(*exports, call.args);
}

}  // namespace ardentix::cli
