// The model machine's REGEDIT4 loader on fuzzed text: a file that parses formats into a text that
// parses back to the same keys (and formats to the same text again); a file that does not parse
// names a line of the file and leaves no keys. The same bytes also build keys directly, whose
// formatted text must parse back to them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "winrules/regfile.h"

namespace {

namespace regfile = winrules::regfile;

constexpr const char* kRootNames[] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};
constexpr std::uint32_t kTypes[] = {0, 1, 2, 3, 4, 7, 11};
constexpr int kMaxKeys = 8;
constexpr int kMaxComponents = 4;
constexpr int kMaxValues = 6;
constexpr std::size_t kMaxNameLength = 24;
constexpr std::size_t kMaxDataLength = 300;

int LineCount(std::string_view text) {
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

void CheckParsedFile(std::string_view text) {
  std::vector<regfile::Key> keys{regfile::Key{"stale", false, {}}};
  regfile::ParseError error;
  if (!regfile::Parse(text, &keys, &error)) {
    FUZZ_CHECK(keys.empty(), "a failed parse left keys behind");
    FUZZ_CHECK(error.line >= 1 && error.line <= LineCount(text), "a parse error names no line");
    FUZZ_CHECK(!error.message.empty(), "a parse error without a message");
    return;
  }
  const std::string formatted = regfile::Format(keys);
  std::vector<regfile::Key> again;
  FUZZ_CHECK(regfile::Parse(formatted, &again, nullptr), "a formatted file does not parse");
  FUZZ_CHECK(again == keys, "format and parse changed the keys");
  FUZZ_CHECK(regfile::Format(again) == formatted, "formatting is not stable");
}

// Any bytes but the path separator, at least one.
std::string KeyName(FuzzedDataProvider& input) {
  std::string name = input.ConsumeRandomLengthString(kMaxNameLength);
  for (char& c : name) {
    if (c == '\\') c = '_';
  }
  return name.empty() ? "k" : name;
}

std::vector<regfile::Key> BuildKeys(FuzzedDataProvider& input) {
  std::vector<regfile::Key> keys(input.ConsumeIntegralInRange<int>(0, kMaxKeys));
  for (regfile::Key& key : keys) {
    key.path = input.PickValueInArray(kRootNames);
    const int components = input.ConsumeIntegralInRange<int>(0, kMaxComponents);
    for (int i = 0; i < components; ++i) key.path += "\\" + KeyName(input);
    key.is_delete = input.ConsumeBool();
    if (key.is_delete) continue;
    key.values.resize(input.ConsumeIntegralInRange<int>(0, kMaxValues));
    for (regfile::Value& value : key.values) {
      value.name = input.ConsumeRandomLengthString(kMaxNameLength);
      value.is_delete = input.ConsumeIntegralInRange<int>(0, 7) == 0;
      if (value.is_delete) continue;
      value.type = input.ConsumeBool() ? input.PickValueInArray(kTypes)
                                       : input.ConsumeIntegral<std::uint32_t>();
      value.data = input.ConsumeRandomLengthString(kMaxDataLength);
    }
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckParsedFile(text);

  FuzzedDataProvider input(data, size);
  const std::vector<regfile::Key> keys = BuildKeys(input);
  std::vector<regfile::Key> parsed;
  regfile::ParseError error;
  FUZZ_CHECK(regfile::Parse(regfile::Format(keys), &parsed, &error),
             "formatted keys do not parse: line " + std::to_string(error.line) + ": " +
                 error.message);
  FUZZ_CHECK(parsed == keys, "formatted keys parse back to other keys");
  return 0;
}
