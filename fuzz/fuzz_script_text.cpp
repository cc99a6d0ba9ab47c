// The registry script engine's text operations on fuzzed texts: ParseRootKey, StripQuotes,
// ExpandMacros and ConvertValueData, with random contexts and folder answers (a machine with long
// folder paths, a fuzzed Program Files value, failing folder queries), and GetFolder itself.
// Outputs live in heap blocks of exactly the engine's sizes, so a write past one is caught. Each
// result is held against a plain model of the operation: an expansion that succeeds is at most 511
// characters, NUL-terminated, and the text the model gives.
#include <fuzzer/FuzzedDataProvider.h>
#include <strings.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "regscript/regscript.h"

namespace {

using regscript::kPathBufferSize;
using regscript::kTextBufferSize;

// Context strings can run longer than a path buffer, so a "$0" or "$4" value past the limit
// reaches the model's failure branch.
constexpr std::size_t kMaxContextLength = 300;
constexpr std::size_t kMaxProgramFilesLength = 300;
constexpr int kMaxFaults = 3;
// A planted fault hits one of the first four calls of its operation; at most three faults are
// planted per run.
constexpr int kMaxFaultCall = 4;

// SetProgramFilesValue rewrites this key's values, so the "B" folder code can read a booted,
// missing or fuzzed Program Files value.
constexpr char kCurrentVersionKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kProgramFilesValue[] = "ProgramFilesDir";

// Operations that PlantFaults may make fail with ERROR_ACCESS_DENIED.
constexpr const char* kFaultOperations[] = {
    "SHGetSpecialFolderLocation", "SHGetPathFromIDList", "GetTempPath",     "GetShortPathName",
    "RegOpenKey",                 "RegQueryValueEx",     "GetWindowsDirectory", "GetSystemDirectory",
};

// Folders of the booted machines that exist, for the short forms of "$*0" and "$*4".
constexpr const char* kExistingFolders[] = {
    "C:\\Program Files\\",
    "C:\\WINDOWS\\Start Menu\\Programs\\StartUp",
    "c:\\windows\\start menu\\",
    "C:\\My Documents",
    "C:\\",
};

std::string Run(char c, std::size_t length) { return std::string(length, c); }

// A machine whose folders sit at the 259-character limit and one past it.
const emu::Config& LongFolders() {
  // Built once on first use and kept for every later run of the process; the lengths in the
  // trailing comments count the "C:\" prefix and each separator.
  static const emu::Config* const config = [] {
    auto* long_config = new emu::Config();
    long_config->windows_dir = "C:\\" + Run('W', 127) + "\\" + Run('X', 128);           // 259
    long_config->system_dir = "C:\\" + Run('S', 127) + "\\" + Run('Y', 127);            // 258
    long_config->temp_dir = "C:\\" + Run('T', 127) + "\\" + Run('Z', 127) + "\\";       // 259
    // Program Files is the one folder given a length past the limit.
    long_config->program_files_dir = "C:\\" + Run('P', 127) + "\\" + Run('Q', 130);     // 261
    long_config->shell_folders[platform::CSIDL_DESKTOP] = "C:\\" + Run('D', 254);       // 257
    long_config->shell_folders[platform::CSIDL_STARTMENU] =
        "C:\\Start Menu\\" + Run('M', 120) + "\\" + Run('N', 123);                       // 258
    long_config->shell_folders[platform::CSIDL_PROGRAMS] =
        "C:\\Long Programs\\" + Run('R', 120) + "\\" + Run('G', 121);                    // 259
    long_config->shell_folders[platform::CSIDL_FONTS] =
        "C:\\Fonts\\" + Run('F', 125) + "\\" + Run('O', 125);                            // 260
    return long_config;
  }();
  return *config;
}

// A fuzzed C string: the bytes up to the first NUL.
std::string FuzzedText(FuzzedDataProvider& input, std::size_t max_length) {
  std::string text = input.ConsumeRandomLengthString(max_length);
  // ConsumeRandomLengthString can return embedded NULs; truncating at the first one makes the
  // string equal to what c_str() shows the engine.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The Program Files value: the booted one, missing, or fuzzed bytes of any type, with or without
// a NUL at the end.
void SetProgramFilesValue(FuzzedDataProvider& input) {
  // 0 keeps the booted registry; 1 drops every value of the CurrentVersion key; 2 stores a REG_SZ
  // value; 3 stores a value of a type from 0 to 7.
  const int choice = input.ConsumeIntegralInRange<int>(0, 3);
  if (choice == 0) return;
  std::vector<winrules::regfile::Key> keys = fuzz::BootedRegistry();
  for (winrules::regfile::Key& key : keys) {
    if (key.path != kCurrentVersionKey) continue;
    key.values.clear();
    if (choice == 1) break;
    winrules::regfile::Value value;
    value.name = kProgramFilesValue;
    // Types other than REG_SZ test how folder lookup treats a value that is not a string.
    value.type = choice == 2 ? platform::REG_SZ : input.ConsumeIntegralInRange<std::uint32_t>(0, 7);
    value.data = input.ConsumeRandomLengthString(kMaxProgramFilesLength);
    key.values.push_back(value);
  }
  emu::RestoreRegistry(keys);
}

// Returns whether any fault was planted, so the caller can skip the model comparison, which cannot
// predict which calls fail.
bool PlantFaults(FuzzedDataProvider& input) {
  // Most runs have no fault; an empty input none at all.
  const int faults = input.ConsumeIntegralInRange<int>(0, 7) < 5
                         ? 0
                         : input.ConsumeIntegralInRange<int>(1, kMaxFaults);
  bool planted = false;
  for (int i = 0; i < faults; ++i) {
    // The arguments are the operation, which of its calls fails, the error code, and a fuzzed
    // flag.
    emu::FailCall(input.PickValueInArray(kFaultOperations),
                  input.ConsumeIntegralInRange<int>(1, kMaxFaultCall), platform::ERROR_ACCESS_DENIED,
                  input.ConsumeBool());
    planted = true;
  }
  return planted;
}

// One of the context's strings: none, an existing folder, or fuzzed bytes.
std::optional<std::string> ContextString(FuzzedDataProvider& input) {
  // Values 2 and 3 both give fuzzed text, so half the contexts are fuzzed.
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return std::nullopt;
    case 1: return std::string(input.PickValueInArray(kExistingFolders));
    default: return FuzzedText(input, kMaxContextLength);
  }
}

// An output block of exactly `size` bytes, filled with a byte no result ends with.
std::unique_ptr<char[]> Block(std::size_t size) {
  auto block = std::make_unique<char[]>(size);
  // 'x' never ends a result, so an output without a NUL written into the block is caught by HasNul
  // instead of reading on into other memory.
  std::memset(block.get(), 'x', size);
  return block;
}

bool HasNul(const char* block, std::size_t size) { return std::memchr(block, '\0', size) != nullptr; }

void CheckParseRootKey(const std::string& text) {
  static const std::pair<const char*, platform::HKEY> kRoots[] = {
      {"HKEY_CLASSES_ROOT", platform::HKEY_CLASSES_ROOT},
      {"HKEY_CURRENT_USER", platform::HKEY_CURRENT_USER},
      {"HKEY_LOCAL_MACHINE", platform::HKEY_LOCAL_MACHINE},
      {"HKEY_USERS", platform::HKEY_USERS},
      {"HKEY_PERFORMANCE_DATA", platform::HKEY_PERFORMANCE_DATA},
      {"HKEY_CURRENT_CONFIG", platform::HKEY_CURRENT_CONFIG},
      {"HKEY_DYN_DATA", platform::HKEY_DYN_DATA},
  };
  platform::HKEY expected = nullptr;
  for (const auto& [name, key] : kRoots) {
    // A case-insensitive prefix match: "hkey_users\x" and "HKEY_USERSzz" both give HKEY_USERS; the
    // first matching name wins.
    if (strncasecmp(text.c_str(), name, std::strlen(name)) == 0) {
      expected = key;
      break;
    }
  }
  // A non-null sentinel, so a ParseRootKey that leaves subkey unwritten fails the checks below.
  const char* subkey = "untouched";
  const platform::HKEY root = regscript::ParseRootKey(text.c_str(), &subkey);
  FUZZ_CHECK(root == expected, "ParseRootKey: wrong root key");
  const std::size_t backslash = text.find('\\');
  // Subkey must be null when there is no root or no backslash, e.g. "HKEY_USERS" alone.
  if (root == nullptr || backslash == std::string::npos) {
    FUZZ_CHECK(subkey == nullptr, "ParseRootKey: a subkey without a backslash or root");
  } else {
    // The subkey is the text after the first backslash of the whole text: "HKCR\a\b" has no root,
    // while "HKEY_USERS\a\b" gives "a\b".
    FUZZ_CHECK(subkey != nullptr && subkey == text.c_str() + backslash + 1,
               "ParseRootKey: subkey not after the first backslash");
  }
}

void CheckStripQuotes(const std::string& text) {
  std::string expected = text;
  // Only one quote is removed from each end: "\"\"x\"\"" becomes "\"x\"", and a lone "\"" becomes
  // "".
  if (!expected.empty() && expected.front() == '"') expected.erase(0, 1);
  if (!expected.empty() && expected.back() == '"') expected.pop_back();
  const std::unique_ptr<char[]> out = Block(kTextBufferSize);
  const bool stripped = regscript::StripQuotes(text.c_str(), out.get());
  // StripQuotes succeeds exactly when the stripped text and its NUL fit in kTextBufferSize bytes.
  FUZZ_CHECK(stripped == (expected.size() < kTextBufferSize), "StripQuotes: wrong limit");
  if (stripped) FUZZ_CHECK(expected == out.get(), "StripQuotes: wrong text");
}

// A macro's value as the rules give it, or nullopt when the expansion must fail.
std::optional<std::string> ModelMacroValue(char macro, bool short_form,
                                           const regscript::ScriptContext* context) {
  std::string value;
  // "$0" and "$4" come from the context; every other character is passed to GetFolder as a folder
  // code.
  if (macro == '0' || macro == '4') {
    if (context == nullptr) return std::nullopt;
    const char* text = macro == '0' ? context->path0 : context->path4;
    if (text == nullptr) return std::nullopt;
    value = text;
  } else {
    char path[kPathBufferSize] = "";
    if (regscript::GetFolder(static_cast<unsigned char>(macro), path) == 0) return std::nullopt;
    // strnlen keeps the model within the buffer even when GetFolder wrote no NUL.
    value.assign(path, strnlen(path, kPathBufferSize));
  }
  // Every macro value ends in one backslash: "C:\My Documents" becomes "C:\My Documents\", while
  // "C:\" stays as it is.
  if (value.empty() || value.back() != '\\') value += '\\';
  // The value with its NUL must fit a path buffer; a 260-character value fails the expansion.
  if (value.size() >= kPathBufferSize) return std::nullopt;
  if (!short_form) return value;
  char short_path[kPathBufferSize] = "";
  const platform::DWORD length =
      platform::GetShortPathName(value.c_str(), short_path, kPathBufferSize);
  // 0 is failure, and a length as large as the buffer is the size a longer short path would need.
  if (length == 0 || length >= kPathBufferSize) return std::nullopt;
  value = short_path;
  // The short path gets its trailing backslash again and the same limit.
  if (value.empty() || value.back() != '\\') value += '\\';
  if (value.size() >= kPathBufferSize) return std::nullopt;
  return value;
}

std::optional<std::string> ModelExpansion(const std::string& text,
                                          const regscript::ScriptContext* context) {
  std::string out;
  bool after_backslash = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '$') {
      // "$*" asks for the short form; "$" or "$*" at the end of the text has no macro character
      // and fails the expansion.
      const bool short_form = i + 1 < text.size() && text[i + 1] == '*';
      if (short_form) ++i;
      if (i + 1 >= text.size()) return std::nullopt;
      const std::optional<std::string> value = ModelMacroValue(text[++i], short_form, context);
      if (!value) return std::nullopt;
      out += *value;
      after_backslash = false;
    } else if (c == '\\') {
      // Backslashes pair up: one or two give one backslash, three or four give two, so "a\\\\b"
      // with four becomes "a\\b".
      if (!after_backslash) out += c;
      after_backslash = !after_backslash;
    } else {
      // A backtick stands for a double quote.
      out += c == '`' ? '"' : c;
      after_backslash = false;
    }
  }
  // The whole expansion with its NUL must fit kTextBufferSize bytes, however short each macro
  // value was.
  if (out.size() >= kTextBufferSize) return std::nullopt;
  return out;
}

void CheckExpandMacros(const std::string& text, const regscript::ScriptContext* context,
                       bool faults_planted) {
  const std::unique_ptr<char[]> out = Block(kTextBufferSize);
  const bool expanded = regscript::ExpandMacros(text.c_str(), context, out.get());
  if (expanded) {
    // The NUL check must come first: strlen on a block with no NUL would read past it.
    FUZZ_CHECK(HasNul(out.get(), kTextBufferSize), "ExpandMacros: no NUL within 512 bytes");
    FUZZ_CHECK(std::strlen(out.get()) <= kTextBufferSize - 1, "ExpandMacros: past 511 characters");
  }
  // With faults planted the engine and the model see different calls fail.
  if (faults_planted) return;
  // Runs after the engine, so both see the same machine state for the model's own GetFolder and
  // GetShortPathName calls.
  const std::optional<std::string> expected = ModelExpansion(text, context);
  FUZZ_CHECK(expanded == expected.has_value(), expanded ? "ExpandMacros: succeeded, should fail"
                                                        : "ExpandMacros: failed, should succeed");
  if (expanded) FUZZ_CHECK(*expected == out.get(), "ExpandMacros: wrong text");
}

// The number the C library's strtoul reads in base 16, 32 bits wide.
std::uint32_t ModelHexNumber(const char* text) {
  // Skips the same leading blanks as isspace in the C locale.
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' ||
         *text == '\r') {
    ++text;
  }
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // strtoull would take a second sign or more blanks; the rules read no digits then.
  if (*text == '+' || *text == '-' || *text == ' ' || (*text >= '\t' && *text <= '\r')) return 0;
  // strtoull only sets errno on overflow, so it is cleared first to tell an old ERANGE from a new
  // one.
  errno = 0;
  const unsigned long long magnitude = std::strtoull(text, nullptr, 16);
  // Overflow saturates before the sign is applied: "-100000000" gives 0xFFFFFFFF, not its
  // negation.
  if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const auto number = static_cast<std::uint32_t>(magnitude);
  // A negative number wraps modulo 2^32: "-1" gives 0xFFFFFFFF.
  return negative ? static_cast<std::uint32_t>(0u - number) : number;
}

void CheckConvertValueData(const std::string& text) {
  const regscript::ValueData data = regscript::ConvertValueData(text.c_str());
  // Any text holding "dword:" anywhere is taken as a four-byte DWORD.
  if (text.find("dword:") != std::string::npos) {
    FUZZ_CHECK(data.type == platform::REG_DWORD && data.size == 4, "ConvertValueData: not a dword");
    // The four bytes are read little-endian: bytes 78 56 34 12 give 0x12345678.
    const std::uint32_t number = static_cast<std::uint32_t>(data.bytes[0]) |
                                 static_cast<std::uint32_t>(data.bytes[1]) << 8 |
                                 static_cast<std::uint32_t>(data.bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(data.bytes[3]) << 24;
    // The model reads the number from just after the first colon in the text.
    FUZZ_CHECK(number == ModelHexNumber(text.c_str() + text.find(':') + 1),
               "ConvertValueData: wrong number");
    return;
  }
  FUZZ_CHECK(data.type == platform::REG_SZ, "ConvertValueData: not a string");
  // Other text is stored as a string cut to kTextBufferSize - 1 characters; "abc" gives size 4
  // with a NUL at bytes[3].
  const std::size_t length = text.size() < kTextBufferSize ? text.size() : kTextBufferSize - 1;
  FUZZ_CHECK(data.size == length + 1 && data.bytes[length] == 0 &&
                 std::memcmp(data.bytes, text.data(), length) == 0,
             "ConvertValueData: wrong string data");
}

void CheckGetFolder(int code) {
  const std::unique_ptr<char[]> path = Block(kPathBufferSize);
  // Any int is a valid code to try; the header says only its low byte names a folder.
  const int found = regscript::GetFolder(code, path.get());
  FUZZ_CHECK(found == 0 || found == 1, "GetFolder: result neither 0 nor 1");
  // A success must leave a NUL within the path buffer's 260 bytes.
  if (found == 1) FUZZ_CHECK(HasNul(path.get(), kPathBufferSize), "GetFolder: no NUL in 260 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // One run in four uses the long-folder machine; the rest use the default machine.
  fuzz::MachineRun run(input.ConsumeIntegralInRange<int>(0, 3) == 0 ? &LongFolders() : nullptr);
  // Short names are disabled in one run in eight, so the "$*" forms then take their failure paths.
  emu::SetShortNamesEnabled(input.ConsumeIntegralInRange<int>(0, 7) != 0);
  SetProgramFilesValue(input);
  const bool faults_planted = PlantFaults(input);

  const std::optional<std::string> path0 = ContextString(input);
  const std::optional<std::string> path4 = ContextString(input);
  // path0 and path4 stay alive until the end of the function, so the context's pointers stay valid
  // for every text.
  const regscript::ScriptContext context{path0 ? path0->c_str() : nullptr,
                                         path4 ? path4->c_str() : nullptr};
  // One run in eight passes a null context, so "$0" and "$4" must fail then.
  const bool with_context = input.ConsumeIntegralInRange<int>(0, 7) != 0;
  CheckGetFolder(input.ConsumeIntegral<int>());

  // The rest is texts, separated by NULs.
  const std::string texts = input.ConsumeRemainingBytesAsString();
  // Using <= yields a final text after the last NUL, so an empty remainder still gives one empty
  // text and "a\0" gives "a" and "".
  for (std::size_t start = 0; start <= texts.size();) {
    std::size_t end = texts.find('\0', start);
    if (end == std::string::npos) end = texts.size();
    const std::string text = texts.substr(start, end - start);
    // Moving start past the NUL; after the last text start exceeds size and the loop ends.
    start = end + 1;
    CheckParseRootKey(text);
    CheckStripQuotes(text);
    // Every text goes through all four operations against the same machine, so state left by one
    // check can affect the next.
    CheckExpandMacros(text, with_context ? &context : nullptr, faults_planted);
    CheckConvertValueData(text);
  }
  return 0;
}
