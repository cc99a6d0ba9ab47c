// ardentix.exe: the command on Windows. It loads Ardentix.dll from its own folder and calls the
// exports against the real system; the tools that need the emulated machine are not here. Around
// each export it reads what it can see of what the export touches (the registry keys a script
// names, the Office keys and files, the folder a path is recorded in) and reports the changes in
// the forms of the Linux command.
// The command's own headers come before <windows.h>, whose macros (HKEY_CURRENT_USER, RegOpenKey,
// ...) would otherwise rewrite the names the platform seam declares in them.
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"
#include "cli/system.h"
#include "cli/office_reasons.h"
#include "cli/reasons.h"
#include "cli/report.h"
#include "cli/script_keys.h"
#include "cli/status.h"
#include "module/exports.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/regfile.h"
#include "winrules/rootkeys.h"
#include "winrules/winpath.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using ardentix::cli::FileTree;
using ardentix::cli::kExitFailed;
using ardentix::cli::Complain;
using ardentix::cli::kExitMachine;
using ardentix::cli::kExitSuccess;
using ardentix::cli::kExitUsage;
using ardentix::cli::ParsedArguments;
using ardentix::cli::UsageError;
using winrules::regfile::Key;
using winrules::regfile::Value;

constexpr ardentix::cli::Build kBuild = ardentix::cli::kWindowsBuild;

using DoRegFunction = int(ARDENTIX_STDCALL*)(const char*, const ArdentixScriptContext*, int);
using OneTextFunction = int(ARDENTIX_STDCALL*)(const char*);
using TwoTextFunction = int(ARDENTIX_STDCALL*)(const char*, const char*);
using GetFolderFunction = int(ARDENTIX_STDCALL*)(int, char*);
using BufferFunction = int(ARDENTIX_STDCALL*)(char*);
using FontFunction = int(ARDENTIX_STDCALL*)(const char*, int);
using NoArgumentFunction = int(ARDENTIX_CDECL*)(void);

// ---------------------------------------------------------------------------------------------
// What the command can see of the registry and the files around an export.

// A key below a root, as the report names it: HKEY_CLASSES_ROOT is read where the Linux command's
// machine keeps it, below HKEY_LOCAL_MACHINE\Software\Classes.
struct KeyName {
  HKEY root;
  std::string root_name;
  std::string subkey;  // without a leading or trailing backslash
};

std::optional<KeyName> KeyNamed(const std::string& root_name, std::string subkey) {
  while (!subkey.empty() && subkey.back() == '\\') subkey.pop_back();
  while (!subkey.empty() && subkey.front() == '\\') subkey.erase(0, 1);
  if (subkey.empty()) return std::nullopt;
  const winrules::RootKey* root = winrules::FindRootKeyOrShortName(root_name);
  if (root == nullptr) return std::nullopt;
  if (root->name == "HKEY_CLASSES_ROOT") {
    return KeyName{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Classes\\" + subkey};
  }
  // The predefined handles, sign-extended as the Windows headers make them.
  const HKEY handle = reinterpret_cast<HKEY>(
      static_cast<ULONG_PTR>(static_cast<LONG>(root->handle)));
  return KeyName{handle, std::string(root->name), subkey};
}

// The Windows or the system folder, or nullopt when the call fails or the path does not fit.
std::optional<std::string> SystemFolder(bool windows) {
  char path[MAX_PATH] = "";
  const UINT length = windows ? GetWindowsDirectoryA(path, MAX_PATH)
                              : GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::string(path, length);
}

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

// The keys named, each with everything below it, and the keys above them (values only), so that
// a parent the export creates is seen too.
std::vector<Key> ReadKeys(const std::vector<KeyName>& names) {
  std::vector<Key> keys;
  for (const KeyName& name : names) {
    for (std::size_t slash = name.subkey.find('\\'); slash != std::string::npos;
         slash = name.subkey.find('\\', slash + 1)) {
      ReadKey(KeyName{name.root, name.root_name, name.subkey.substr(0, slash)}, false, &keys);
    }
    ReadKey(name, true, &keys);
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

// The keys a registry script of this system names, read from its file.
std::vector<KeyName> ScriptKeys(const std::string& script, const ArdentixScriptContext& context,
                                bool undo) {
  std::vector<KeyName> names;
  const std::optional<std::string> bytes = ardentix::cli::ReadMachineFile(script);
  if (!bytes) return names;
  for (const ardentix::cli::ScriptKey& key :
       ardentix::cli::ScriptKeys(*bytes, context.path0, context.path4, undo)) {
    if (std::optional<KeyName> name = KeyNamed(key.root, key.subkey)) names.push_back(*name);
  }
  return names;
}

// The files named, each with its bytes (absent ones left out).
FileTree ReadFiles(const std::vector<std::string>& paths) {
  FileTree files;
  for (const std::string& path : paths) {
    if (std::optional<std::string> bytes = ardentix::cli::ReadMachineFile(path)) files[path] = std::move(*bytes);
  }
  return files;
}

// The files directly in a folder, with their bytes.
FileTree ReadFolder(const std::string& folder) {
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found;
  const std::string base = folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
  const HANDLE search = FindFirstFileA((base + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      paths.push_back(base + found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return ReadFiles(paths);
}

// Runs an export between two readings of the keys and files it touches, and reports as the Linux
// command does: the result, then the registry and file changes.
// `reason`, when given, says why the export returned what it did.
template <typename Call>
int RunAndReport(const char* export_name, const std::vector<KeyName>& keys,
                 const std::vector<std::string>& files, const std::string& folder, Call call,
                 const std::function<std::string(int)>& reason = nullptr) {
  const auto read_files = [&] {
    FileTree tree = folder.empty() ? FileTree() : ReadFolder(folder);
    tree.merge(ReadFiles(files));
    return tree;
  };
  const std::vector<Key> keys_before = ReadKeys(keys);
  const FileTree files_before = read_files();
  const int result = call();
  const std::vector<Key> keys_after = ReadKeys(keys);
  const FileTree files_after = read_files();
  std::printf("%s returned %d\n", export_name, result);
  if (reason) std::printf("reason: %s\n", reason(result).c_str());
  if (!keys.empty()) {
    std::fputs(ardentix::cli::DescribeChanges(keys_before, keys_after).c_str(), stdout);
  }
  if (!files.empty() || !folder.empty()) {
    std::fputs(ardentix::cli::DescribeFileChanges(files_before, files_after).c_str(), stdout);
  }
  return result == 1 ? kExitSuccess : kExitFailed;
}

// doreg, undoreg, register and unregister: the export between two readings of the keys the
// script names, reported as the Linux command does: the result, what lint says of it (the same
// explanation, read from this system's file and expanded by the engine here) and the registry
// changes, or all of it as JSON.
template <typename Call>
int RunScript(const char* export_name, const std::string& script,
              const ArdentixScriptContext& context, bool undo, bool json, Call call) {
  const std::vector<KeyName> names = ScriptKeys(script, context, undo);
  const std::vector<Key> before = ReadKeys(names);
  const int result = call();
  const std::vector<Key> after = ReadKeys(names);
  const std::string explanation = ardentix::cli::ExplainScriptRun(script, context, undo, result);
  std::string report;
  if (json) {
    report = std::string("{\"export\": \"") + export_name +
             "\", \"result\": " + std::to_string(result) + ", \"summary\": " +
             ardentix::cli::JsonCounts(ardentix::cli::CountChanges(before, after)) +
             ", \"registry\": " + ardentix::cli::JsonRegistryChanges(before, after) +
             ", \"explanation\": " + ardentix::cli::JsonLines(explanation) + "}\n";
  } else {
    report = std::string(export_name) + " returned " + std::to_string(result) + "\n" +
             explanation + ardentix::cli::DescribeChanges(before, after);
  }
  std::fputs(report.c_str(), stdout);
  return result == 1 ? kExitSuccess : kExitFailed;
}

constexpr char kWordOptionsKey[] = "Software\\Microsoft\\Word\\7.0\\Options";
constexpr char kExcelKey[] = "Software\\Microsoft\\Excel\\7.0\\Microsoft Excel";

bool UserKeyExists(const char* subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The first OPEN name of the first `count` ("OPEN", OPEN1, ...) whose data holds `marker`.
std::string OpenValueHolding(const char* marker, int count) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kExcelKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  std::string found;
  for (int index = 0; index < count && found.empty(); ++index) {
    const std::string name = index == 0 ? "OPEN" : "OPEN" + std::to_string(index);
    char data[1024];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                         &size) == ERROR_SUCCESS &&
        std::string(data, size).find(marker) != std::string::npos) {
      found = name;
    }
  }
  RegCloseKey(key);
  return found;
}

// What InstallOfficeSupport will find on this system (`source` null: the folder of this program,
// which is the process that loads the library).
ardentix::cli::OfficeScene ReadOfficeScene(const char* source) {
  ardentix::cli::OfficeScene scene;
  scene.source_given = source != nullptr;
  if (source != nullptr) {
    scene.source = source;
  } else {
    char module[1024] = "";
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    const std::string path(module, length < sizeof module ? length : 0);
    scene.source = std::string(winrules::winpath::Parent(path));
  }
  scene.word_running = FindWindowA("OpusApp", nullptr) != nullptr;
  scene.excel_running = FindWindowA("XLMAIN", nullptr) != nullptr;
  scene.word_installed = UserKeyExists(kWordOptionsKey);
  scene.excel_installed = UserKeyExists("Software\\Microsoft\\Excel\\7.0");
  scene.excel_key = UserKeyExists(kExcelKey);
  HKEY options = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kWordOptionsKey, 0, KEY_READ, &options) ==
      ERROR_SUCCESS) {
    char startup[1024] = "";
    DWORD size = sizeof startup - 1;
    if (RegQueryValueExA(options, "Startup-Path", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(startup), &size) == ERROR_SUCCESS) {
      std::string folder(startup, strnlen(startup, size));
      scene.startup = winrules::winpath::WithBackslash(folder);
    }
    RegCloseKey(options);
  }
  if (scene.startup) {
    const std::string folder = scene.startup->substr(0, scene.startup->size() - 1);
    scene.startup_exists = IsFolder(folder);
    const std::string_view parent = winrules::winpath::Parent(folder);
    scene.startup_parent_exists =
        !parent.empty() && IsFolder(winrules::winpath::WithBackslash(std::string(parent)));
    scene.template_installed = IsFile(*scene.startup + "FVN_OF7.DOT");
    if (IsFile(*scene.startup + "FVN_WW7.DOT")) scene.older_template = *scene.startup + "FVN_WW7.DOT";
  }
  scene.older_addin = OpenValueHolding("FVN_XL7", 99);
  scene.addin = OpenValueHolding("FVN_OF7.XLA", 100);
  // Without the system folder the scene names the library's place as unknown.
  scene.system_dir = SystemFolder(false).value_or("(the system folder, which Windows did not give)");
  scene.library_installed = IsFile(scene.system_dir + "\\FVN_OF7.DLL");
  if (!scene.source.empty()) {
    scene.source_exists = IsFolder(scene.source);
    for (const std::string& name : ardentix::cli::OfficeSourceFiles()) {
      if (!IsFile(scene.source + "\\" + name)) scene.source_lacks.push_back(name);
    }
  }
  return scene;
}

// The Office keys and files InstallOfficeSupport reads and writes.
void OfficeTargets(const ardentix::cli::OfficeScene& scene, std::vector<KeyName>* keys,
                   std::vector<std::string>* files) {
  for (const char* key : {kExcelKey, "Software\\Meridane\\Karvo 98\\Office95"}) {
    keys->push_back(*KeyNamed("HKEY_CURRENT_USER", key));
  }
  if (!scene.system_dir.empty()) files->push_back(scene.system_dir + "\\FVN_OF7.DLL");
  if (scene.startup) {
    files->push_back(*scene.startup + "FVN_OF7.DOT");
    files->push_back(*scene.startup + "FVN_WW7.DOT");
  }
}

// WIN.INI's font sections as the profile functions read them.
ardentix::cli::IniEntries ReadWinIniFonts() {
  ardentix::cli::IniEntries entries;
  std::vector<char> keys(65536);
  std::vector<char> value(65536);
  for (const char* section : ardentix::cli::kWinIniSections) {
    keys[0] = '\0';
    const DWORD length = GetProfileStringA(section, nullptr, "", keys.data(),
                                           static_cast<DWORD>(keys.size()));
    for (const char* key = keys.data(); key < keys.data() + length && *key != '\0';
         key += std::strlen(key) + 1) {
      value[0] = '\0';
      GetProfileStringA(section, key, "", value.data(), static_cast<DWORD>(value.size()));
      entries[section][key] = value.data();
    }
  }
  return entries;
}

// install-fonts: warnings of UTF-8 entries, the result and its reason (the entry and line that
// stopped the list), and WIN.INI's font entries changed, as the Linux command reports them.
int InstallFonts(const std::string& list, bool substitutes_only, FontFunction call) {
  const std::optional<std::string> bytes = ardentix::cli::ReadMachineFile(list);
  const std::vector<ardentix::cli::FontListEntry> entries =
      ardentix::cli::FontListEntries(bytes.value_or(""), substitutes_only);
  for (const std::string& warning : ardentix::cli::FontListWarnings(entries)) {
    std::printf("warning: %s\n", warning.c_str());
  }
  const std::optional<std::string> windows = SystemFolder(true);
  if (!windows) return Complain("Windows did not give its folder", kExitMachine);
  std::string fonts_folder = *windows;
  fonts_folder = winrules::winpath::WithBackslash(fonts_folder);
  fonts_folder += "FONTS\\";
  const auto font_fault = [&fonts_folder](const ardentix::cli::FontListEntry& entry) {
    const std::string file = ardentix::cli::FontFileOf(fonts_folder, entry.key);
    return GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES
               ? ardentix::cli::DisplayBytes(file) + " is not in the Fonts folder"
               : std::string();
  };
  const std::string reason_before = ardentix::cli::FontsReason(
      1, list, bytes.has_value(), entries, substitutes_only, font_fault);
  const ardentix::cli::IniEntries before = ReadWinIniFonts();
  const int result = call(list.c_str(), substitutes_only ? 1 : 0);
  const ardentix::cli::IniEntries after = ReadWinIniFonts();
  const std::string reason =
      result == 1 || reason_before.rfind("stopped at ", 0) == 0
          ? reason_before
          : ardentix::cli::FontsReason(result, list, bytes.has_value(), entries,
                                       substitutes_only, font_fault);
  std::printf("Internal007 returned %d\nreason: %s\n%s", result, reason.c_str(),
              ardentix::cli::DescribeWinIniChanges(before, after, entries).c_str());
  return result == 1 ? kExitSuccess : kExitFailed;
}

// cmd.exe passes "C:\Dir\" on as C:\Dir" (the backslash quotes the closing quote): said before the
// export runs, as the text is used as it came.
// A '"' in an argument: cmd.exe passes one when a quoted path ends in a backslash
// ("C:\Dir\" gives C:\Dir"), and the argument then runs on over the ones after it. No Windows
// path holds a '"', so a command that changes the system refuses it (exit 2) rather than write it;
// one that only reads warns and goes on.
std::optional<int> CheckQuotes(const ardentix::cli::CommandSpec& command,
                               const std::vector<std::string>& args) {
  const bool changes = command.machine == ardentix::cli::MachineUse::kChanges;
  for (const std::string& text : args) {
    if (text.find('"') == std::string::npos) continue;
    std::fprintf(stderr,
                 "ardentix: %s'%s' holds a '\"': cmd.exe leaves one when a quoted path ends in a "
                 "backslash (\"C:\\Dir\\\"), and takes in the arguments after it; write "
                 "\"C:\\Dir\\\\\" or leave out the last backslash%s\n",
                 changes ? "" : "warning: ", text.c_str(),
                 changes ? " (nothing was changed)" : "");
    if (changes) return ardentix::cli::kExitUsage;
  }
  return std::nullopt;
}

class Library {
 public:
  Library() {
    // The library next to this program, never one found elsewhere on the search path.
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    char* const slash = std::strrchr(path, '\\');
    if (slash == nullptr || static_cast<std::size_t>(slash - path) + 13 >= MAX_PATH) return;
    std::strcpy(slash + 1, "Ardentix.dll");
    module_ = LoadLibraryA(path);
  }
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const { return module_ != nullptr; }

  template <typename Function>
  Function Find(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_ = nullptr;
};

int MissingExport(const char* name) {
  std::fprintf(stderr, "ardentix: Ardentix.dll has no export %s\n", name);
  return kExitMachine;
}

// Runs a command of the table, its arguments already read.
int Run(const std::string& name, const ParsedArguments& parsed, const Library& library) {
  const std::vector<std::string>& operands = parsed.operands;
  if (name == "get-folder") {
    if (operands[0].size() != 1) {
      return UsageError(name, "a folder code is one character, such as B");
    }
    const auto get_folder = library.Find<GetFolderFunction>("GetFolder");
    if (get_folder == nullptr) return MissingExport("GetFolder");
    char path[MAX_PATH] = {};
    if (get_folder(static_cast<unsigned char>(operands[0][0]), path) != 1) {
      std::fprintf(stderr, "ardentix: GetFolder returned 0: no folder for the code '%s'\n",
                   operands[0].c_str());
      return kExitFailed;
    }
    // As the Linux command shows it: decoded for display, or as JSON.
    const std::string shown =
        parsed.Has("--json") ? "{\"code\": " + ardentix::cli::JsonText(operands[0]) +
                                   ", \"folder\": " + ardentix::cli::JsonText(path) + "}"
                             : ardentix::cli::DisplayBytes(path);
    std::printf("%s\n", shown.c_str());
    return kExitSuccess;
  }
  if (name == "doreg" || name == "undoreg") {
    const std::string path0 = parsed.Value("--path0").value_or("");
    const std::string path4 = parsed.Value("--path4").value_or("");
    const bool undo = name == "undoreg";
    const char* export_name = undo ? "UndoReg" : "DoReg";
    const auto call = library.Find<DoRegFunction>(export_name);
    if (call == nullptr) return MissingExport(export_name);
    const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
    return RunScript(export_name, operands[0], context, undo, parsed.Has("--json"),
                     [&] { return call(operands[0].c_str(), &context, 0); });
  }
  if (name == "register" || name == "unregister") {
    const bool undo = name == "unregister";
    const char* export_name = undo ? "UnregisterFolvan" : "RegisterFolvan";
    const auto call = library.Find<OneTextFunction>(export_name);
    if (call == nullptr) return MissingExport(export_name);
    // The folder's FOLVAN.SRG, with $0 standing for the folder and its backslash.
    const std::string folder = winrules::winpath::WithBackslash(operands[0]);
    const ArdentixScriptContext context{folder.c_str(), nullptr};
    return RunScript(export_name, ardentix::cli::FolvanScript(folder), context, undo,
                     parsed.Has("--json"), [&] { return call(operands[0].c_str()); });
  }
  if (name == "install-office-support") {
    const auto call = library.Find<OneTextFunction>("InstallOfficeSupport");
    if (call == nullptr) return MissingExport("InstallOfficeSupport");
    const char* source = operands.empty() ? nullptr : operands[0].c_str();
    const ardentix::cli::OfficeScene scene = ReadOfficeScene(source);
    std::vector<KeyName> keys;
    std::vector<std::string> files;
    OfficeTargets(scene, &keys, &files);
    for (const std::string& warning : ardentix::cli::OfficeWarnings(scene)) {
      std::printf("warning: %s\n", warning.c_str());
    }
    return RunAndReport(
        "InstallOfficeSupport", keys, files, "", [&] { return call(source); },
        [&scene](int) {
          std::string text;
          const bool template_left = !scene.older_template.empty() && IsFile(scene.older_template);
          const bool addin_left = !scene.older_addin.empty() &&
                                  OpenValueHolding("FVN_XL7", 99) == scene.older_addin;
          for (const std::string& reason :
               ardentix::cli::OfficeReasons(scene, template_left, addin_left)) {
            text += (text.empty() ? "" : "\nreason: ") + reason;
          }
          return text;
        });
  }
  if (name == "check-apps" || name == "internal010") {
    const char* export_name = name == "check-apps" ? "CheckApplicationsActive" : "Internal010";
    const auto call = library.Find<NoArgumentFunction>(export_name);
    if (call == nullptr) return MissingExport(export_name);
    const int result = call();
    std::printf("%s returned %d\n", export_name, result);
    if (name == "check-apps") {
      std::printf("reason: %s\n", result == 1 ? "no program it looks for is running (any longer)"
                                               : "a box it showed was not answered Retry");
    }
    // Internal010 succeeds with 0: it has nothing to fail at.
    if (name == "internal010") {
      std::printf("reason: %s\n", ardentix::cli::kInternal010Reason);
      return kExitSuccess;
    }
    return result == 1 ? kExitSuccess : kExitFailed;
  }
  if (name == "install-fonts") {
    const auto call = library.Find<FontFunction>("Internal007");
    if (call == nullptr) return MissingExport("Internal007");
    return InstallFonts(operands[0], parsed.Has("--substitutes-only"), call);
  }
  if (name == "program-folder") {
    const auto call = library.Find<BufferFunction>("Internal015");
    if (call == nullptr) return MissingExport("Internal015");
    const std::optional<std::string> windows = SystemFolder(true);
    if (!windows) return Complain("Windows did not give its folder", kExitMachine);
    const std::string reason = ardentix::cli::ProgramFolderReason(
        *windows,
        [](const std::string& path) {
          return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        },
        [](const std::string& record, const char* key) {
          char value[MAX_PATH] = "";
          GetPrivateProfileStringA("Application", key, "", value, MAX_PATH, record.c_str());
          return std::string(value);
        });
    char folder[MAX_PATH] = {};
    const int result = call(folder);
    std::printf("Internal015 returned %d\nfolder: %s\nreason: %s\n", result, folder,
                reason.c_str());
    return result == 1 ? kExitSuccess : kExitFailed;
  }
  if (name == "record-path") {
    const auto call = library.Find<TwoTextFunction>("Internal012");
    if (call == nullptr) return MissingExport("Internal012");
    return RunAndReport(
        "Internal012", {}, {}, operands[0],
        [&] { return call(operands[0].c_str(), operands[1].c_str()); },
        [&](int result) {
          const DWORD attributes = GetFileAttributesA(operands[0].c_str());
          return ardentix::cli::RecordPathReason(
              operands[0], operands[1], result,
              attributes != INVALID_FILE_ATTRIBUTES &&
                  (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        });
  }
  return UsageError("", "unknown command '" + name + "'");
}

}  // namespace

int main(int argc, char** argv) {
  ardentix::cli::Invocation invocation;
  if (const std::optional<int> status = ardentix::cli::Prepare(
          kBuild, std::vector<std::string>(argv + 1, argv + argc), &invocation)) {
    return *status;
  }
  // Before the arguments are read: a swallowed argument would be taken for an extra operand.
  if (const std::optional<int> status = CheckQuotes(*invocation.command, invocation.args)) {
    return *status;
  }
  const std::optional<ParsedArguments> parsed =
      ardentix::cli::ParseArguments(*invocation.command, kBuild, invocation.args);
  if (!parsed) return kExitUsage;
  // lint and log read files of this host; they need no library.
  // The same handlers as the Linux command's; there is no machine folder here.
  const std::string no_machine;
  const ardentix::cli::CommandCall call{*invocation.command, *parsed, no_machine};
  if (invocation.command->name == "lint") return ardentix::cli::RunLintCommand(call);
  if (invocation.command->name == "log") return ardentix::cli::RunLogCommand(call);
  const std::string name(invocation.command->name);
  // Stored bytes are shown decoded in the code page asked for, else in this system's ANSI code
  // page where the report knows it, else in 1252 as on the Linux command's machine.
  if (const std::optional<std::string> page = parsed->Value("--code-page")) {
    const int code_page = ardentix::cli::CodePageValue(name, "--code-page", *page);
    if (code_page == 0) return kExitUsage;
    ardentix::cli::SetDisplayCodePage(code_page);
  } else if (winrules::codepage::Known(static_cast<int>(GetACP()))) {
    ardentix::cli::SetDisplayCodePage(static_cast<int>(GetACP()));
  }
  const Library library;
  if (!library.loaded()) {
    std::fprintf(stderr, "ardentix: cannot load Ardentix.dll from this program's folder\n");
    return kExitMachine;
  }
  return Run(name, *parsed, library);
}
