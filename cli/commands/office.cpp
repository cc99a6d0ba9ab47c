// install-office-support and windows: the Office installer export on the machine, and the
// machine's open top-level windows that the installer and the running-application check look for.
// Before the installer runs, the command reads what the installer will find (windows open, the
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
#include "module/exports.h"
#include "office/office.h"
#include "platform/emulated/machine.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

using winrules::winpath::WithBackslash;

namespace {

namespace fs = std::filesystem;

const std::string kUser = "HKEY_CURRENT_USER\\";

bool FolderExists(const std::string& windows_path) {
  const std::optional<std::string> host = emu::HostPath(windows_path);
  std::error_code error;
  return host && fs::is_directory(*host, error);
}

bool FileExists(const std::string& windows_path) {
  const std::optional<std::string> host = emu::HostPath(windows_path);
  std::error_code error;
  return host && fs::is_regular_file(*host, error);
}

// Word's "Startup-Path" as WordTemplate reads it, or nullopt.
std::optional<std::string> StartupPath() {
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
  for (const winrules::regfile::Key& key : emu::RegistrySnapshot()) {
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
    scene.source = std::string(winrules::winpath::Parent(emu::CurrentConfig().module_file_name));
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
    const std::string folder = scene.startup->substr(0, scene.startup->size() - 1);
    scene.startup_exists = FolderExists(folder);
    const std::string_view parent = winrules::winpath::Parent(folder);
    scene.startup_parent_exists =
        !parent.empty() && FolderExists(WithBackslash(std::string(parent)));
    scene.template_installed = FileExists(*scene.startup + office::kTemplateName);
    if (FileExists(*scene.startup + office::kOlderTemplateName)) {
      scene.older_template = *scene.startup + office::kOlderTemplateName;
    }
  }
  scene.older_addin = OlderAddInValue();
  if (const char* name = office::FindAddInValue()) scene.addin = name;
  char system_dir[platform::kMaxPath] = "";
  platform::GetSystemDirectory(system_dir, sizeof system_dir);
  scene.system_dir = system_dir;
  scene.library_installed = FileExists(WithBackslash(system_dir) + office::kLibraryName);
  if (!scene.source.empty()) {
    scene.source_exists = FolderExists(scene.source);
    for (const std::string& name : OfficeSourceFiles()) {
      if (!FileExists(scene.source + "\\" + name)) scene.source_lacks.push_back(name);
    }
  }
  return scene;
}

// SRC as the installer is to see it: a machine folder as it is; a host folder's three files are
// copied into the machine's temporary folder first, which then stands for SRC.
std::optional<std::string> SourceOnMachine(const std::string& source, int* status) {
  if (IsMachinePath(source)) return source;
  std::error_code error;
  if (!fs::is_directory(source, error)) {
    *status = Complain("the source " + source +
                           " is not a folder of this host (nor a folder on the machine, such "
                           "as C:\\TRANS)",
                       kExitMachine);
    return std::nullopt;
  }
  std::string folder = emu::CurrentConfig().temp_dir;
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  for (const char* name : {office::kTemplateName, office::kAddInName, office::kLibraryName}) {
    std::optional<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
      if (entry.is_regular_file(error) &&
          winrules::EqualsIgnoringCase(entry.path().filename().string(), name)) {
        found = entry.path().string();
      }
    }
    if (!found) {
      std::cout << "no " << name << " in " << source << " to copy\n";
      // A copy left there by an earlier run must not stand in for it.
      const std::string stale = folder + "\\" + name;
      if (FileExists(stale) && platform::DeleteFile(stale.c_str()) != 0) {
        std::cout << "removed " << stale << ", left by an earlier copy\n";
      }
      continue;
    }
    if (!FileOnMachine(*found)) {
      *status = kExitMachine;
      return std::nullopt;
    }
  }
  return folder;
}

int InstallOfficeSupportCommand(const ParsedArguments& parsed) {
  std::optional<std::string> source;
  // What copying a host folder in says goes into the JSON report's notes, not before it.
  CapturedOutput notes(parsed.Has("--json"));
  if (!parsed.operands.empty()) {
    int status = kExitMachine;
    source = SourceOnMachine(parsed.operands[0], &status);
    if (!source) return status;
  }
  notes.Stop();

  std::vector<platform::HWND> opened;
  for (const std::string& class_name : parsed.Values("--running")) {
    opened.push_back(emu::OpenWindow(class_name));
    if (!parsed.Has("--json")) {
      std::cout << "window of class " << class_name << " open for this run\n";
    }
  }
  const OfficeScene scene = ReadScene(source);
  const std::vector<std::string> warnings = OfficeWarnings(scene);
  if (!parsed.Has("--json")) {
    for (const std::string& warning : warnings) std::cout << "warning: " << warning << "\n";
  }
  const std::vector<winrules::regfile::Key> registry_before = emu::RegistrySnapshot();
  const FileTree files_before = emu::FileSnapshot();
  const int result = ::InstallOfficeSupport(source ? source->c_str() : nullptr);
  const std::vector<winrules::regfile::Key> registry_after = emu::RegistrySnapshot();
  const FileTree files_after = emu::FileSnapshot();
  const std::vector<std::string> reasons =
      OfficeReasons(scene, !scene.older_template.empty() && FileExists(scene.older_template),
                    !scene.older_addin.empty() && OlderAddInValue() == scene.older_addin);
  for (platform::HWND window : opened) emu::CloseWindow(window);

  NoteCall("InstallOfficeSupport", result);
  if (parsed.Has("--json")) {
    Envelope& report = Report();
    report.messages = JsonLines(notes.text());
    for (const std::string& warning : warnings) report.messages.push_back("warning: " + warning);
    for (const std::string& reason : reasons) report.explanation.push_back(reason);
    report.changes = {{"registry", JsonRegistryChanges(registry_before, registry_after)},
                      {"files", JsonFileChanges(files_before, files_after)}};
    return result == 1 ? kExitSuccess : kExitFailed;
  }
  std::cout << "InstallOfficeSupport returned " << result << "\n";
  for (const std::string& reason : reasons) std::cout << "reason: " << reason << "\n";
  std::cout << DescribeChanges(registry_before, registry_after)
            << DescribeFileChanges(files_before, files_after);
  return result == 1 ? kExitSuccess : kExitFailed;
}

int WindowsCommand(const std::vector<std::string>& args) {  // its own subcommands
  const bool json = args.size() == 2 && args[0] == "list" && args[1] == "--json";
  if ((args.size() == 1 && args[0] == "list") || json) {
    const std::vector<emu::Window> windows = emu::Windows();
    if (json) {
      Json listed = Json::array();
      for (const emu::Window& window : windows) {
        listed.push_back({{"class", JsonText(window.class_name)},
                          {"title", JsonText(window.title)},
                          {"hung", window.hung}});
      }
      Report().command = "windows list";
      Report().wanted = true;
      Report().result = {{"windows", std::move(listed)}};
      return kExitSuccess;
    }
    if (windows.empty()) std::cout << "no windows open\n";
    for (const emu::Window& window : windows) {
      std::cout << DisplayBytes(window.class_name);
      if (!window.title.empty()) std::cout << " " << QuotedText(window.title);
      if (window.hung) std::cout << " (hung)";
      std::cout << "\n";
    }
    return kExitSuccess;
  }
  if (args.size() == 2 && !args[1].empty() && args[0] == "open") {
    emu::OpenWindow(args[1]);
    std::cout << "opened a window of class " << args[1] << "\n";
    return kExitSuccess;
  }
  if (args.size() == 2 && !args[1].empty() && args[0] == "close") {
    if (!emu::CloseWindowOfClass(args[1])) {
      std::cerr << "ardentix: no window of class " << args[1] << " is open\n";
      return kExitFailed;
    }
    std::cout << "closed a window of class " << args[1] << "\n";
    return kExitSuccess;
  }
  return UsageError("windows", "windows takes open CLASS, close CLASS or list");
}

}  // namespace

std::vector<std::string> OfficeSupportWarnings(const std::optional<std::string>& source) {
  return OfficeWarnings(ReadScene(source));
}

int RunOfficeFamily(const CommandCall& call) {
  if (call.command.name == "windows") return WindowsCommand(call.args.operands);
  return InstallOfficeSupportCommand(call.args);
}

}  // namespace ardentix::cli
