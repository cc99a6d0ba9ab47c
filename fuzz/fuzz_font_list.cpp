// The font installer on a fuzzed font list, on a model machine whose Fonts folder holds two
// TrueType font files. After each call: the result is 0 or 1, no registry handle is open, the
// font files are still there unchanged, and nothing was written outside the Fonts folder but
// WIN.INI. Heap blocks left behind are reported by libFuzzer's leak check.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "module/exports.h"

namespace {

constexpr char kFontListPath[] = "C:\\FUZZ\\FONTS.INF";
constexpr char kFontsFolder[] = "C:\\WINDOWS\\FONTS";
constexpr char kWinIni[] = "C:\\WINDOWS\\WIN.INI";
constexpr int kMaxRepeats = 64;  // enough to pass the 32,768-byte key list with a small input
constexpr int kMaxFaultCall = 8;

struct FontFile {
  const char* path;
  std::string bytes;
};

const std::vector<FontFile>& FontFiles() {
  static const std::vector<FontFile>* const files = new std::vector<FontFile>{
      {"C:\\WINDOWS\\FONTS\\ARDENT.TTF", emu::TrueTypeFontBytes()},
      {"C:\\WINDOWS\\FONTS\\SERIF.FON", emu::TrueTypeFontBytes() + "serif"},
  };
  return *files;
}

constexpr const char* kFaultOperations[] = {
    "GetPrivateProfileString", "GetWindowsDirectory", "AddFontResource", "RemoveFontResource",
    "CreateScalableFontResource", "DeleteFile", "WriteProfileString", "SendMessageTimeout",
};

std::string Upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

bool IsInFontsFolder(const std::string& path) {
  const std::string folder = Upper(kFontsFolder) + "\\";
  return Upper(path).rfind(folder, 0) == 0 &&
         path.find('\\', folder.size()) == std::string::npos;
}

// The font files, written once; the checks see that they stay.
void PutFontFiles() {
  static const bool written = [] {
    for (const FontFile& file : FontFiles()) {
      if (!emu::WriteFile(file.path, file.bytes)) fuzz::Broken("cannot write the font files");
    }
    return true;
  }();
  (void)written;
}

// After an input: only the font files in the Fonts folder, no WIN.INI, and a machine booted
// afresh, which drops the loaded fonts and the messages sent.
struct FontsTidy {
  ~FontsTidy() {
    std::error_code error;
    if (const std::optional<std::string> fonts = emu::HostPath(kFontsFolder)) {
      for (const auto& entry : std::filesystem::directory_iterator(*fonts, error)) {
        const std::string name = "C:\\WINDOWS\\FONTS\\" + entry.path().filename().string();
        bool keep = false;
        for (const FontFile& file : FontFiles()) keep = keep || name == file.path;
        if (!keep) std::filesystem::remove_all(entry.path(), error);
      }
    }
    // Rewriting drops the machine's parsed copy of the file before it goes.
    emu::WriteFile(kWinIni, "");
    if (const std::optional<std::string> win_ini = emu::HostPath(kWinIni)) {
      std::filesystem::remove(*win_ini, error);
    }
    fuzz::Reboot();
  }
};

void CheckFiles(const std::map<std::string, std::optional<std::string>>& before) {
  const std::map<std::string, std::optional<std::string>> after = emu::FileSnapshot();
  for (const FontFile& file : FontFiles()) {
    const std::optional<std::string> bytes = emu::ReadFile(file.path);
    FUZZ_CHECK(bytes && *bytes == file.bytes, std::string("a font file changed: ") + file.path);
  }
  for (const auto& [path, bytes] : after) {
    const auto old = before.find(path);
    if (old != before.end() && old->second == bytes) continue;
    FUZZ_CHECK(IsInFontsFolder(path) || Upper(path) == kWinIni,
               "a file changed outside the Fonts folder: " + path);
  }
  for (const auto& [path, bytes] : before) {
    FUZZ_CHECK(after.count(path) == 1 || IsInFontsFolder(path), "a file went: " + path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzz::MachineRun run;
  PutFontFiles();
  const FontsTidy tidy;

  const int repeats = input.ConsumeIntegralInRange<int>(0, 7) == 0
                          ? input.ConsumeIntegralInRange<int>(2, kMaxRepeats)
                          : 1;
  const int substitutes_only = input.ConsumeIntegralInRange<int>(0, 3) == 0 ? input.ConsumeIntegral<int>() : 0;
  const bool fault = input.ConsumeIntegralInRange<int>(0, 3) == 0;
  const char* fault_operation = input.PickValueInArray(kFaultOperations);
  const int fault_call = input.ConsumeIntegralInRange<int>(1, kMaxFaultCall);

  std::string list;
  const std::string body = input.ConsumeRemainingBytesAsString();
  for (int i = 0; i < repeats; ++i) list += body;
  run.PutFile(kFontListPath, list);

  const std::map<std::string, std::optional<std::string>> before = emu::FileSnapshot();
  if (fault) emu::FailCall(fault_operation, fault_call, platform::ERROR_ACCESS_DENIED);
  const int result = Internal007(kFontListPath, substitutes_only);
  emu::ClearFaults();
  FUZZ_CHECK(result == 0 || result == 1, "Internal007: result neither 0 nor 1");
  FUZZ_CHECK(emu::OpenKeyHandles() == 0, "Internal007: a registry key was left open");
  CheckFiles(before);
  return 0;
}
