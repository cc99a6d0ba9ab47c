// ardentix test on this system: the scenarios are played one after another on the system itself
// (meant for a Wine prefix or a throwaway Windows). A scenario's keys, files and folders are the
// ones it names: those its scripts write, its expectations and exceptions, its starting files and
// Office's own. They are read before it starts, compared by its expectations, and put back as
// they were when it ends.
// The command's own headers come before <windows.h>, whose macros would otherwise rewrite the
// names the platform seam declares in them.
#include "cli/test_machine.h"

#include "cli/commands.h"
#include "cli/key_index.h"
#include "cli/script_keys.h"
#include "cli/system.h"
#include "office/office.h"
#include "winrules/ascii.h"
#include "winrules/winpath.h"

#include "cli/desktop_win32.h"
#include "cli/registry_win32.h"

#include <bcrypt.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace ardentix::cli {

namespace {

using winrules::regfile::Key;
using winrules::regfile::Value;

constexpr char kWordStartup[] = "C:\\MSOFFICE\\WINWORD\\STARTUP";

std::string WithoutBackslash(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// The folder above `path`; empty above a drive's root ("C:\a" has none to make or remove).
std::string ParentOf(const std::string& path) {
  const std::string_view parent = winrules::winpath::Parent(path);
  return parent.size() < 3 ? "" : std::string(parent);
}

bool SameText(const std::string& a, const std::string& b) {
  return winrules::EqualsIgnoringCase(a, b);
}

// Writes the values of `key` that differ from `now` (null: the key is not there) and removes
// those it does not hold.
void PutValues(const Key& key, const Key* now) {
  const std::optional<KeyName> name = KeyNamed(key.path);
  if (!name) return;
  HKEY handle = nullptr;
  if (RegCreateKeyExA(name->root, name->subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS) {
    std::fprintf(stderr, "ardentix: warning: cannot put back the key %s\n", key.path.c_str());
    return;
  }
  for (const Value& value : key.values) {
    if (value.is_delete) {
      RegDeleteValueA(handle, value.name.empty() ? nullptr : value.name.c_str());
      continue;
    }
    const Value* held = FindValue(now, value.name);
    if (held != nullptr && held->type == value.type && held->data == value.data) continue;
    RegSetValueExA(handle, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                   reinterpret_cast<const BYTE*>(value.data.data()),
                   static_cast<DWORD>(value.data.size()));
  }
  if (now != nullptr) {
    for (const Value& value : now->values) {
      if (FindValue(&key, value.name) == nullptr) {
        RegDeleteValueA(handle, value.name.empty() ? nullptr : value.name.c_str());
      }
    }
  }
  RegCloseKey(handle);
}

void DeleteKey(const std::string& path) {
  if (const std::optional<KeyName> name = KeyNamed(path)) {
    RegDeleteTreeA(name->root, name->subkey.c_str());
    RegDeleteKeyA(name->root, name->subkey.c_str());
  }
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                            nullptr) != 0 &&
                  written == bytes.size();
  return CloseHandle(file) != 0 && ok;
}

bool PathIsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

struct TestMachine::State {
  // What the scenario names.
  std::vector<ScriptKey> keys;
  std::vector<std::string> files;
  std::vector<std::string> folders;  // the files directly in them are compared
  // How they were before it started.
  std::vector<Key> registry_before;
  FileTree files_before;
  std::vector<std::string> folders_made;  // folders that were not there, deepest last
  bool started = false;

  void AddKey(const std::string& path) {
    const std::size_t slash = path.find('\\');
    if (slash == std::string::npos) return;
    keys.push_back({path.substr(0, slash), path.substr(slash + 1)});
  }
  void AddFolder(const std::string& folder) {
    if (folder.empty()) return;
    const bool listed = std::any_of(folders.begin(), folders.end(),
                                    [&](const std::string& known) { return SameText(known, folder); });
    if (!listed) folders.push_back(WithoutBackslash(folder));
  }
  void AddFile(const std::string& path) {
    files.push_back(path);
    AddFolder(ParentOf(path));
  }
  void AddScript(const std::string& script_bytes, const std::string& path0,
                 const std::string& path4) {
    for (const bool undo : {false, true}) {
      for (const ScriptKey& key : ScriptKeys(script_bytes, path0.c_str(), path4.c_str(), undo)) {
        keys.push_back(key);
      }
    }
  }
};

TestMachine::TestMachine() : state_(std::make_unique<State>()) {}

TestMachine::~TestMachine() {
  desktop::StopAnswering();
  desktop::CloseAllWindows();
  State& state = *state_;
  if (!state.started) return;
  // The registry: keys made since are removed, the others get their values back.
  std::vector<Key> now = Registry();
  std::sort(now.begin(), now.end(),
            [](const Key& a, const Key& b) { return a.path.size() < b.path.size(); });
  for (const Key& key : now) {
    if (FindKey(state.registry_before, key.path) == nullptr) DeleteKey(key.path);
  }
  now = Registry();
  for (const Key& key : state.registry_before) PutValues(key, FindKey(now, key.path));
  // The files: those made since are deleted, the others get their bytes back.
  for (const auto& [path, bytes] : Files()) {
    const auto before = std::find_if(
        state.files_before.begin(), state.files_before.end(),
        [&](const auto& entry) { return SameText(entry.first, path); });
    if (before == state.files_before.end()) {
      DeleteFileA(path.c_str());
    } else if (before->second != bytes && before->second) {
      WriteWholeFile(path, *before->second);
    }
  }
  for (const auto& [path, bytes] : state.files_before) {
    if (bytes && !ReadMachineFile(path)) WriteWholeFile(path, *bytes);
  }
  for (auto folder = state.folders_made.rbegin(); folder != state.folders_made.rend(); ++folder) {
    RemoveDirectoryA(folder->c_str());
  }
}

MachineFolders TestMachine::Folders() const {
  char windows[MAX_PATH] = "";
  char system[MAX_PATH] = "";
  char temp[MAX_PATH] = "";
  GetWindowsDirectoryA(windows, MAX_PATH);
  GetSystemDirectoryA(system, MAX_PATH);
  GetTempPathA(MAX_PATH, temp);
  return {windows, system, temp, ShellFontsFolder()};
}

bool TestMachine::Start(const Scenario& scenario, std::string* error) {
  const ScenarioMachine& start = scenario.machine;
  State& state = *state_;
  if (!start.from.empty()) {
    *error = scenario.file + ": from names a saved machine of the Linux command";
    return false;
  }
  if (static_cast<int>(GetACP()) != start.code_page) {
    *error = scenario.file + ": the scenario's code page is " + std::to_string(start.code_page) +
             ", this system's ANSI code page is " + std::to_string(GetACP());
    return false;
  }
  const MachineFolders folders = Folders();
  const auto on = [&](const std::string& path) { return ExpandFolders(path, folders); };
  // An INI file named without a folder is the Windows folder's.
  const auto ini_file = [&](const std::string& file) {
    return file.find_first_of("\\/:") == std::string::npos
               ? winrules::winpath::WithBackslash(folders.windows) + file
               : on(file);
  };
  // What the scenario names.
  for (const Key& key : start.imported) state.AddKey(key.path);
  for (const StartFile& file : start.files) state.AddFile(on(file.path));
  for (const StartIni& ini : start.ini) state.AddFile(ini_file(ini.file));
  bool office = !start.office.empty();
  const auto script_bytes = [&](const std::string& path) -> std::optional<std::string> {
    for (const StartFile& file : start.files) {
      if (SameText(on(file.path), path)) return file.bytes;
    }
    return ReadMachineFile(path);
  };
  for (const Step& step : scenario.steps) {
    if (step.call == "DoReg" || step.call == "UndoReg") {
      if (const std::optional<std::string> bytes = script_bytes(on(step.script))) {
        state.AddScript(*bytes, on(step.path0), on(step.path4));
      }
    } else if (step.call == "RegisterFolvan" || step.call == "UnregisterFolvan") {
      const std::string folder = winrules::winpath::WithBackslash(on(step.folder));
      if (const std::optional<std::string> bytes = script_bytes(FolvanScript(folder))) {
        state.AddScript(*bytes, folder, "");
      }
    } else if (step.call == "InstallOfficeSupport") {
      office = true;
    }
    for (const ExpectedKey& key : step.registry) state.AddKey(key.path);
    if (step.golden) {
      for (const Key& key : step.golden->keys) state.AddKey(key.path);
      for (const std::string& top : step.golden->subtrees) state.AddKey(top);
    }
    for (const ExpectedFile& file : step.files) state.AddFile(on(file.path));
    for (const ExpectedIni& ini : step.ini) state.AddFile(ini_file(ini.file));
    for (const std::string& kept : step.except) {
      const std::string path = on(kept);
      if (path.size() < 2 || path[1] != ':') {
        state.AddKey(kept);
      } else if (PathIsFolder(path)) {
        state.AddFolder(path);
      } else {
        state.AddFile(path);
      }
    }
  }
  if (office) {
    for (const char* key : {"Software\\Microsoft\\Word\\7.0", office::kExcelInstalledKey,
                            office::kMarkerKey}) {
      state.keys.push_back({"HKEY_CURRENT_USER", key});
    }
    state.AddFolder(kWordStartup);
  }
  // How they are now, and the folders that are not there yet.
  state.registry_before = Registry();
  state.files_before = Files();
  std::set<std::string> missing;
  for (const std::string& folder : state.folders) {
    for (std::string above = folder; !above.empty(); above = ParentOf(above)) {
      if (!PathIsFolder(above)) missing.insert(winrules::AsciiLowered(above));
    }
  }
  state.folders_made.assign(missing.begin(), missing.end());
  std::sort(state.folders_made.begin(), state.folders_made.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  state.started = true;
  // The starting machine: the imported keys, Office as machine new --office makes it, the
  // programs running.
  for (const Key& key : start.imported) {
    if (key.is_delete) {
      DeleteKey(key.path);
    } else {
      PutValues(key, nullptr);
    }
  }
  if (start.office == "word7" || start.office == "both") {
    if (!PutFile(std::string(kWordStartup) + "\\", "")) {
      *error = "cannot make Word's startup folder " + std::string(kWordStartup);
      return false;
    }
    PutValues({std::string("HKEY_CURRENT_USER\\") + office::kWordOptionsKey, false,
               {{"Startup-Path", REG_SZ, std::string(kWordStartup) + '\0', false}}},
              nullptr);
  }
  if (start.office == "excel7" || start.office == "both") {
    PutValues({std::string("HKEY_CURRENT_USER\\") + office::kExcelKey, false, {}}, nullptr);
  }
  for (const std::string& window : start.running) OpenWindow(window);
  return true;
}

bool TestMachine::PutFile(const std::string& path, const std::string& bytes) {
  // The folders above it, from the top down.
  std::vector<std::string> above;
  for (std::string folder = ParentOf(path); !folder.empty(); folder = ParentOf(folder)) {
    above.push_back(folder);
  }
  for (auto folder = above.rbegin(); folder != above.rend(); ++folder) {
    if (!PathIsFolder(*folder) && !CreateDirectoryA(folder->c_str(), nullptr)) return false;
  }
  // A path ending in a backslash names the folder alone.
  return path.back() == '\\' || WriteWholeFile(path, bytes);
}

std::vector<Key> TestMachine::Registry() const {
  const std::vector<ScriptKey>& keys = state_->keys;
  return ReadRegistry([&keys] { return keys; });
}

FileTree TestMachine::Files() const { return ReadFiles(state_->files, state_->folders); }

void TestMachine::OpenWindow(const std::string& class_name) {
  desktop::OpenWindow(class_name);
}

bool TestMachine::Answer(const std::vector<std::string>& answers) {
  std::vector<desktop::BoxAnswer> driven;
  std::string close;
  for (const std::string& answer : answers) {
    const std::string lowered = winrules::AsciiLowered(answer);
    if (lowered.starts_with("close:")) {
      close = answer.substr(6);
      continue;
    }
    if (lowered != "retry" && lowered != "cancel") return false;
    driven.push_back({lowered == "retry" ? IDRETRY : IDCANCEL, close});
    close.clear();
  }
  desktop::AnswerBoxes(driven, /*cancel_after=*/true);
  return close.empty();
}

std::vector<BoxSeen> TestMachine::BoxesShown() {
  std::vector<BoxSeen> shown;
  for (const desktop::ShownBox& box : desktop::StopAnswering()) {
    shown.push_back({box.caption, box.text, box.answer});
  }
  return shown;
}

// The system keeps no list of the fonts a process loaded.
std::optional<std::vector<std::string>> TestMachine::FontsLoaded() const { return std::nullopt; }

bool TestMachine::NamesAsModel() const { return false; }

void PlayScenarios(const std::vector<Play>& plays, const std::function<void(const Play&)>& play) {
  for (const Play& each : plays) play(each);
}

// A TrueType file of this system's Fonts folder; under Wine, whose prefix may have none there,
// Debian's fonts-dejavu-core as Wine sees the host's root. Empty when there is none.
std::string LoadableFontBytes() {
  const std::string fonts = winrules::winpath::WithBackslash(ShellFontsFolder());
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((fonts + "*.ttf").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    if (std::optional<std::string> bytes = ReadMachineFile(fonts + found.cFileName)) {
      return *bytes;
    }
  }
  return ReadMachineFile("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf").value_or("");
}

bool IsSavedMachine(const std::string& folder, std::string* reason) {
  *reason = folder + " would be a saved machine of the Linux command; ardentix.exe plays a "
            "scenario on this system itself (leave out from)";
  return false;
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[32] = {};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0) {
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
      BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                     static_cast<ULONG>(bytes.size()), 0);
      BCryptFinishHash(hash, digest, sizeof digest, 0);
      BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  std::string hex;
  char pair[3];
  for (const unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

}  // namespace ardentix::cli
