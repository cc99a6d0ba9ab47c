// InstallOfficeSupport and Internal007 over the model machine, on typical inputs: Word and Excel
// installed for the user with one other add-in registered; a font list of four plain fonts, four
// TrueType fonts and six substitutes. Each reports the time of one call.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_machine.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "platform/platform.h"

namespace {

constexpr char kSourceFolder[] = "C:\\KARVO";
constexpr char kStartupFolder[] = "C:\\MSOFFICE\\WINWORD\\STARTUP";
constexpr char kFontList[] = "C:\\KARVO\\FONTS.INI";
constexpr std::size_t kSupportFileBytes = 32 * 1024;

void SetString(const char* key_path, const char* name, const std::string& text) {
  platform::HKEY key = nullptr;
  platform::RegCreateKey(platform::HKEY_CURRENT_USER, key_path, &key);
  platform::RegSetValueEx(key, name, 0, platform::REG_SZ,
                          reinterpret_cast<const platform::BYTE*>(text.c_str()),
                          static_cast<platform::DWORD>(text.size() + 1));
  platform::RegCloseKey(key);
}

void BM_InstallOfficeSupport(benchmark::State& state) {
  emu::RestoreRegistry(bench::BootedRegistry());
  for (const char* name : {"FVN_OF7.DOT", "FVN_OF7.XLA", "FVN_OF7.DLL"}) {
    bench::PutFile(std::string(kSourceFolder) + "\\" + name, std::string(kSupportFileBytes, 'x'));
  }
  emu::CreateFolders(kStartupFolder);
  SetString("Software\\Microsoft\\Word\\7.0\\Options", "Startup-Path", kStartupFolder);
  SetString("Software\\Microsoft\\Excel\\7.0\\Microsoft Excel", "OPEN",
            "\"C:\\MSOFFICE\\EXCEL\\LIBRARY\\ANALYSIS\\ANALYS32.XLL\"");
  // The first call installs; each timed call then finds the integration, removes it and
  // installs it again, as a repeated setup does.
  if (InstallOfficeSupport(kSourceFolder) != 1) state.SkipWithError("InstallOfficeSupport returned 0");
  for (auto _ : state) {
    if (InstallOfficeSupport(kSourceFolder) != 1) {
      state.SkipWithError("InstallOfficeSupport returned 0");
    }
  }
}

void BM_Internal007(benchmark::State& state) {
  emu::RestoreRegistry(bench::BootedRegistry());
  std::string list = "[Fonts]\r\n";
  for (int i = 1; i <= 4; ++i) {
    const std::string file = "KARVO" + std::to_string(i) + ".TTF";
    bench::PutFile("C:\\WINDOWS\\FONTS\\" + file, emu::TrueTypeFontBytes());
    list += file + "=Karvo Sans " + std::to_string(i) + " (TrueType)\r\n";
  }
  list += "[TrueTypes]\r\n";
  for (int i = 1; i <= 4; ++i) {
    const std::string file = "KARVOT" + std::to_string(i) + ".TTF";
    bench::PutFile("C:\\WINDOWS\\FONTS\\" + file, emu::TrueTypeFontBytes());
    list += "C:\\KARVO\\" + file + "=Karvo Serif " + std::to_string(i) + " (TrueType)\r\n";
  }
  list += "[FontSubstitutes]\r\n";
  for (const char* face : {"Karvo Sans", "Karvo Serif", "Karvo Mono"}) {
    list += std::string(face) + " Cyr,204=" + face + ",204\r\n";
    list += std::string(face) + " CE,238=" + face + ",238\r\n";
  }
  bench::PutFile(kFontList, list);
  for (auto _ : state) {
    if (Internal007(kFontList, 0) != 1) state.SkipWithError("Internal007 returned 0");
  }
}

BENCHMARK(BM_InstallOfficeSupport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Internal007)->Unit(benchmark::kMicrosecond);

}  // namespace
