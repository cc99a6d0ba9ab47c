// ardentix.exe: the command on Windows. It loads Ardentix.dll from its own folder and calls the
// exports against the real system; the tools that need the emulated machine are not here.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "module/exports.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kExportFailed = 1;
constexpr int kUsageError = 2;

constexpr char kUsage[] = R"(usage: ardentix COMMAND [ARGS]

Calls the exports of Ardentix.dll (in this program's folder) on this Windows system.

commands:
  get-folder CODE                       print the folder of a one-character folder code
  doreg SCRIPT [--path0 P] [--path4 P]  apply a registry script; $0 and $4 stand for P
  undoreg SCRIPT [--path0 P] [--path4 P]
                                        carry out the script's UNINSTALL section
  register FOLDER                       apply FOLDER\FOLVAN.SRG with $0 standing for FOLDER\
  unregister FOLDER                     carry out the UNINSTALL section of FOLDER\FOLVAN.SRG
  install-office-support [SRC]          install the Word and Excel integration from SRC (or
                                        from this program's folder)
  check-apps                            ask, while a listed program runs, to close it
  install-fonts LIST [--substitutes-only]
                                        register the fonts of a font list file
  program-folder                        print the folder of the installed translation program
  record-path FOLDER PATH               record PATH in FOLDER\Folvan32.uni
  internal010                           call Internal010 (it does nothing)
  help                                  print this text

plan, verify, lint, machine, reg, show, mkdir and windows need the emulated machine of the
Linux build; they are not available here.

exit status: 0 the export succeeded, 1 it returned failure, 2 usage error or no library
)";

using DoRegFunction = int(ARDENTIX_STDCALL*)(const char*, const ArdentixScriptContext*, int);
using OneTextFunction = int(ARDENTIX_STDCALL*)(const char*);
using TwoTextFunction = int(ARDENTIX_STDCALL*)(const char*, const char*);
using GetFolderFunction = int(ARDENTIX_STDCALL*)(int, char*);
using BufferFunction = int(ARDENTIX_STDCALL*)(char*);
using FontFunction = int(ARDENTIX_STDCALL*)(const char*, int);
using NoArgumentFunction = int(ARDENTIX_CDECL*)(void);

int UsageError(const char* message) {
  std::fprintf(stderr, "ardentix: %s\n\n%s", message, kUsage);
  return kUsageError;
}

int Report(const char* name, int result) {
  std::printf("%s returned %d\n", name, result);
  return result == 1 ? kSuccess : kExportFailed;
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

// Splits "--path0 P" and "--path4 P" off the operands.
bool ReadContext(const std::vector<std::string>& args, std::vector<std::string>* operands,
                 std::string* path0, std::string* path4) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--path0" || args[i] == "--path4") {
      if (i + 1 >= args.size()) return false;
      (args[i] == "--path0" ? *path0 : *path4) = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      return false;
    } else {
      operands->push_back(args[i]);
    }
  }
  return true;
}

int Run(const std::string& name, const std::vector<std::string>& args, const Library& library) {
  if (name == "get-folder") {
    if (args.size() != 1 || args[0].size() != 1) return UsageError("get-folder takes one code");
    const auto get_folder = library.Find<GetFolderFunction>("GetFolder");
    char path[MAX_PATH] = {};
    if (get_folder == nullptr) return UsageError("the library has no GetFolder");
    if (get_folder(static_cast<unsigned char>(args[0][0]), path) != 1) {
      std::fprintf(stderr, "ardentix: GetFolder returned 0\n");
      return kExportFailed;
    }
    std::printf("%s\n", path);
    return kSuccess;
  }
  if (name == "doreg" || name == "undoreg") {
    std::vector<std::string> operands;
    std::string path0, path4;
    if (!ReadContext(args, &operands, &path0, &path4) || operands.size() != 1) {
      return UsageError("doreg and undoreg take SCRIPT [--path0 P] [--path4 P]");
    }
    const char* export_name = name == "doreg" ? "DoReg" : "UndoReg";
    const auto call = library.Find<DoRegFunction>(export_name);
    if (call == nullptr) return UsageError("the library lacks an export");
    const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
    return Report(export_name, call(operands[0].c_str(), &context, 0));
  }
  if (name == "register" || name == "unregister") {
    if (args.size() != 1) return UsageError("register and unregister take one folder");
    const char* export_name = name == "register" ? "RegisterFolvan" : "UnregisterFolvan";
    const auto call = library.Find<OneTextFunction>(export_name);
    if (call == nullptr) return UsageError("the library lacks an export");
    return Report(export_name, call(args[0].c_str()));
  }
  if (name == "install-office-support") {
    if (args.size() > 1) return UsageError("install-office-support takes at most one folder");
    const auto call = library.Find<OneTextFunction>("InstallOfficeSupport");
    if (call == nullptr) return UsageError("the library lacks an export");
    return Report("InstallOfficeSupport", call(args.empty() ? nullptr : args[0].c_str()));
  }
  if (name == "check-apps" || name == "internal010") {
    if (!args.empty()) return UsageError("this command takes no operand");
    const char* export_name = name == "check-apps" ? "CheckApplicationsActive" : "Internal010";
    const auto call = library.Find<NoArgumentFunction>(export_name);
    if (call == nullptr) return UsageError("the library lacks an export");
    const int result = call();
    std::printf("%s returned %d\n", export_name, result);
    // Internal010 succeeds with 0: it has nothing to fail at.
    return name == "internal010" || result == 1 ? kSuccess : kExportFailed;
  }
  if (name == "install-fonts") {
    const bool substitutes_only = args.size() == 2 && args[1] == "--substitutes-only";
    if (args.empty() || (args.size() == 2 && !substitutes_only) || args.size() > 2) {
      return UsageError("install-fonts takes LIST [--substitutes-only]");
    }
    const auto call = library.Find<FontFunction>("Internal007");
    if (call == nullptr) return UsageError("the library lacks an export");
    return Report("Internal007", call(args[0].c_str(), substitutes_only ? 1 : 0));
  }
  if (name == "program-folder") {
    if (!args.empty()) return UsageError("program-folder takes no operand");
    const auto call = library.Find<BufferFunction>("Internal015");
    if (call == nullptr) return UsageError("the library lacks an export");
    char folder[MAX_PATH] = {};
    const int result = call(folder);
    std::printf("%s\n", folder);
    return result == 1 ? kSuccess : kExportFailed;
  }
  if (name == "record-path") {
    if (args.size() != 2) return UsageError("record-path takes FOLDER PATH");
    const auto call = library.Find<TwoTextFunction>("Internal012");
    if (call == nullptr) return UsageError("the library lacks an export");
    return Report("Internal012", call(args[0].c_str(), args[1].c_str()));
  }
  static const char* const kMachineOnly[] = {"plan", "verify", "lint", "machine", "reg",
                                             "show", "mkdir", "windows"};
  for (const char* machine_only : kMachineOnly) {
    if (name == machine_only) {
      std::fprintf(stderr,
                   "ardentix: %s needs the emulated machine of the Linux build; it is not "
                   "available on Windows\n",
                   machine_only);
      return kUsageError;
    }
  }
  return UsageError(("unknown command '" + name + "'").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError("no command given");
  const std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") {
    std::fputs(kUsage, stdout);
    return kSuccess;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  const Library library;
  if (!library.loaded()) {
    std::fprintf(stderr, "ardentix: cannot load Ardentix.dll from this program's folder\n");
    return kUsageError;
  }
  return Run(name, args, library);
}
