// Bench host: loads Ardentix.dll from its own folder and times DoReg and UndoReg on generated
// scripts against the system's registry editor importing .reg files with the same keys and
// values. Prints one "name: value" line per figure: milliseconds, the best of several runs (the
// least disturbed by other work on the machine).
//
// The editor runs as a process of its own, so its time is measured around CreateProcess and the
// wait for its end; the run of an empty .reg file gives its start-up, for the reader to subtract.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/script_gen.h"
#include "module/exports.h"

namespace {

using DoRegFunction = int(ARDENTIX_STDCALL*)(const char*, const ArdentixScriptContext*, int);

constexpr char kWorkFolder[] = "C:\\ArdentixBench\\";
constexpr char kKeyPrefix[] = "AB";  // short, so that 1,000 section names fit the 32 KB list
constexpr int kValuesPerKey = 10;

struct Engine {
  DoRegFunction do_reg = nullptr;
  DoRegFunction undo_reg = nullptr;
};

DoRegFunction Export(HMODULE library, const char* name) {
  // GetProcAddress gives a generic function pointer; the export's real type is known.
  return reinterpret_cast<DoRegFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, name)));
}

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Best(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

void ClearBenchKey() { RegDeleteTreeA(HKEY_CURRENT_USER, kKeyPrefix); }

// Every key and value below `key`, in a fixed order, to compare the two ways of writing.
void Dump(HKEY key, const std::string& path, std::string* out) {
  std::vector<std::string> lines;
  char name[16384];
  BYTE data[4096];
  for (DWORD index = 0;; ++index) {
    DWORD name_size = sizeof name;
    DWORD data_size = sizeof data;
    DWORD type = 0;
    if (RegEnumValueA(key, index, name, &name_size, nullptr, &type, data, &data_size) !=
        ERROR_SUCCESS) {
      break;
    }
    lines.push_back(path + " " + name + " " + std::to_string(type) + " " +
                    std::string(reinterpret_cast<const char*>(data), data_size) + "\n");
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) *out += line;
  std::vector<std::string> subkeys;
  for (DWORD index = 0;; ++index) {
    DWORD name_size = sizeof name;
    if (RegEnumKeyExA(key, index, name, &name_size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subkeys.push_back(name);
  }
  std::sort(subkeys.begin(), subkeys.end());
  for (const std::string& subkey : subkeys) {
    HKEY child = nullptr;
    if (RegOpenKeyExA(key, subkey.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    Dump(child, path + "\\" + subkey, out);
    RegCloseKey(child);
  }
}

std::string DumpBenchKey() {
  std::string out;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKeyPrefix, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  Dump(key, kKeyPrefix, &out);
  RegCloseKey(key);
  return out;
}

// Runs the registry editor on a .reg file quietly; milliseconds from start to end, or -1.
double RunEditor(const std::string& reg_file) {
  std::string command = "regedit.exe /s \"" + reg_file + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const double start = NowMs();
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  const double elapsed = NowMs() - start;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return elapsed;
}

void Print(const std::string& name, double value) {
  std::printf("%s: %.3f\n", name.c_str(), value);
  std::fflush(stdout);
}

bool Compare(const char* what, int values, const std::string& ours, const std::string& editor) {
  if (ours == editor) return true;
  std::printf("mismatch: %s of %d values differs between DoReg/UndoReg and the editor\n", what,
              values);
  return false;
}

// Times one script size; returns false when a run failed or the results differ.
bool Measure(const Engine& engine, int values, int runs) {
  char windows_dir[MAX_PATH];
  GetWindowsDirectoryA(windows_dir, MAX_PATH);
  const bench::GeneratedScript generated = bench::GenerateScript(
      {values, values / kValuesPerKey}, {kWorkFolder, std::string(windows_dir) + "\\"},
      kKeyPrefix);
  const std::string stem = std::string(kWorkFolder) + "v" + std::to_string(values);
  const std::string script = stem + ".srg";
  const std::string import_file = stem + "-import.reg";
  const std::string delete_file = stem + "-delete.reg";
  if (!WriteWholeFile(script, generated.script) ||
      !WriteWholeFile(import_file, generated.reg_import) ||
      !WriteWholeFile(delete_file, generated.reg_delete)) {
    std::printf("cannot write the files of %d values\n", values);
    return false;
  }
  const ArdentixScriptContext context{kWorkFolder, nullptr};

  std::vector<double> doreg, undoreg, import, remove;
  std::string ours_applied, ours_undone, editor_applied, editor_undone;
  bool ok = true;
  for (int run = 0; run < runs && ok; ++run) {
    ClearBenchKey();
    double start = NowMs();
    ok = engine.do_reg(script.c_str(), &context, 1) == 1;
    doreg.push_back(NowMs() - start);
    ours_applied = DumpBenchKey();
    start = NowMs();
    ok = ok && engine.undo_reg(script.c_str(), &context, 1) == 1;
    undoreg.push_back(NowMs() - start);
    ours_undone = DumpBenchKey();

    ClearBenchKey();
    const double imported = RunEditor(import_file);
    import.push_back(imported);
    editor_applied = DumpBenchKey();
    const double removed = RunEditor(delete_file);
    remove.push_back(removed);
    editor_undone = DumpBenchKey();
    ok = ok && imported >= 0 && removed >= 0;
  }
  ClearBenchKey();
  if (!ok) {
    std::printf("a run of %d values failed\n", values);
    return false;
  }
  ok = Compare("the import", values, ours_applied, editor_applied) &&
       Compare("the removal", values, ours_undone, editor_undone);
  const std::string n = std::to_string(values);
  Print("wine_doreg_" + n + "_ms", Best(doreg));
  Print("wine_regedit_import_" + n + "_ms", Best(import));
  Print("wine_undoreg_" + n + "_ms", Best(undoreg));
  Print("wine_regedit_delete_" + n + "_ms", Best(remove));
  return ok;
}

}  // namespace

int main() {
  char module[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
  std::string dll(module, length);
  dll = dll.substr(0, dll.rfind('\\') + 1) + "Ardentix.dll";
  HMODULE library = LoadLibraryA(dll.c_str());
  if (library == nullptr) {
    std::printf("cannot load %s (error %lu)\n", dll.c_str(), GetLastError());
    return 2;
  }
  Engine engine;
  engine.do_reg = Export(library, "DoReg");
  engine.undo_reg = Export(library, "UndoReg");
  if (engine.do_reg == nullptr || engine.undo_reg == nullptr) {
    std::printf("DoReg or UndoReg is not exported by %s\n", dll.c_str());
    return 2;
  }
  CreateDirectoryA(kWorkFolder, nullptr);
  const std::string empty_file = std::string(kWorkFolder) + "empty.reg";
  if (!WriteWholeFile(empty_file, "REGEDIT4\r\n")) {
    std::printf("cannot write %s\n", empty_file.c_str());
    return 2;
  }

  std::vector<double> starts;
  for (int run = 0; run < 7; ++run) {
    const double start = RunEditor(empty_file);
    if (start < 0) {
      std::printf("cannot start regedit.exe\n");
      return 2;
    }
    starts.push_back(start);
  }
  Print("wine_regedit_empty_ms", Best(starts));

  bool ok = Measure(engine, 1000, 7);
  ok = Measure(engine, 10000, 5) && ok;
  FreeLibrary(library);
  return ok ? 0 : 1;
}
