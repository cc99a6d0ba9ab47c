// Whole runs of the registry script exports on the model machine with a fuzzed script: DoReg then
// UndoReg (or RegisterFolvan then UnregisterFolvan on the script's folder), with random contexts,
// flags and an injected platform fault now and then. After every call: the result is 0 or 1 and
// no registry handle is open; at the end the registry still saves and loads unchanged. Heap blocks
// left behind are reported by the leak check that libFuzzer runs.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "module/exports.h"

namespace {

constexpr char kScriptPath[] = "C:\\FUZZ\\FOLVAN.SRG";
constexpr char kScriptFolder[] = "C:\\FUZZ\\";
constexpr std::size_t kMaxContextLength = 300;
constexpr int kMaxRepeats = 64;  // enough to pass the 32,768-byte lists with a small input
constexpr int kMaxFaults = 3;
constexpr int kMaxFaultCall = 40;

// Paths a script may be given besides the file written: missing, a folder, a device, a bare name.
constexpr const char* kOtherScriptPaths[] = {
    "C:\\FUZZ\\MISSING.SRG", "C:\\FUZZ", "CON", "FOLVAN.SRG", "\\\\server\\share\\x.srg", "D:\\x.srg",
};

// Not RegCloseKey: a close that fails leaves its handle open whatever the caller does.
constexpr const char* kFaultOperations[] = {
    "HeapAlloc",        "GetPrivateProfileString",    "RegCreateKey", "RegSetValueEx",
    "RegSetValue",      "RegOpenKey",                 "RegEnumKey",   "RegDeleteKey",
    "RegDeleteValue",   "RegFlushKey",                "RegQueryValueEx",
    "GetShortPathName", "SHGetSpecialFolderLocation", "GetTempPath",
};

std::optional<std::string> ContextString(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return std::nullopt;
    case 1: return std::string(kScriptFolder);
    default: {
      std::string text = input.ConsumeRandomLengthString(kMaxContextLength);
      text.resize(std::strlen(text.c_str()));
      return text;
    }
  }
}

void CheckCall(const char* call, int result) {
  FUZZ_CHECK(result == 0 || result == 1, std::string(call) + ": result neither 0 nor 1");
  FUZZ_CHECK(emu::OpenKeyHandles() == 0, std::string(call) + ": a registry key was left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzz::MachineRun run;

  const int repeats =
      input.ConsumeIntegralInRange<int>(0, 7) == 0 ? input.ConsumeIntegralInRange<int>(2, kMaxRepeats) : 1;
  const bool through_folvan = input.ConsumeIntegralInRange<int>(0, 3) == 0;
  const char* script_path = input.ConsumeIntegralInRange<int>(0, 15) == 0
                                ? input.PickValueInArray(kOtherScriptPaths)
                                : kScriptPath;
  const int flag = input.ConsumeIntegral<int>();
  const std::optional<std::string> path0 = ContextString(input);
  const std::optional<std::string> path4 = ContextString(input);
  const ArdentixScriptContext context{path0 ? path0->c_str() : nullptr,
                                      path4 ? path4->c_str() : nullptr};
  const bool with_context = input.ConsumeIntegralInRange<int>(0, 15) != 0;
  struct Fault {
    const char* operation;
    int nth;
    bool persistent;
  };
  // Most runs have no fault; an empty input none at all.
  std::vector<Fault> faults(input.ConsumeIntegralInRange<int>(0, 7) < 5
                                ? 0
                                : input.ConsumeIntegralInRange<int>(1, kMaxFaults));
  for (Fault& fault : faults) {
    // A braced list is evaluated left to right.
    fault = {input.PickValueInArray(kFaultOperations),
             input.ConsumeIntegralInRange<int>(1, kMaxFaultCall), input.ConsumeBool()};
  }

  std::string script;
  const std::string body = input.ConsumeRemainingBytesAsString();
  for (int i = 0; i < repeats; ++i) script += body;
  run.PutFile(kScriptPath, script);

  for (const Fault& fault : faults) {
    emu::FailCall(fault.operation, fault.nth, platform::ERROR_ACCESS_DENIED, fault.persistent);
  }
  if (through_folvan) {
    CheckCall("RegisterFolvan", RegisterFolvan(kScriptFolder));
    CheckCall("UnregisterFolvan", UnregisterFolvan(kScriptFolder));
  } else {
    const ArdentixScriptContext* passed = with_context ? &context : nullptr;
    CheckCall("DoReg", DoReg(script_path, passed, flag));
    CheckCall("UndoReg", UndoReg(script_path, passed, flag));
  }

  // The registry as the scripts left it must survive a save and a load.
  emu::ClearFaults();
  const std::vector<winrules::regfile::Key> keys = emu::RegistrySnapshot();
  const std::string saved = winrules::regfile::Format(keys);
  std::vector<winrules::regfile::Key> loaded;
  winrules::regfile::ParseError error;
  FUZZ_CHECK(winrules::regfile::Parse(saved, &loaded, &error),
             "the registry does not load after a save: line " + std::to_string(error.line) + ": " +
                 error.message);
  FUZZ_CHECK(loaded == keys, "the registry changed through a save and a load");
  return 0;
}
