// The model machine's life cycle and configuration: the one state, its reset, boot, open and save.
#include "platform/emulated/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>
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

// The operating system's words for an errno value.
std::string Reason(int number) { return std::generic_category().message(number); }

// The host folder of a machine, absolute and without a trailing slash; empty when there is none
// (an empty name, or a current folder that is gone).
std::string RootOf(const std::string& host_root) {
  std::error_code code;
  if (host_root.empty()) return {};
  std::string root = fs::absolute(host_root, code).lexically_normal().string();
  if (code) return {};
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// A whole host file; false with errno's reason in `error` (ENOENT left for the caller to tell).
bool ReadWhole(const std::string& path, std::string* text, int* error) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    *error = errno;
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      *error = errno;
      ::close(file);
      return false;
    }
    if (count == 0) break;
    text->append(buffer, static_cast<std::size_t>(count));
  }
  ::close(file);
  return true;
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

FolderKind InspectFolder(const std::string& host_root, std::string* reason) {
  struct stat status {};
  if (::stat(host_root.c_str(), &status) != 0) {
    if (errno == ENOENT) return FolderKind::kMissing;
    *reason = Reason(errno);
    return errno == ENOTDIR ? FolderKind::kNotFolder : FolderKind::kUnreadable;
  }
  if (!S_ISDIR(status.st_mode)) {
    *reason = Reason(ENOTDIR);
    return FolderKind::kNotFolder;
  }
  if (::stat((host_root + "/" + kConfigFile).c_str(), &status) == 0) return FolderKind::kMachine;
  if (errno != ENOENT) {
    *reason = Reason(errno);
    return FolderKind::kUnreadable;
  }
  DIR* folder = ::opendir(host_root.c_str());
  if (folder == nullptr) {
    *reason = Reason(errno);
    return FolderKind::kUnreadable;
  }
  bool empty = true;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name != kLockFileName) {
      empty = false;
      break;
    }
  }
  ::closedir(folder);
  return empty ? FolderKind::kEmpty : FolderKind::kOther;
}

bool Boot(const std::string& host_root, const Config& config, std::string* error) {
  const std::string root = RootOf(host_root);
  if (root.empty()) {
    *error = "no machine folder given";
    return false;
  }
  std::error_code code;
  fs::create_directories(root + "/drive_c", code);
  if (code) {
    *error = "cannot create the machine's folders: " + code.message();
    return false;
  }
  internal::Reset(root, config);
  platform::HKEY key = nullptr;
  platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", &key);
  platform::RegSetValueEx(key, "ProgramFilesDir", 0, platform::REG_SZ,
                          reinterpret_cast<const BYTE*>(config.program_files_dir.c_str()),
                          static_cast<DWORD>(config.program_files_dir.size() + 1));
  platform::RegCloseKey(key);
  // Every Windows user profile has a Software key; without it a first write under
  // HKEY_CURRENT_USER would report a key that Windows never creates.
  platform::RegCreateKey(platform::HKEY_CURRENT_USER, "Software", &key);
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
  if (root.empty()) {
    *error = "no machine folder given";
    return false;
  }
  std::string config_text;
  int reason = 0;
  const internal::SaveLock reading(root, false);
  if (!ReadWhole(root + "/" + kConfigFile, &config_text, &reason)) {
    *error = reason == ENOENT ? std::string("no machine there (") + kConfigFile + " is missing)"
                              : std::string("cannot read ") + kConfigFile + ": " + Reason(reason);
    return false;
  }
  Config config;
  std::vector<DesktopLine> desktop;
  if (!ParseConfig(config_text, &config, &desktop, error)) return false;
  // A machine saved before its first registry change may have no registry file yet.
  std::string registry_text;
  const bool has_registry = ReadWhole(root + "/" + kRegistryFile, &registry_text, &reason);
  if (!has_registry && reason != ENOENT) {
    *error = std::string("cannot read ") + kRegistryFile + ": " + Reason(reason);
    return false;
  }
  std::vector<regfile::Key> keys;
  if (has_registry) {
    regfile::ParseError parse_error;
    if (!regfile::Parse(registry_text, &keys, &parse_error)) {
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
  const std::string config = ConfigText(machine.config);
  const std::string registry = regfile::Format(RegistrySnapshot());
  // A signal that ends the process waits until both files are written; a reader, until both
  // are in place.
  const std::lock_guard<std::mutex> guard(internal::SignalGuard());
  const internal::SaveLock writing(machine.root, true);
  bool first = true;
  for (const auto& [name, text] : {std::pair<const char*, const std::string&>{kConfigFile, config},
                                   {kRegistryFile, registry}}) {
    if (!first && internal::SaveMidway()) internal::SaveMidway()();
    first = false;
    if (!internal::WriteHostFileAtomically(machine.root + "/" + name, text)) {
      *error = std::string("cannot save the machine (") + name + "): " + Reason(errno);
      return false;
    }
  }
  return true;
}

namespace internal {

std::function<void()>& SaveMidway() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace internal

const Config& CurrentConfig() { return internal::Machine().machine.config; }
const std::string& HostRoot() { return internal::Machine().machine.root; }

}  // namespace emu
