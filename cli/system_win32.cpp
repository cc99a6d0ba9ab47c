// This system, for the Windows build: what ardentix.exe can see of the registry and the files
// around an export of the Ardentix.dll next to it.
#include "cli/system.h"
#include "cli/registry_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "winrules/ascii.h"
#include "winrules/rootkeys.h"
#include "winrules/winpath.h"

namespace ardentix::cli {

namespace {

using winrules::regfile::Key;
using winrules::regfile::Value;

// Appends the key (and, when `below`, every key below it) with its values; nothing when absent.
void ReadKey(const KeyName& name, bool below, std::vector<Key>* keys) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(name.root, name.subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  Key read;
  read.path = name.root_name + "\\" + name.subkey;
  std::vector<char> value_name(16384);
  for (DWORD index = 0;; ++index) {
    DWORD name_size = static_cast<DWORD>(value_name.size());
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegEnumValueA(key, index, value_name.data(), &name_size, nullptr, &type,
                                nullptr, &size);
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) break;
    // The data may grow between the two calls: asked again with the size it has then. A value
    // that still cannot be read is warned of: left out silently, it would pass for a deletion
    // in the report.
    std::string data;
    do {
      data.assign(size, '\0');
      name_size = static_cast<DWORD>(value_name.size());
      status = RegEnumValueA(key, index, value_name.data(), &name_size, nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &size);
    } while (status == ERROR_MORE_DATA);
    if (status != ERROR_SUCCESS) {
      std::fprintf(stderr, "ardentix: warning: a value of %s cannot be read (error %ld)\n",
                   read.path.c_str(), static_cast<long>(status));
      continue;
    }
    data.resize(size);
    read.values.push_back(Value{std::string(value_name.data(), name_size), type, data});
  }
  keys->push_back(std::move(read));
  std::vector<std::string> children;
  for (DWORD index = 0; below; ++index) {
    char child[256];
    DWORD size = sizeof child;
    if (RegEnumKeyExA(key, index, child, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    children.emplace_back(child, size);
  }
  RegCloseKey(key);
  for (const std::string& child : children) {
    ReadKey(KeyName{name.root, name.root_name, name.subkey + "\\" + child}, true, keys);
  }
}

}  // namespace

std::optional<KeyName> KeyNamed(const std::string& root_name, std::string subkey) {
  while (!subkey.empty() && subkey.back() == '\\') subkey.pop_back();
  while (!subkey.empty() && subkey.front() == '\\') subkey.erase(0, 1);
  if (subkey.empty()) return std::nullopt;
  const winrules::RootKey* root = winrules::FindRootKeyOrShortName(root_name);
  if (root == nullptr) return std::nullopt;
  if (root->name == "HKEY_CLASSES_ROOT") {
    return KeyName{HKEY_LOCAL_MACHINE, std::string(winrules::kClassesRootParent),
                   std::string(winrules::kClassesRootSubkey) + "\\" + subkey};
  }
  // The predefined handles, sign-extended as the Windows headers make them.
  const HKEY handle = reinterpret_cast<HKEY>(
      static_cast<ULONG_PTR>(static_cast<LONG>(root->handle)));
  return KeyName{handle, std::string(root->name), subkey};
}

std::optional<KeyName> KeyNamed(const std::string& path) {
  const std::size_t slash = path.find('\\');
  if (slash == std::string::npos) return std::nullopt;
  return KeyNamed(path.substr(0, slash), path.substr(slash + 1));
}

std::optional<std::string> ReadMachineFile(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char block[65536];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ReadFile(file, block, sizeof block, &read, nullptr) != 0) && read > 0) {
    bytes.append(block, read);
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

// The library reads a script with the profile reader, which looks for a name without a folder in
// the Windows folder: it is handed the full path of the file meant, the one in the current folder.
std::optional<std::string> HandOver(const std::string& path, const std::string& what) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) {
    std::fprintf(stderr, "ardentix: cannot use the %s %s: its full path cannot be had\n",
                 what.c_str(), path.c_str());
    return std::nullopt;
  }
  return std::string(full, length);
}

std::optional<std::string> HandOverFolder(const std::string& source, int*) { return source; }

std::vector<Key> ReadRegistry(const std::function<std::vector<ScriptKey>()>& named) {
  std::vector<Key> keys;
  for (const ScriptKey& script_key : named()) {
    const std::optional<KeyName> name = KeyNamed(script_key.root, script_key.subkey);
    if (!name) continue;
    for (std::size_t slash = name->subkey.find('\\'); slash != std::string::npos;
         slash = name->subkey.find('\\', slash + 1)) {
      ReadKey(KeyName{name->root, name->root_name, name->subkey.substr(0, slash)}, false, &keys);
    }
    ReadKey(*name, true, &keys);
  }
  // A key named twice, or inside another named key, is read once.
  std::vector<Key> unique;
  for (Key& key : keys) {
    const bool seen = std::any_of(unique.begin(), unique.end(), [&key](const Key& other) {
      return winrules::EqualsIgnoringCase(other.path, key.path);
    });
    if (!seen) unique.push_back(std::move(key));
  }
  return unique;
}

FileTree ReadFiles(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
  std::vector<std::string> paths = files;
  for (const std::string& folder : folders) {
    WIN32_FIND_DATAA found;
    const std::string base = winrules::winpath::WithBackslash(folder);
    const HANDLE search = FindFirstFileA((base + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        paths.push_back(base + found.cFileName);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  FileTree tree;
  for (const std::string& path : paths) {
    if (std::optional<std::string> bytes = ReadMachineFile(path)) tree[path] = std::move(*bytes);
  }
  return tree;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::string> WindowsFolder() {
  char path[MAX_PATH] = "";
  const UINT length = GetWindowsDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::string(path, length);
}

bool KeepChanges() { return true; }

std::string TraceBefore(const std::string&, const ArdentixScriptContext&, bool) { return ""; }

std::string TraceRun(const std::string&, const ArdentixScriptContext&, bool, int,
                     const std::vector<Key>&, const std::string&) {
  return "";
}

Json RunRecords() { return Json::object(); }

// This system's setup runs: the user answers the real boxes, and the command sees no record of
// them.
struct SetupRun::State {};

SetupRun::SetupRun() = default;
SetupRun::~SetupRun() = default;

bool SetupRun::Prepare(const ParsedArguments&, int*) { return true; }

std::string SetupRun::CheckAppsReason(int result) const {
  return result == 1 ? "no program it looks for is running (any longer)"
                     : "a box it showed was not answered Retry";
}

std::string SetupRun::Describe(bool, bool) const { return ""; }

// AddFontResource makes its own test when the export runs.
std::string SetupRun::FontFault(const std::string&) const { return ""; }

}  // namespace ardentix::cli
