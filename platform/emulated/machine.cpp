// The model machine's life cycle and configuration: the one state, its reset, boot, open and save.
#include "platform/emulated/machine.h"

#include <filesystem>
#include <sstream>
#include <utility>

#include "platform/emulated/machine_internal.h"
#include "platform/emulated/machine_state.h"

namespace emu {
namespace fs = std::filesystem;

using platform::BYTE;
using platform::DWORD;

namespace internal {

MachineState& Machine() {
  static MachineState state;
  return state;
}

void Reset(const std::string& root, const Config& config) {
  MachineState& state = Machine();
  state.machine = MachineState::OneMachine();
  state.machine.root = root;
  state.machine.config = config;
  ResetRegistry();
}

}  // namespace internal

namespace {

constexpr char kConfigFile[] = "machine.ini";
constexpr char kRegistryFile[] = "registry.reg";
constexpr char kMachineSection[] = "[machine]";
constexpr char kShellFoldersSection[] = "[shell_folders]";

// The host folder of a machine, absolute and without a trailing slash.
std::string RootOf(const std::string& host_root) {
  std::string root = fs::absolute(host_root).lexically_normal().string();
  if (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

// Configuration file: one "name=value" per line; the desktop's sections follow.
std::string ConfigText(const Config& config) {
  std::string text = std::string(kMachineSection) + "\n";
  text += "windows_dir=" + config.windows_dir + "\n";
  text += "system_dir=" + config.system_dir + "\n";
  text += "temp_dir=" + config.temp_dir + "\n";
  text += "program_files_dir=" + config.program_files_dir + "\n";
  text += "module_file_name=" + config.module_file_name + "\n";
  text += std::string(kShellFoldersSection) + "\n";
  for (const auto& [csidl, path] : config.shell_folders) {
    text += std::to_string(csidl) + "=" + path + "\n";
  }
  text += internal::DesktopText();
  return text;
}

// A line of a section that belongs to the desktop, with its line number.
struct DesktopLine {
  int number;
  std::string section;
  std::string line;
};

std::string ConfigError(int number, const std::string& message) {
  return std::string(kConfigFile) + ":" + std::to_string(number) + ": " + message;
}

// Reads the configuration file into `config`; the desktop's lines are kept for it to read.
bool ParseConfig(const std::string& text, Config* config, std::vector<DesktopLine>* desktop,
                 std::string* error) {
  std::istringstream lines(text);
  std::string line;
  std::string section;
  int number = 0;
  config->shell_folders.clear();
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line;
      continue;
    }
    if (section != kMachineSection && section != kShellFoldersSection) {
      desktop->push_back({number, section, line});
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      *error = ConfigError(number, "expected name=value");
      return false;
    }
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (section == kShellFoldersSection) {
      config->shell_folders[std::atoi(name.c_str())] = value;
    } else if (name == "windows_dir") {
      config->windows_dir = value;
    } else if (name == "system_dir") {
      config->system_dir = value;
    } else if (name == "temp_dir") {
      config->temp_dir = value;
    } else if (name == "program_files_dir") {
      config->program_files_dir = value;
    } else if (name == "module_file_name") {
      config->module_file_name = value;
    }
  }
  return true;
}

}  // namespace

// Every shell folder has a path of its own, so a folder code answered with another's folder shows.
std::map<int, std::string> Config::DefaultShellFolders() {
  return {
      {platform::CSIDL_DESKTOP, "C:\\WINDOWS\\Desktop"},
      {platform::CSIDL_PROGRAMS, "C:\\WINDOWS\\Start Menu\\Programs"},
      {platform::CSIDL_PERSONAL, "C:\\My Documents"},
      {platform::CSIDL_STARTUP, "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
      {platform::CSIDL_RECENT, "C:\\WINDOWS\\Recent"},
      {platform::CSIDL_SENDTO, "C:\\WINDOWS\\SendTo"},
      {platform::CSIDL_STARTMENU, "C:\\WINDOWS\\Start Menu"},
      {platform::CSIDL_FONTS, "C:\\WINDOWS\\FONTS"},
      {platform::CSIDL_TEMPLATES, "C:\\WINDOWS\\ShellNew"},
  };
}

bool Boot(const std::string& host_root, const Config& config, std::string* error) {
  std::error_code code;
  fs::create_directories(host_root + "/drive_c", code);
  if (code) {
    *error = "cannot create the machine folder: " + code.message();
    return false;
  }
  internal::Reset(RootOf(host_root), config);
  platform::HKEY key = nullptr;
  platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", &key);
  platform::RegSetValueEx(key, "ProgramFilesDir", 0, platform::REG_SZ,
                          reinterpret_cast<const BYTE*>(config.program_files_dir.c_str()),
                          static_cast<DWORD>(config.program_files_dir.size() + 1));
  platform::RegCloseKey(key);

  std::vector<std::string> folders = {config.windows_dir, config.system_dir, config.temp_dir,
                                      config.program_files_dir};
  for (const auto& [csidl, path] : config.shell_folders) folders.push_back(path);
  for (const std::string& folder : folders) {
    if (!CreateFolders(folder)) {
      *error = "cannot create the folder " + folder;
      return false;
    }
  }
  return true;
}

bool Open(const std::string& host_root, std::string* error) {
  const std::string root = RootOf(host_root);
  const std::optional<std::string> config_text = internal::ReadHostFile(root + "/" + kConfigFile);
  if (!config_text) {
    *error = "no machine in " + host_root + " (missing " + kConfigFile + ")";
    return false;
  }
  Config config;
  std::vector<DesktopLine> desktop;
  if (!ParseConfig(*config_text, &config, &desktop, error)) return false;
  const std::optional<std::string> registry_text =
      internal::ReadHostFile(root + "/" + kRegistryFile);
  std::vector<regfile::Key> keys;
  if (registry_text) {
    regfile::ParseError parse_error;
    if (!regfile::Parse(*registry_text, &keys, &parse_error)) {
      *error = std::string(kRegistryFile) + ":" + std::to_string(parse_error.line) + ": " +
               parse_error.message;
      return false;
    }
  }
  // A machine that cannot be opened leaves the one before as it was.
  internal::MachineState& state = internal::Machine();
  internal::MachineState::OneMachine before = state.machine;
  internal::Reset(root, config);
  for (const DesktopLine& line : desktop) {
    if (!internal::LoadDesktopLine(line.section, line.line)) {
      *error = ConfigError(line.number, "bad entry in " + line.section);
      state.machine = std::move(before);
      return false;
    }
  }
  RestoreRegistry(keys);
  return true;
}

bool Save(std::string* error) {
  const internal::MachineState::OneMachine& machine = internal::Machine().machine;
  if (!internal::WriteHostFileAtomically(machine.root + "/" + kConfigFile,
                                         ConfigText(machine.config)) ||
      !internal::WriteHostFileAtomically(machine.root + "/" + kRegistryFile,
                                         regfile::Format(RegistrySnapshot()))) {
    *error = "cannot save the machine in " + machine.root;
    return false;
  }
  return true;
}

const Config& CurrentConfig() { return internal::Machine().machine.config; }
const std::string& HostRoot() { return internal::Machine().machine.root; }

}  // namespace emu
