// Model of a Windows machine behind the platform seam; no host path leaks out of it.
#include "platform/emulated/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "platform/emulated/machine_internal.h"
#include "winrules/profile.h"
#include "winrules/winpath.h"

namespace emu {
namespace fs = std::filesystem;

using platform::BOOL;
using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::HRESULT;
using platform::LONG;
using platform::UINT;

// ---------------------------------------------------------------------------------------------
// Faults: every emulated operation asks here first whether this call fails.

namespace internal {

struct Fault {
  int nth;  // absolute call number at which it fires
  LONG error;
  bool persistent;
};

struct FaultRegistry {
  std::map<std::string, int, std::less<>> calls;
  // Faults under the empty name fire on the n-th call of any operation.
  std::map<std::string, std::vector<Fault>, std::less<>> faults;
  int total_calls = 0;
  bool recording = false;
  std::vector<std::string> recorded;
};

FaultRegistry& Faults() {
  static FaultRegistry registry;
  return registry;
}

// The error of a fault planted under `name` that fires at its `call`-th call.
std::optional<LONG> Fires(const FaultRegistry& registry, std::string_view name, int call) {
  const auto found = registry.faults.find(name);
  if (found == registry.faults.end()) return std::nullopt;
  for (const Fault& fault : found->second) {
    if (call == fault.nth || (fault.persistent && call > fault.nth)) return fault.error;
  }
  return std::nullopt;
}

// Counts the call and returns the error it must fail with, if a fault fires.
std::optional<LONG> Check(std::string_view operation) {
  FaultRegistry& registry = Faults();
  ++registry.total_calls;
  if (registry.recording) registry.recorded.emplace_back(operation);
  auto counter = registry.calls.find(operation);
  if (counter == registry.calls.end()) counter = registry.calls.emplace(operation, 0).first;
  const int call = ++counter->second;
  if (const std::optional<LONG> error = Fires(registry, operation, call)) return error;
  return Fires(registry, {}, registry.total_calls);
}

}  // namespace internal

using internal::Check;
using internal::FaultRegistry;
using internal::Faults;

void FailCall(std::string_view operation, int nth, LONG error, bool persistent) {
  FaultRegistry& registry = Faults();
  const auto counter = registry.calls.find(operation);
  const int done = operation.empty()                  ? registry.total_calls
                   : counter == registry.calls.end() ? 0
                                                      : counter->second;
  registry.faults[std::string(operation)].push_back({done + nth, error, persistent});
}

void ClearFaults() { Faults() = FaultRegistry(); }

void RecordCalls() { Faults().recording = true; }

std::vector<std::string> RecordedCalls() { return Faults().recorded; }

int CallCount(std::string_view operation) {
  const FaultRegistry& registry = Faults();
  if (operation.empty()) return registry.total_calls;
  const auto found = registry.calls.find(operation);
  return found == registry.calls.end() ? 0 : found->second;
}

// ---------------------------------------------------------------------------------------------
// Machine state.

namespace {

struct Value {
  std::string name;
  DWORD type;
  std::string data;
};

struct Key;
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return winrules::LessIgnoringCase(a, b);
  }
};

struct Key {
  std::string name;
  Key* parent = nullptr;
  bool deleted = false;
  std::map<std::string, std::shared_ptr<Key>, NameLess> subkeys;
  std::vector<Value> values;  // in the order they were first set
  // ASCII-lower-cased name -> position in `values`: a key with thousands of values (one script
  // section) finds each without a scan.
  std::unordered_map<std::string, std::size_t> value_index;
};

struct CachedProfile {
  struct stat status {};
  profile::Document document;
};

constexpr char kConfigFile[] = "machine.ini";
constexpr int kTemporaryNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;  // less the process's umask, as for any new file
constexpr char kRegistryFile[] = "registry.reg";
constexpr std::uintptr_t kFirstHandle = 0x1000;

struct State {
  std::string root;
  Config config;
  // Real roots; HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes.
  std::shared_ptr<Key> local_machine, current_user, users, current_config, dyn_data;
  std::map<std::uintptr_t, std::shared_ptr<Key>> handles;
  std::uintptr_t next_handle = kFirstHandle;
  std::unordered_map<std::string, CachedProfile> profiles;
  // Windows path of a profile file read before -> its host path (see ProfileByName).
  std::unordered_map<std::string, std::string> profile_hosts;
  bool short_names = true;
};

State& Machine() {
  static State state;
  return state;
}

std::shared_ptr<Key> NewRoot(const char* name) {
  auto key = std::make_shared<Key>();
  key->name = name;
  return key;
}

void ResetRegistry(State& state) {
  state.local_machine = NewRoot("HKEY_LOCAL_MACHINE");
  state.current_user = NewRoot("HKEY_CURRENT_USER");
  state.users = NewRoot("HKEY_USERS");
  state.current_config = NewRoot("HKEY_CURRENT_CONFIG");
  state.dyn_data = NewRoot("HKEY_DYN_DATA");
  state.handles.clear();
}

// Subkey lookup and creation below one key.
std::shared_ptr<Key> Child(const Key& key, const std::string& name) {
  const auto found = key.subkeys.find(name);
  return found == key.subkeys.end() ? nullptr : found->second;
}

std::shared_ptr<Key> ChildOrNew(const std::shared_ptr<Key>& key, const std::string& name) {
  if (auto child = Child(*key, name)) return child;
  auto child = std::make_shared<Key>();
  child->name = name;
  child->parent = key.get();
  key->subkeys.emplace(name, child);
  return child;
}

std::shared_ptr<Key> Classes(State& state) {
  return ChildOrNew(ChildOrNew(state.local_machine, "Software"), "Classes");
}

bool IsPerformanceData(HKEY key) { return key == platform::HKEY_PERFORMANCE_DATA; }

bool IsPredefined(HKEY key) {
  const auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key));
  return value >= 0x80000000u && value <= 0x80000006u;
}

// The key a handle stands for, or the Win32 error for a bad or deleted one.
std::shared_ptr<Key> Resolve(HKEY handle, LONG* error) {
  State& state = Machine();
  *error = platform::ERROR_SUCCESS;
  std::shared_ptr<Key> key;
  if (handle == platform::HKEY_LOCAL_MACHINE) key = state.local_machine;
  else if (handle == platform::HKEY_CURRENT_USER) key = state.current_user;
  else if (handle == platform::HKEY_USERS) key = state.users;
  else if (handle == platform::HKEY_CURRENT_CONFIG) key = state.current_config;
  else if (handle == platform::HKEY_DYN_DATA) key = state.dyn_data;
  else if (handle == platform::HKEY_CLASSES_ROOT) key = Classes(state);
  else {
    const auto found = state.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found != state.handles.end()) key = found->second;
  }
  if (!key) {
    *error = platform::ERROR_INVALID_HANDLE;
  } else if (key->deleted) {
    *error = platform::ERROR_KEY_DELETED;
    key = nullptr;
  }
  return key;
}

// Splits a subkey path: empty components collapse, a leading backslash is a bad path name.
bool SplitKeyPath(const char* path, std::vector<std::string>* parts, LONG* error) {
  parts->clear();
  if (path == nullptr) return true;
  if (path[0] == '\\') {
    *error = platform::ERROR_BAD_PATHNAME;
    return false;
  }
  std::string part;
  for (const char* c = path;; ++c) {
    if (*c == '\\' || *c == '\0') {
      if (!part.empty()) parts->push_back(part);
      part.clear();
      if (*c == '\0') break;
    } else {
      part += *c;
    }
  }
  return true;
}

std::shared_ptr<Key> Walk(std::shared_ptr<Key> key, const std::vector<std::string>& parts,
                          bool create) {
  for (const std::string& part : parts) {
    key = create ? ChildOrNew(key, part) : Child(*key, part);
    if (!key) return nullptr;
  }
  return key;
}

HKEY NewHandle(const std::shared_ptr<Key>& key) {
  State& state = Machine();
  const std::uintptr_t value = state.next_handle;
  state.next_handle += 4;
  state.handles.emplace(value, key);
  return reinterpret_cast<HKEY>(value);
}

std::string LowerName(const char* name) {
  std::string lower = name == nullptr ? std::string() : std::string(name);
  for (char& c : lower) c = winrules::AsciiLower(c);
  return lower;
}

Value* FindValue(Key& key, const char* name) {
  const auto found = key.value_index.find(LowerName(name));
  return found == key.value_index.end() ? nullptr : &key.values[found->second];
}

void SetValue(Key& key, const char* name, DWORD type, std::string data) {
  if (Value* value = FindValue(key, name)) {
    value->type = type;
    value->data = std::move(data);
    return;
  }
  key.value_index.emplace(LowerName(name), key.values.size());
  key.values.push_back({name == nullptr ? std::string() : std::string(name), type, std::move(data)});
}

// Removes a value of `key`; the values after it move up one place.
void EraseValue(Key& key, const Value* value) {
  const auto position = static_cast<std::size_t>(value - key.values.data());
  key.value_index.erase(LowerName(value->name.c_str()));
  key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(position));
  for (auto& [name, index] : key.value_index) {
    if (index > position) --index;
  }
}

std::string FullPath(const Key& key) {
  if (key.parent == nullptr) return key.name;
  return FullPath(*key.parent) + "\\" + key.name;
}

void MarkDeleted(Key& key) {
  key.deleted = true;
  for (auto& [name, child] : key.subkeys) MarkDeleted(*child);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Files.

namespace internal {

bool IsSymlink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The existing entry of `folder` named `name` without regard to case; the exact case wins.
// A name the host cannot hold (a component past its 255 bytes) is simply not there.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(folder + "/" + name, error))) return name;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string found = entry.path().filename().string();
    if (winrules::EqualsIgnoringCase(found, name)) return found;
  }
  return std::nullopt;
}

// Maps a parsed Windows path below the root; existing components take their on-disk spelling.
// With `names` set, it receives the on-disk names of the components that exist.
std::optional<std::string> MapPath(const winpath::Path& path, std::vector<std::string>* names) {
  const State& state = Machine();
  if (state.root.empty() || path.drive != 'C') return std::nullopt;
  std::string host = state.root + "/drive_c";
  bool exists = true;
  for (const std::string& component : path.components) {
    std::optional<std::string> found;
    if (exists) found = FindEntry(host, component);
    exists = found.has_value();
    host += "/" + (found ? *found : component);
    // A link could lead outside the machine: the machine has none.
    if (exists && IsSymlink(host)) return std::nullopt;
    if (exists && names != nullptr) names->push_back(*found);
  }
  return host;
}

std::optional<std::string> MapWindowsPath(std::string_view windows_path,
                                          std::string_view base) {
  const std::optional<winpath::Path> parsed = winpath::Parse(windows_path, base);
  if (!parsed) return std::nullopt;
  return MapPath(*parsed, nullptr);
}

void ForgetProfile(const std::string& host) { Machine().profiles.erase(host); }

// The temporary file ("NAME.tmp-PID", then "NAME.tmp-PID-1", ...) is always made new (O_EXCL,
// O_NOFOLLOW): whatever already has its name, a link planted there to lead outside the machine
// included, is never written through; the next name is tried instead.
bool WriteHostFileAtomically(const std::string& host, std::string_view bytes) {
  const std::string first = host + ".tmp-" + std::to_string(::getpid());
  std::string temporary;
  int file = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && file < 0; ++attempt) {
    temporary = attempt == 0 ? first : first + "-" + std::to_string(attempt);
    file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  kNewFileMode);
    if (file < 0 && errno != EEXIST) return false;
  }
  if (file < 0) return false;
  bool written = true;
  for (std::size_t done = 0; written && done < bytes.size();) {
    const ssize_t count = ::write(file, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) done += static_cast<std::size_t>(count);
  }
  written = ::close(file) == 0 && written;
  if (!written || std::rename(temporary.c_str(), host.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> ReadHostFile(const std::string& host) {
  struct stat status {};
  if (::stat(host.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::ifstream in(host, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A profile file parsed once and reused while its size, times and inode stay the same; the
// machine's own writes drop it from the cache. A link is no file of the machine (lstat).
const profile::Document* LoadProfile(const std::string& host) {
  State& state = Machine();
  struct stat status {};
  if (::lstat(host.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    state.profiles.erase(host);
    return nullptr;
  }
  const auto found = state.profiles.find(host);
  if (found != state.profiles.end()) {
    const struct stat& old = found->second.status;
    if (old.st_ino == status.st_ino && old.st_size == status.st_size &&
        old.st_mtim.tv_sec == status.st_mtim.tv_sec &&
        old.st_mtim.tv_nsec == status.st_mtim.tv_nsec &&
        old.st_ctim.tv_sec == status.st_ctim.tv_sec &&
        old.st_ctim.tv_nsec == status.st_ctim.tv_nsec) {
      return &found->second.document;
    }
  }
  const std::optional<std::string> bytes = ReadHostFile(host);
  if (!bytes) return nullptr;
  CachedProfile& cached = state.profiles[host];
  cached.status = status;
  cached.document = profile::Parse(*bytes);
  return &cached.document;
}

// The parsed profile file a Windows path names, or null when it is missing, locked or unreadable.
// Scripts are read one entry at a time, so the host path of a name read before is remembered:
// while a regular file is still there, LoadProfile's one lstat of it stands in for mapping the
// path again (two per component). A miss maps the path afresh.
const profile::Document* ProfileByName(const std::string& windows_path) {
  State& state = Machine();
  const auto known = state.profile_hosts.find(windows_path);
  if (known != state.profile_hosts.end()) {
    if (IsFileLocked(known->second)) return nullptr;
    if (const profile::Document* document = LoadProfile(known->second)) return document;
    state.profile_hosts.erase(known);
  }
  const std::optional<std::string> host = MapWindowsPath(windows_path);
  // A file held open without sharing cannot be read: it is as good as missing.
  if (!host || IsFileLocked(*host)) return nullptr;
  const profile::Document* document = LoadProfile(*host);
  if (document != nullptr) state.profile_hosts[windows_path] = *host;
  return document;
}

// Copies a Windows path into a caller's buffer as the folder queries do: the length without the
// NUL, or the size needed with it when the buffer is too small (then nothing is written).
DWORD CopyOut(const std::string& text, char* buffer, DWORD size) {
  if (buffer == nullptr || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// The 8.3 alias of a long name; see machine_internal.h.
std::string AlternateName(const std::string& folder, const std::string& name) {
  if (!Machine().short_names || winpath::IsShortName(name)) return {};
  // The ordinal counts the long names of the folder that share this alias, in name order.
  std::vector<std::string> siblings;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    siblings.push_back(entry.path().filename().string());
  }
  std::sort(siblings.begin(), siblings.end(), winrules::LessIgnoringCase);
  int ordinal = 0;
  const std::string alias = winpath::ShortName(name, 1);
  for (const std::string& sibling : siblings) {
    if (winpath::IsShortName(sibling)) continue;
    if (winpath::ShortName(sibling, 1) == alias) ++ordinal;
    if (sibling == name) break;
  }
  return winpath::ShortName(name, ordinal);
}

}  // namespace internal

using internal::CopyOut;
using internal::ForgetProfile;
using internal::LoadProfile;
using internal::MapPath;
using internal::MapWindowsPath;
using internal::ReadHostFile;
using internal::WriteHostFileAtomically;

namespace {

// ---------------------------------------------------------------------------------------------
// Configuration file: one "name=value" per line.

std::string ConfigText(const Config& config) {
  std::string text = "[machine]\n";
  text += "windows_dir=" + config.windows_dir + "\n";
  text += "system_dir=" + config.system_dir + "\n";
  text += "temp_dir=" + config.temp_dir + "\n";
  text += "program_files_dir=" + config.program_files_dir + "\n";
  text += "module_file_name=" + config.module_file_name + "\n";
  text += "[shell_folders]\n";
  for (const auto& [csidl, path] : config.shell_folders) {
    text += std::to_string(csidl) + "=" + path + "\n";
  }
  text += internal::DesktopText();
  return text;
}

bool ParseConfig(const std::string& text, Config* config, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  std::string section;
  int number = 0;
  config->shell_folders.clear();
  internal::ResetDesktop();
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line;
      continue;
    }
    if (section != "[machine]" && section != "[shell_folders]") {
      if (!internal::LoadDesktopLine(section, line)) {
        *error = std::string(kConfigFile) + ":" + std::to_string(number) + ": bad entry in " +
                 section;
        return false;
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      *error = std::string(kConfigFile) + ":" + std::to_string(number) + ": expected name=value";
      return false;
    }
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (section == "[shell_folders]") {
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

// ---------------------------------------------------------------------------------------------
// Machine life cycle.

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
  State& state = Machine();
  std::error_code code;
  fs::create_directories(host_root + "/drive_c", code);
  if (code) {
    *error = "cannot create the machine folder: " + code.message();
    return false;
  }
  state.root = fs::absolute(host_root).lexically_normal().string();
  if (!state.root.empty() && state.root.back() == '/') state.root.pop_back();
  state.config = config;
  state.profiles.clear();
  state.profile_hosts.clear();
  internal::ResetDesktop();
  internal::ResetFiles();
  ResetRegistry(state);
  Classes(state);
  HKEY key = nullptr;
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
  State& state = Machine();
  const std::string root = fs::absolute(host_root).lexically_normal().string();
  const std::optional<std::string> config_text = ReadHostFile(root + "/" + kConfigFile);
  if (!config_text) {
    *error = "no machine in " + host_root + " (missing " + kConfigFile + ")";
    return false;
  }
  Config config;
  if (!ParseConfig(*config_text, &config, error)) return false;
  const std::optional<std::string> registry_text = ReadHostFile(root + "/" + kRegistryFile);
  std::vector<regfile::Key> keys;
  if (registry_text) {
    regfile::ParseError parse_error;
    if (!regfile::Parse(*registry_text, &keys, &parse_error)) {
      *error = std::string(kRegistryFile) + ":" + std::to_string(parse_error.line) + ": " +
               parse_error.message;
      return false;
    }
  }
  state.root = root;
  if (!state.root.empty() && state.root.back() == '/') state.root.pop_back();
  state.config = config;
  state.profiles.clear();
  state.profile_hosts.clear();
  internal::ResetFiles();
  RestoreRegistry(keys);
  return true;
}

bool Save(std::string* error) {
  const State& state = Machine();
  if (!WriteHostFileAtomically(state.root + "/" + kConfigFile, ConfigText(state.config)) ||
      !WriteHostFileAtomically(state.root + "/" + kRegistryFile,
                               regfile::Format(RegistrySnapshot()))) {
    *error = "cannot save the machine in " + state.root;
    return false;
  }
  return true;
}

const Config& CurrentConfig() { return Machine().config; }
const std::string& HostRoot() { return Machine().root; }

std::vector<regfile::Key> RegistrySnapshot() {
  State& state = Machine();
  std::vector<regfile::Key> keys;
  std::function<void(const Key&)> add = [&](const Key& key) {
    regfile::Key out;
    out.path = FullPath(key);
    for (const Value& value : key.values) out.values.push_back({value.name, value.type, value.data});
    // A root key is listed only when values were written on it directly.
    if (key.parent != nullptr || !out.values.empty()) keys.push_back(std::move(out));
    for (const auto& [name, child] : key.subkeys) add(*child);
  };
  for (const auto& root : {state.local_machine, state.current_user, state.users,
                           state.current_config, state.dyn_data}) {
    if (root) add(*root);
  }
  return keys;
}

void RestoreRegistry(const std::vector<regfile::Key>& keys) {
  State& state = Machine();
  ResetRegistry(state);
  for (const regfile::Key& key : keys) {
    const std::size_t backslash = key.path.find('\\');
    const std::string root_name = key.path.substr(0, backslash);
    std::shared_ptr<Key> node;
    if (winrules::EqualsIgnoringCase(root_name, "HKEY_LOCAL_MACHINE")) node = state.local_machine;
    else if (winrules::EqualsIgnoringCase(root_name, "HKEY_CURRENT_USER")) node = state.current_user;
    else if (winrules::EqualsIgnoringCase(root_name, "HKEY_USERS")) node = state.users;
    else if (winrules::EqualsIgnoringCase(root_name, "HKEY_CURRENT_CONFIG")) node = state.current_config;
    else if (winrules::EqualsIgnoringCase(root_name, "HKEY_DYN_DATA")) node = state.dyn_data;
    else if (winrules::EqualsIgnoringCase(root_name, "HKEY_CLASSES_ROOT")) node = Classes(state);
    if (!node) continue;
    std::vector<std::string> parts;
    LONG error = 0;
    if (backslash != std::string::npos) {
      SplitKeyPath(key.path.c_str() + backslash + 1, &parts, &error);
    }
    if (key.is_delete) {
      std::shared_ptr<Key> target = Walk(node, parts, false);
      if (target && target->parent != nullptr) {
        MarkDeleted(*target);
        target->parent->subkeys.erase(target->name);
      }
      continue;
    }
    node = Walk(node, parts, true);
    for (const regfile::Value& value : key.values) {
      if (value.is_delete) {
        if (const Value* found = FindValue(*node, value.name.c_str())) EraseValue(*node, found);
      } else {
        SetValue(*node, value.name.c_str(), value.type, value.data);
      }
    }
  }
  Classes(state);
}

int OpenKeyHandles() { return static_cast<int>(Machine().handles.size()); }

namespace {
// Heap blocks and identifier lists handed out and not given back, over the process.
int& LiveBlocks() {
  static int count = 0;
  return count;
}
}  // namespace

int LiveHeapBlocks() { return LiveBlocks(); }

std::optional<std::string> HostPath(std::string_view windows_path) {
  return MapWindowsPath(windows_path);
}

bool WriteFile(std::string_view windows_path, std::string_view bytes) {
  const std::optional<std::string> host = MapWindowsPath(windows_path);
  if (!host) return false;
  ForgetProfile(*host);
  std::ofstream out(*host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::optional<std::string> ReadFile(std::string_view windows_path) {
  const std::optional<std::string> host = MapWindowsPath(windows_path);
  if (!host) return std::nullopt;
  return ReadHostFile(*host);
}

bool CreateFolders(std::string_view windows_path) {
  const std::optional<std::string> host = MapWindowsPath(windows_path);
  if (!host) return false;
  std::error_code error;
  fs::create_directories(*host, error);
  return !error && fs::is_directory(*host);
}

void SetShortNamesEnabled(bool enabled) { Machine().short_names = enabled; }

}  // namespace emu

// =============================================================================================
// The seam, over the model.

namespace platform {

using emu::Check;

LONG RegOpenKey(HKEY key, const char* sub_key, HKEY* result) {
  if (auto error = Check("RegOpenKey")) return *error;
  if (emu::IsPerformanceData(key)) {
    if (sub_key != nullptr && sub_key[0] != '\0') return ERROR_INVALID_HANDLE;
    *result = key;
    return ERROR_SUCCESS;
  }
  LONG error = 0;
  std::shared_ptr<emu::Key> base = emu::Resolve(key, &error);
  if (!base) return error;
  // Documented: an empty or null path gives back the handle that was passed in.
  if (sub_key == nullptr || sub_key[0] == '\0') {
    *result = key;
    return ERROR_SUCCESS;
  }
  std::vector<std::string> parts;
  if (!emu::SplitKeyPath(sub_key, &parts, &error)) return error;
  std::shared_ptr<emu::Key> found = emu::Walk(base, parts, false);
  if (!found) return ERROR_FILE_NOT_FOUND;
  *result = emu::NewHandle(found);
  return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, const char* sub_key, HKEY* result) {
  if (auto error = Check("RegCreateKey")) return *error;
  if (emu::IsPerformanceData(key)) return ERROR_INVALID_HANDLE;
  LONG error = 0;
  std::shared_ptr<emu::Key> base = emu::Resolve(key, &error);
  if (!base) return error;
  std::vector<std::string> parts;
  if (!emu::SplitKeyPath(sub_key, &parts, &error)) return error;
  *result = emu::NewHandle(emu::Walk(base, parts, true));
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* value_name, DWORD* /*reserved*/, DWORD* type,
                     BYTE* data, DWORD* data_size) {
  if (auto error = Check("RegQueryValueEx")) return *error;
  if (emu::IsPerformanceData(key)) return ERROR_INVALID_HANDLE;
  LONG error = 0;
  std::shared_ptr<emu::Key> base = emu::Resolve(key, &error);
  if (!base) return error;
  const emu::Value* value = emu::FindValue(*base, value_name);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (data != nullptr && data_size == nullptr) return ERROR_INVALID_PARAMETER;
  if (type != nullptr) *type = value->type;
  const auto stored = static_cast<DWORD>(value->data.size());
  if (data == nullptr) {
    if (data_size != nullptr) *data_size = stored;
    return ERROR_SUCCESS;
  }
  const DWORD room = *data_size;
  *data_size = stored;
  if (room < stored) return ERROR_MORE_DATA;  // the buffer is left as it was
  std::memcpy(data, value->data.data(), stored);
  // A string stored without its NUL gets one when there is room; it is not counted.
  const bool is_string = value->type == REG_SZ || value->type == 2 || value->type == 7;
  if (is_string && stored > 0 && value->data.back() != '\0' && room > stored) data[stored] = 0;
  return ERROR_SUCCESS;
}

LONG RegSetValue(HKEY key, const char* sub_key, DWORD type, const char* data, DWORD /*size*/) {
  if (auto error = Check("RegSetValue")) return *error;
  if (type != REG_SZ || data == nullptr) return ERROR_INVALID_PARAMETER;
  if (emu::IsPerformanceData(key)) return ERROR_INVALID_HANDLE;
  LONG error = 0;
  std::shared_ptr<emu::Key> base = emu::Resolve(key, &error);
  if (!base) return error;
  std::vector<std::string> parts;
  if (!emu::SplitKeyPath(sub_key, &parts, &error)) return error;
  // The size argument is ignored: the string and its NUL are stored.
  emu::SetValue(*emu::Walk(base, parts, true), "", REG_SZ, std::string(data, std::strlen(data) + 1));
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* value_name, DWORD /*reserved*/, DWORD type,
                   const BYTE* data, DWORD data_size) {
  if (auto error = Check("RegSetValueEx")) return *error;
  if (emu::IsPerformanceData(key)) return ERROR_INVALID_HANDLE;
  LONG error = 0;
  std::shared_ptr<emu::Key> base = emu::Resolve(key, &error);
  if (!base) return error;
  if (data == nullptr && data_size > 0) return ERROR_NOACCESS;
  // A string counted without its NUL keeps the NUL when one follows in memory, as NT does.
  const bool is_string = type == REG_SZ || type == 2 || type == 7;
  if (is_string && data_size > 0 && data[data_size - 1] != 0 && data[data_size] == 0) ++data_size;
  emu::SetValue(*base, value_name, type,
                std::string(reinterpret_cast<const char*>(data), data == nullptr ? 0 : data_size));
  return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, const char* value_name) {
  if (auto error = Check("RegDeleteValue")) return *error;
  if (emu::IsPerformanceData(key)) return ERROR_INVALID_HANDLE;
  LONG error = 0;
  std::shared_ptr<emu::Key> base = emu::Resolve(key, &error);
  if (!base) return error;
  const emu::Value* value = emu::FindValue(*base, value_name);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  emu::EraseValue(*base, value);
  return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY key, const char* sub_key) {
  if (auto error = Check("RegDeleteKey")) return *error;
  if (sub_key == nullptr) return ERROR_INVALID_PARAMETER;
  if (emu::IsPerformanceData(key)) return ERROR_INVALID_HANDLE;
  LONG error = 0;
  std::shared_ptr<emu::Key> base = emu::Resolve(key, &error);
  if (!base) return error;
  std::vector<std::string> parts;
  if (!emu::SplitKeyPath(sub_key, &parts, &error)) return error;
  if (parts.empty() && emu::IsPredefined(key)) return ERROR_ACCESS_DENIED;
  std::shared_ptr<emu::Key> target = emu::Walk(base, parts, false);
  if (!target) return ERROR_FILE_NOT_FOUND;
  if (target->parent == nullptr) return ERROR_ACCESS_DENIED;
  if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
  target->deleted = true;
  target->parent->subkeys.erase(target->name);
  return ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD name_size) {
  if (auto error = Check("RegEnumKey")) return *error;
  if (emu::IsPerformanceData(key)) return ERROR_INVALID_HANDLE;
  LONG error = 0;
  std::shared_ptr<emu::Key> base = emu::Resolve(key, &error);
  if (!base) return error;
  if (index >= base->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& found = std::next(base->subkeys.begin(), index)->first;
  if (name == nullptr || name_size < found.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(name, found.c_str(), found.size() + 1);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
  if (auto error = Check("RegFlushKey")) return *error;
  LONG error = 0;
  if (!emu::IsPerformanceData(key) && !emu::Resolve(key, &error)) return error;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (auto error = Check("RegCloseKey")) return *error;
  if (emu::IsPredefined(key)) return ERROR_SUCCESS;
  return emu::Machine().handles.erase(reinterpret_cast<std::uintptr_t>(key)) == 1
             ? ERROR_SUCCESS
             : ERROR_INVALID_HANDLE;
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* default_text,
                              char* buffer, DWORD size, const char* file_name) {
  if (Check("GetPrivateProfileString")) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  const emu::State& state = emu::Machine();
  // A bare file name lives in the Windows folder; a null one is WIN.INI.
  const std::string name = file_name == nullptr ? "WIN.INI" : file_name;
  const bool bare = name.find_first_of("\\/:") == std::string::npos;
  const winrules::profile::Document* document =
      emu::internal::ProfileByName(bare ? state.config.windows_dir + "\\" + name : name);
  return winrules::profile::GetString(document, section, key, default_text, buffer, size);
}

UINT GetWindowsDirectory(char* buffer, UINT size) {
  if (Check("GetWindowsDirectory")) return 0;
  return emu::CopyOut(emu::Machine().config.windows_dir, buffer, size);
}

UINT GetSystemDirectory(char* buffer, UINT size) {
  if (Check("GetSystemDirectory")) return 0;
  return emu::CopyOut(emu::Machine().config.system_dir, buffer, size);
}

DWORD GetTempPath(DWORD size, char* buffer) {
  if (Check("GetTempPath")) return 0;
  return emu::CopyOut(emu::Machine().config.temp_dir, buffer, size);
}

DWORD GetShortPathName(const char* long_path, char* short_path, DWORD size) {
  if (Check("GetShortPathName")) return 0;
  if (long_path == nullptr || long_path[0] == '\0') return 0;
  const std::optional<winrules::winpath::Path> parsed = winrules::winpath::Parse(long_path, "C:\\");
  if (!parsed) return 0;
  std::vector<std::string> names;
  const std::optional<std::string> host = emu::MapPath(*parsed, &names);
  if (!host || names.size() != parsed->components.size()) return 0;  // it must exist
  std::string result;
  if (!emu::Machine().short_names) {
    result = long_path;
  } else {
    result = std::string(1, long_path[0]) + ":";
    std::string folder = emu::Machine().root + "/drive_c";
    for (const std::string& name : names) {
      const std::string alias = emu::internal::AlternateName(folder, name);
      result += "\\" + (alias.empty() ? name : alias);
      folder += "/" + name;
    }
    if (names.empty() || parsed->trailing_backslash) result += "\\";
  }
  return emu::CopyOut(result, short_path, size);
}

namespace {
struct FolderList {
  int csidl;
};
}  // namespace

HRESULT SHGetSpecialFolderLocation(HWND /*owner*/, int csidl, PIDLIST* list) {
  if (Check("SHGetSpecialFolderLocation")) return static_cast<HRESULT>(0x80004005u);  // E_FAIL
  if (emu::Machine().config.shell_folders.count(csidl) == 0) {
    return static_cast<HRESULT>(0x80070057u);  // E_INVALIDARG
  }
  *list = reinterpret_cast<PIDLIST>(new FolderList{csidl});
  ++emu::LiveBlocks();
  return 0;
}

BOOL SHGetPathFromIDList(PIDLIST list, char* path) {
  if (Check("SHGetPathFromIDList")) return 0;
  if (list == nullptr || path == nullptr) return 0;
  const auto& folders = emu::Machine().config.shell_folders;
  const auto found = folders.find(reinterpret_cast<const FolderList*>(list)->csidl);
  if (found == folders.end() || found->second.size() >= kMaxPath) return 0;
  std::memcpy(path, found->second.c_str(), found->second.size() + 1);
  return 1;
}

void ILFree(PIDLIST list) {
  if (list != nullptr) --emu::LiveBlocks();
  delete reinterpret_cast<FolderList*>(list);
}

void* HeapAlloc(std::size_t bytes) {
  if (Check("HeapAlloc")) return nullptr;
  void* block = std::malloc(bytes);
  if (block != nullptr) ++emu::LiveBlocks();
  return block;
}

void HeapFree(void* block) {
  if (block != nullptr) --emu::LiveBlocks();
  std::free(block);
}

}  // namespace platform

