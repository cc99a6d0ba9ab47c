// The install-log reader of `ardentix log` on fuzzed bytes, and on logs the library writes.
//
// Any bytes: read (ReadInstallLog) and printed (PrintInstallLog, with the same bytes as the
// script and without one) without a crash; each non-empty line is read into exactly one call or
// listed as unreadable, a call line only begins a call and a return line only ends one, the
// status is 1 exactly when a call failed, and the report holds no control byte but line ends.
//
// A log the library writes: the input is also a script, run with the log on by DoReg, UndoReg
// (random contexts and flags, now and then a failing registry call), GetFolder with a fuzzed
// code and Internal010. Read back, the log is four calls and no unreadable line, now and then
// with the later calls' lines interleaved with the first's under another process id: each call
// with its export, its arguments (the code page apart) and its result, failed exactly when its
// result means failure, and its entries those the profile reader gives for the script, in order
// (all of them when the call succeeded), with the texts as they were, but for one cut to fit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/log_reader.h"
#include "common/install_log.h"
#include "fuzz/fuzz_machine.h"
#include "module/exports.h"
#include "regscript/regscript.h"
#include "winrules/profile.h"

namespace {

namespace cli = ardentix::cli;
namespace profile = winrules::profile;

constexpr char kScriptPath[] = "C:\\FUZZ\\LOGGED.SRG";
constexpr char kLogPath[] = "C:\\FUZZ\\SETUP-LOG.TXT";
constexpr const char* kContexts[] = {
    "C:\\Program Files\\Example\\", "C:\\Data", "", "\"C:\\Quoted\\\"", "C:\\x\\\x01\x7f\xe9\"",
};
constexpr const char* kFaultOperations[] = {
    "RegCreateKey", "RegSetValueEx", "RegSetValue", "RegOpenKey", "RegDeleteKey", "RegDeleteValue",
};
constexpr int kMaxFaultCall = 20;

// The lines getline gives, less a CR at the end, that are not empty.
int NonEmptyLines(std::string_view bytes) {
  int count = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) ++count;
    start = end + 1;
  }
  return count;
}

void CheckAnyBytes(const std::string& bytes) {
  const cli::InstallLog log = cli::ReadInstallLog(bytes);
  std::set<int> numbers(log.unreadable.begin(), log.unreadable.end());
  std::size_t lines = log.unreadable.size();
  bool any_failed = false;
  for (const cli::LogRun& run : log.runs) {
    FUZZ_CHECK(!run.lines.empty(), "a call without lines");
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
      const cli::LogLine& line = run.lines[i];
      numbers.insert(line.number);
      FUZZ_CHECK(line.event != "call" || i == 0, "a call line inside a call");
      FUZZ_CHECK(line.event != "return" || i + 1 == run.lines.size(),
                 "a return line inside a call");
    }
    FUZZ_CHECK(run.result.has_value() == (run.lines.back().event == "return"),
               "a result without a return line, or a return line without one");
    lines += run.lines.size();
    any_failed = any_failed || run.failed;
  }
  FUZZ_CHECK(numbers.size() == lines, "a line read twice");
  FUZZ_CHECK(static_cast<int>(lines) == NonEmptyLines(bytes), "a line neither read nor unreadable");

  const profile::Document script = profile::Parse(bytes);
  for (const profile::Document* given : {&script, static_cast<const profile::Document*>(nullptr)}) {
    std::ostringstream out;
    const int status = cli::PrintInstallLog("fuzz.log", log, given, out);
    FUZZ_CHECK(status == (any_failed ? 1 : 0), "the status is not whether a call failed");
    // What the log holds reaches the terminal as text: no control byte but the line ends.
    for (const char c : out.str()) {
      const auto byte = static_cast<unsigned char>(c);
      FUZZ_CHECK(c == '\n' || (byte >= 0x20 && byte != 0x7F),
                 "the report prints the control byte " + std::to_string(byte));
    }
  }
}

// A text field as read: the text written, or one cut to fit followed by "...".
bool SameText(const std::string& read, const std::string& written) {
  if (read == written) return true;
  return read.ends_with("...") && read.size() - 3 < written.size() &&
         written.starts_with(std::string_view(read).substr(0, read.size() - 3));
}

std::string Field(const cli::LogLine& line, const std::string& name) {
  const auto found = line.fields.find(name);
  FUZZ_CHECK(found != line.fields.end(), line.event + " line without its field " + name);
  return found->second;
}

// The entries a call reads, as the profile reader gives them: section, name and text (none for
// an UNINSTALL entry, whose text is read later).
struct Entry {
  std::string section;
  std::string name;
  std::optional<std::string> text;
};

std::vector<std::string> List(const profile::Document& doc, const char* section) {
  std::vector<char> block(regscript::kListBlockSize);
  const std::uint32_t count = profile::GetString(&doc, section, nullptr, "", block.data(),
                                                 static_cast<std::uint32_t>(block.size()));
  // The engine walks the list name by name: an empty name (from an "=text" line) ends it.
  std::vector<std::string> names = profile::SplitList(std::string_view(block.data(), count));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) names.resize(i);
  }
  return names;
}

std::vector<Entry> DoRegEntries(const profile::Document& doc) {
  std::vector<Entry> entries;
  std::vector<char> text(regscript::kEntryTextBlockSize);
  for (const std::string& section : List(doc, nullptr)) {
    for (const std::string& name : List(doc, section.c_str())) {
      text[0] = '\0';
      profile::GetString(&doc, section.c_str(), name.c_str(), "", text.data(),
                         static_cast<std::uint32_t>(text.size()));
      entries.push_back({section, name, std::string(text.data())});
    }
  }
  return entries;
}

std::vector<Entry> UndoRegEntries(const profile::Document& doc) {
  std::vector<Entry> entries;
  for (const std::string& name : List(doc, regscript::kUninstallSection)) {
    entries.push_back({regscript::kUninstallSection, name, std::nullopt});
  }
  return entries;
}

void CheckEntries(const cli::LogRun& run, const std::vector<Entry>& expected) {
  std::size_t e = 0;
  for (const cli::LogLine& line : run.lines) {
    if (line.event != "entry") continue;
    const std::string where = run.export_name + " entry " + std::to_string(e + 1);
    FUZZ_CHECK(e < expected.size(), where + ": more entries than the script holds");
    const Entry& entry = expected[e++];
    FUZZ_CHECK(SameText(Field(line, "section"), entry.section), where + ": another section");
    FUZZ_CHECK(SameText(Field(line, "name"), entry.name), where + ": another name");
    FUZZ_CHECK(entry.text ? SameText(Field(line, "text"), *entry.text)
                          : line.fields.count("text") == 0,
               where + ": another text");
  }
  FUZZ_CHECK(!run.result || *run.result == 0 || e == expected.size(),
             run.export_name + " succeeded, but the log misses entries");
}

// `failed`: whether the export's result means failure (Internal010 returns 0 by design).
void CheckCall(const cli::LogRun& run, const char* export_name, int result, bool failed) {
  FUZZ_CHECK(run.export_name == export_name,
             std::string("the call is ") + run.export_name + ", not " + export_name);
  FUZZ_CHECK(run.result == result, std::string(export_name) + ": another result");
  FUZZ_CHECK(run.failed == failed, std::string(export_name) + ": failed is not its result's");
  FUZZ_CHECK(run.arguments.find("acp=") == std::string::npos,
             std::string(export_name) + ": the code page is shown among the arguments");
  FUZZ_CHECK(run.code_page == static_cast<int>(platform::GetACP()),
             std::string(export_name) + ": another code page");
}

// The log with the second call's lines given another process id and interleaved with the
// first call's, as two setups writing at once leave it.
std::string Interleaved(const std::string& log) {
  std::vector<std::string> first;
  std::vector<std::string> others;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    std::string line = log.substr(at, end - at + 1);
    at = end + 1;
    // "STAMP [PID] EVENT ...": the stamp holds no ']'.
    const std::size_t close = line.find(']');
    FUZZ_CHECK(close != std::string::npos, "a log line without its process id");
    if (line.compare(close, 15, "] call UndoReg ") == 0 || !others.empty()) {
      line.insert(close, "7");  // another process: the id gets a digit more
      others.push_back(line);
    } else {
      first.push_back(line);
    }
  }
  FUZZ_CHECK(!others.empty(), "no UndoReg call line");
  std::string out;
  for (std::size_t i = 0; i < first.size() || i < others.size(); ++i) {
    if (i < first.size()) out += first[i];
    if (i < others.size()) out += others[i];
  }
  return out;
}

void CheckEngineLog(FuzzedDataProvider& input) {
  const bool interleave = input.ConsumeBool();
  const bool with_context = input.ConsumeIntegralInRange<int>(0, 7) != 0;
  const std::string path0 = input.PickValueInArray(kContexts);
  const std::string path4 = input.PickValueInArray(kContexts);
  const int flag = input.ConsumeIntegral<int>();
  const int code = input.ConsumeIntegral<unsigned char>();
  const bool fault = input.ConsumeIntegralInRange<int>(0, 3) == 0;
  const char* fault_operation = input.PickValueInArray(kFaultOperations);
  const int fault_call = input.ConsumeIntegralInRange<int>(1, kMaxFaultCall);
  const std::string script = input.ConsumeRemainingBytesAsString();

  fuzz::MachineRun run;
  run.PutFile(kScriptPath, script);
  run.PutFile(kLogPath, "");
  const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
  const ArdentixScriptContext* passed = with_context ? &context : nullptr;
  if (fault) emu::FailCall(fault_operation, fault_call, platform::ERROR_ACCESS_DENIED);
  if (::setenv(installlog::kVariable, kLogPath, 1) != 0) {
    fuzz::Broken("cannot set the log's variable");
  }
  const int applied = DoReg(kScriptPath, passed, flag);
  const int undone = UndoReg(kScriptPath, passed, flag);
  char folder[platform::kMaxPath] = "";
  const int found = GetFolder(code, folder);
  const int nothing = Internal010();
  ::unsetenv(installlog::kVariable);
  emu::ClearFaults();

  std::optional<std::string> bytes = emu::ReadFile(kLogPath);
  FUZZ_CHECK(bytes.has_value(), "the log cannot be read");
  if (interleave) bytes = Interleaved(*bytes);
  const cli::InstallLog log = cli::ReadInstallLog(*bytes);
  FUZZ_CHECK(log.unreadable.empty(), "a line the library wrote is unreadable");
  FUZZ_CHECK(log.runs.size() == 4, "the log holds " + std::to_string(log.runs.size()) +
                                       " calls, not the 4 made");

  const cli::LogRun& doreg = log.runs[0];
  const cli::LogRun& undoreg = log.runs[1];
  const cli::LogRun& get_folder = log.runs[2];
  CheckCall(doreg, "DoReg", applied, applied == 0);
  CheckCall(undoreg, "UndoReg", undone, undone == 0);
  CheckCall(get_folder, "GetFolder", found, found == 0);
  CheckCall(log.runs[3], "Internal010", nothing, false);
  FUZZ_CHECK(log.runs[3].arguments.empty(), "Internal010 is shown with arguments");
  for (const cli::LogRun* call : {&doreg, &undoreg}) {
    const cli::LogLine& line = call->lines.front();
    FUZZ_CHECK(Field(line, "script") == kScriptPath, call->export_name + ": another script");
    FUZZ_CHECK(Field(line, "context") == (with_context ? "given" : "null"),
               call->export_name + ": another context");
    FUZZ_CHECK(Field(line, "flag") == std::to_string(flag), call->export_name + ": another flag");
  }
  FUZZ_CHECK(Field(get_folder.lines.front(), "code") == std::string(1, static_cast<char>(code)),
             "GetFolder: another code");
  if (found != 0) {
    FUZZ_CHECK(get_folder.lines.size() == 3 && get_folder.lines[1].event == "folder" &&
                   Field(get_folder.lines[1], "path") == folder,
               "GetFolder: not the folder it gave");
  }

  const profile::Document doc = profile::Parse(script);
  CheckEntries(doreg, DoRegEntries(doc));
  CheckEntries(undoreg, UndoRegEntries(doc));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckAnyBytes(std::string(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider input(data, size);
  CheckEngineLog(input);
  return 0;
}
