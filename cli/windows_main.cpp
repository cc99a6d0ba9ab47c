// ardentix.exe: the command on Windows. It loads Ardentix.dll from its own folder and calls the
// exports against the real system; the tools that need the emulated machine are not here.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/status.h"
#include "module/exports.h"

namespace {

using ardentix::cli::kExitFailed;
using ardentix::cli::kExitMachine;
using ardentix::cli::kExitSuccess;
using ardentix::cli::kExitUsage;
using ardentix::cli::ParsedArguments;
using ardentix::cli::UsageError;

constexpr ardentix::cli::Build kBuild = ardentix::cli::kWindowsBuild;

using DoRegFunction = int(ARDENTIX_STDCALL*)(const char*, const ArdentixScriptContext*, int);
using OneTextFunction = int(ARDENTIX_STDCALL*)(const char*);
using TwoTextFunction = int(ARDENTIX_STDCALL*)(const char*, const char*);
using GetFolderFunction = int(ARDENTIX_STDCALL*)(int, char*);
using BufferFunction = int(ARDENTIX_STDCALL*)(char*);
using FontFunction = int(ARDENTIX_STDCALL*)(const char*, int);
using NoArgumentFunction = int(ARDENTIX_CDECL*)(void);

int Report(const char* name, int result) {
  std::printf("%s returned %d\n", name, result);
  return result == 1 ? kExitSuccess : kExitFailed;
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
    std::printf("%s\n", path);
    return kExitSuccess;
  }
  if (name == "doreg" || name == "undoreg") {
    const std::string path0 = parsed.Value("--path0").value_or("");
    const std::string path4 = parsed.Value("--path4").value_or("");
    const char* export_name = name == "doreg" ? "DoReg" : "UndoReg";
    const auto call = library.Find<DoRegFunction>(export_name);
    if (call == nullptr) return MissingExport(export_name);
    const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
    return Report(export_name, call(operands[0].c_str(), &context, 0));
  }
  if (name == "register" || name == "unregister") {
    const char* export_name = name == "register" ? "RegisterFolvan" : "UnregisterFolvan";
    const auto call = library.Find<OneTextFunction>(export_name);
    if (call == nullptr) return MissingExport(export_name);
    return Report(export_name, call(operands[0].c_str()));
  }
  if (name == "install-office-support") {
    const auto call = library.Find<OneTextFunction>("InstallOfficeSupport");
    if (call == nullptr) return MissingExport("InstallOfficeSupport");
    return Report("InstallOfficeSupport", call(operands.empty() ? nullptr : operands[0].c_str()));
  }
  if (name == "check-apps" || name == "internal010") {
    const char* export_name = name == "check-apps" ? "CheckApplicationsActive" : "Internal010";
    const auto call = library.Find<NoArgumentFunction>(export_name);
    if (call == nullptr) return MissingExport(export_name);
    const int result = call();
    std::printf("%s returned %d\n", export_name, result);
    // Internal010 succeeds with 0: it has nothing to fail at.
    return name == "internal010" || result == 1 ? kExitSuccess : kExitFailed;
  }
  if (name == "install-fonts") {
    const auto call = library.Find<FontFunction>("Internal007");
    if (call == nullptr) return MissingExport("Internal007");
    return Report("Internal007",
                  call(operands[0].c_str(), parsed.Has("--substitutes-only") ? 1 : 0));
  }
  if (name == "program-folder") {
    const auto call = library.Find<BufferFunction>("Internal015");
    if (call == nullptr) return MissingExport("Internal015");
    char folder[MAX_PATH] = {};
    const int result = call(folder);
    std::printf("%s\n", folder);
    return result == 1 ? kExitSuccess : kExitFailed;
  }
  if (name == "record-path") {
    const auto call = library.Find<TwoTextFunction>("Internal012");
    if (call == nullptr) return MissingExport("Internal012");
    return Report("Internal012", call(operands[0].c_str(), operands[1].c_str()));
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
  const std::optional<ParsedArguments> parsed =
      ardentix::cli::ParseArguments(*invocation.command, kBuild, invocation.args);
  if (!parsed) return kExitUsage;
  const Library library;
  if (!library.loaded()) {
    std::fprintf(stderr, "ardentix: cannot load Ardentix.dll from this program's folder\n");
    return kExitMachine;
  }
  return Run(std::string(invocation.command->name), *parsed, library);
}
