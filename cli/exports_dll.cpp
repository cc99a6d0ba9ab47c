// The exports of the Ardentix.dll next to ardentix.exe, over the real system.
#include "cli/exports.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace ardentix::cli {

namespace {

// The library next to this program, never one found elsewhere on the search path; loaded once and
// kept until the program ends. Null after an error message.
HMODULE LoadLibraryBesideProgram() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  char* const slash = length == 0 || length >= MAX_PATH ? nullptr : std::strrchr(path, '\\');
  HMODULE module = nullptr;
  if (slash != nullptr && static_cast<std::size_t>(slash - path) + 13 < MAX_PATH) {
    std::strcpy(slash + 1, "Ardentix.dll");
    module = LoadLibraryA(path);
  }
  if (module == nullptr) {
    std::fprintf(stderr, "ardentix: cannot load Ardentix.dll from this program's folder\n");
  }
  return module;
}

template <typename Function>
bool Find(HMODULE module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (*function == nullptr) std::fprintf(stderr, "ardentix: Ardentix.dll has no export %s\n", name);
  return *function != nullptr;
}

}  // namespace

const Exports* LibraryExports() {
  static Exports exports;
  static bool loaded = false;
  if (loaded) return &exports;
  const HMODULE module = LoadLibraryBesideProgram();
  if (module == nullptr) return nullptr;
  loaded = Find(module, "DoReg", &exports.DoReg) && Find(module, "UndoReg", &exports.UndoReg) &&
           Find(module, "RegisterFolvan", &exports.RegisterFolvan) &&
           Find(module, "UnregisterFolvan", &exports.UnregisterFolvan) &&
           Find(module, "GetFolder", &exports.GetFolder) &&
           Find(module, "Internal007", &exports.Internal007) &&
           Find(module, "Internal010", &exports.Internal010) &&
           Find(module, "Internal012", &exports.Internal012) &&
           Find(module, "CheckApplicationsActive", &exports.CheckApplicationsActive) &&
           Find(module, "InstallOfficeSupport", &exports.InstallOfficeSupport) &&
           Find(module, "Internal015", &exports.Internal015);
  return loaded ? &exports : nullptr;
}

}  // namespace ardentix::cli
