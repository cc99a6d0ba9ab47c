// install-office-support and windows: the Office installer export on the machine, and the
// machine's open top-level windows that the installer and the running-application check look for.
// Before the installer runs, the command reads what the installer will find (windows open, the
// Word and Excel keys, the OPEN values, the files of the source folder) to warn of surprising
// effects and, after it, to say why it returned what it did.
#include <filesystem>
#include <iostream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "office/office.h"
#include "platform/emulated/machine.h"

namespace ardentix::cli {

namespace {

namespace fs = std::filesystem;

const std::string kUser = "HKEY_CURRENT_USER\\";

// What InstallOfficeSupport will find on the machine, read before it runs.
struct OfficeScene {
  std::string source;  // the folder the files are taken from; empty when there is none
  bool source_given = false;
  bool source_exists = false;
  bool word_running = false;
  bool excel_running = false;
  bool word_installed = false;
  bool excel_installed = false;
  bool excel_key = false;  // Excel's "Microsoft Excel" key, where the OPEN values live
  std::optional<std::string> startup;  // Word's "Startup-Path", with its backslash
  bool startup_exists = false;
  bool startup_parent_exists = false;
  std::string older_template;  // the earlier template's path when it is there
  std::string older_addin;     // the OPEN name holding the earlier add-in
  std::string addin;           // the OPEN name holding this release's add-in
  bool template_installed = false;
  bool library_installed = false;
  std::string system_dir;
  std::vector<std::string> source_lacks;  // of FVN_OF7.DOT, .XLA, .DLL
};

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

std::string WithBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

bool Lacks(const OfficeScene& scene, const char* name) {
  for (const std::string& lacked : scene.source_lacks) {
    if (lacked == name) return true;
  }
  return false;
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
    const std::string& module = emu::CurrentConfig().module_file_name;
    const std::size_t backslash = module.rfind('\\');
    if (backslash != std::string::npos) scene.source = module.substr(0, backslash);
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
    const std::size_t parent = folder.rfind('\\');
    scene.startup_parent_exists =
        parent != std::string::npos && FolderExists(WithBackslash(folder.substr(0, parent)));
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
    for (const char* name : {office::kTemplateName, office::kAddInName, office::kLibraryName}) {
      if (!FileExists(scene.source + "\\" + name)) scene.source_lacks.push_back(name);
    }
  }
  return scene;
}

// Whether the installer reaches its per-application steps at all.
bool ReachesApplications(const OfficeScene& scene) {
  return !scene.word_running && !scene.excel_running;
}

std::string SourceName(const OfficeScene& scene) {
  return scene.source_given ? scene.source
                            : scene.source + " (the host executable's folder)";
}

std::string LacksText(const OfficeScene& scene, const char* name) {
  if (!scene.source_exists) return "there is no folder " + SourceName(scene);
  return SourceName(scene) + " has no " + name;
}

// Defined but surprising effects, said before the installer runs.
std::vector<std::string> Warnings(const OfficeScene& scene) {
  std::vector<std::string> warnings;
  if (scene.excel_running && !scene.word_running && !scene.older_template.empty()) {
    warnings.push_back("Excel is running, so nothing will be installed, yet the earlier template " +
                       scene.older_template + " is deleted first");
  }
  if (!ReachesApplications(scene)) return warnings;
  if (scene.excel_installed) {
    if (!scene.addin.empty() && !scene.library_installed) {
      warnings.push_back(
          scene.addin + " already names the add-in, but " + office::kLibraryName +
          " is not in " + scene.system_dir +
          ", so the add-in counts as not installed and is registered a second time");
    }
    if (scene.excel_key && !scene.source.empty() && Lacks(scene, office::kAddInName)) {
      warnings.push_back("the add-in is registered from a folder that lacks it (" +
                         LacksText(scene, office::kAddInName) + "): Excel will not find it");
    }
  }
  if (scene.word_installed && scene.startup && scene.template_installed &&
      scene.library_installed && (scene.source.empty() || Lacks(scene, office::kTemplateName))) {
    warnings.push_back("the installed template " + *scene.startup + office::kTemplateName +
                       " is removed before a copy that will fail (" +
                       (scene.source.empty() ? std::string("there is no source folder")
                                             : LacksText(scene, office::kTemplateName)) +
                       "): Word is left without it");
  }
  return warnings;
}

// Why one application's installation did or did not succeed.
std::string WordReason(const OfficeScene& scene) {
  const std::string word = "Word 7.0: ";
  if (!scene.startup) {
    return word + "its key " + kUser + office::kWordOptionsKey + " has no readable " +
           office::kStartupPathValue + " value, so the template has nowhere to go";
  }
  if (!scene.startup_exists && !scene.startup_parent_exists) {
    return word + "its startup folder " + *scene.startup +
           " is missing and cannot be made (its parent folder is missing too)";
  }
  if (scene.source.empty()) {
    return word + "there is no source folder (the host executable's name has no folder)";
  }
  if (Lacks(scene, office::kTemplateName)) {
    return word + "the template was not copied: " + LacksText(scene, office::kTemplateName);
  }
  if (Lacks(scene, office::kLibraryName)) {
    return word + "the template was copied to " + *scene.startup +
           ", but the support library was not: " + LacksText(scene, office::kLibraryName);
  }
  return word + "the template copied from " + SourceName(scene) + " to " + *scene.startup +
         ", the support library to " + scene.system_dir +
         (scene.template_installed && scene.library_installed
              ? " (it was installed: removed first, then installed afresh)"
              : "");
}

std::string ExcelReason(const OfficeScene& scene) {
  const std::string excel = "Excel 7.0: ";
  if (!scene.excel_key) {
    return excel + "the key " + kUser + office::kExcelKey +
           " is missing, so the add-in cannot be registered";
  }
  if (scene.source.empty()) {
    return excel + "there is no source folder (the host executable's name has no folder)";
  }
  if (Lacks(scene, office::kLibraryName)) {
    return excel + "the add-in was registered, but the support library was not copied: " +
           LacksText(scene, office::kLibraryName);
  }
  return excel + "the add-in registered from " + SourceName(scene) +
         ", the support library copied to " + scene.system_dir +
         (!scene.addin.empty() && scene.library_installed
              ? " (it was installed: removed first, then installed afresh)"
              : "");
}

// Why InstallOfficeSupport returned what it did, one line per reason, from the scene before and
// the machine after.
std::vector<std::string> Reasons(const OfficeScene& scene) {
  if (scene.word_running) {
    return {"Word is running (a window of class OpusApp is open): nothing is changed while it "
            "runs"};
  }
  std::vector<std::string> reasons;
  if (!scene.older_template.empty()) {
    if (FileExists(scene.older_template)) {
      reasons.push_back("the earlier template " + scene.older_template + " could not be deleted");
      return reasons;
    }
    reasons.push_back("the earlier template " + scene.older_template + " was deleted");
  }
  if (scene.excel_running) {
    reasons.push_back("Excel is running (a window of class XLMAIN is open): nothing is installed "
                      "while it runs");
    return reasons;
  }
  if (!scene.older_addin.empty()) {
    if (OlderAddInValue() == scene.older_addin) {
      reasons.push_back("the earlier add-in value " + scene.older_addin + " could not be deleted");
      return reasons;
    }
    reasons.push_back("the earlier add-in value " + scene.older_addin + " (" +
                      office::kOlderAddInMarker + ") was deleted");
  }
  if (!scene.excel_installed && !scene.word_installed) {
    reasons.push_back("neither Excel 7.0 (no key " + kUser + office::kExcelInstalledKey +
                      ") nor Word 7.0 (no key " + kUser + office::kWordOptionsKey +
                      ") is installed for this user: there is nothing to install");
    return reasons;
  }
  reasons.push_back(scene.excel_installed ? ExcelReason(scene)
                                          : "Excel 7.0 is not installed for this user (no key " +
                                                kUser + office::kExcelInstalledKey + "): skipped");
  reasons.push_back(scene.word_installed ? WordReason(scene)
                                         : "Word 7.0 is not installed for this user (no key " +
                                               kUser + office::kWordOptionsKey + "): skipped");
  return reasons;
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
  if (!parsed.operands.empty()) {
    int status = kExitMachine;
    source = SourceOnMachine(parsed.operands[0], &status);
    if (!source) return status;
  }

  std::vector<platform::HWND> opened;
  for (const std::string& class_name : parsed.Values("--running")) {
    opened.push_back(emu::OpenWindow(class_name));
    std::cout << "window of class " << class_name << " open for this run\n";
  }
  const OfficeScene scene = ReadScene(source);
  for (const std::string& warning : Warnings(scene)) std::cout << "warning: " << warning << "\n";
  const std::vector<winrules::regfile::Key> registry_before = emu::RegistrySnapshot();
  const FileTree files_before = emu::FileSnapshot();
  const int result = ::InstallOfficeSupport(source ? source->c_str() : nullptr);
  const std::vector<winrules::regfile::Key> registry_after = emu::RegistrySnapshot();
  const FileTree files_after = emu::FileSnapshot();
  const std::vector<std::string> reasons = Reasons(scene);
  for (platform::HWND window : opened) emu::CloseWindow(window);

  std::cout << "InstallOfficeSupport returned " << result << "\n";
  for (const std::string& reason : reasons) std::cout << "reason: " << reason << "\n";
  std::cout << DescribeChanges(registry_before, registry_after)
            << DescribeFileChanges(files_before, files_after);
  return result == 1 ? kExitSuccess : kExitFailed;
}

int WindowsCommand(const std::vector<std::string>& args) {  // its own subcommands
  if (args.size() == 1 && args[0] == "list") {
    const std::vector<emu::Window> windows = emu::Windows();
    if (windows.empty()) std::cout << "no windows open\n";
    for (const emu::Window& window : windows) {
      std::cout << window.class_name;
      if (!window.title.empty()) std::cout << " \"" << window.title << "\"";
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
  return Warnings(ReadScene(source));
}

std::optional<int> RunOfficeCommand(const std::string& name, const ParsedArguments& args) {
  if (name == "install-office-support") return InstallOfficeSupportCommand(args);
  if (name == "windows") return WindowsCommand(args.operands);
  return std::nullopt;
}

}  // namespace ardentix::cli
