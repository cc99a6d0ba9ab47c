// Every export under injected faults: a representative call is run once to record its platform
// calls, then again on a fresh machine for each call in turn, failing that one call. Each run
// must give the result the failure calls for, close every registry key and search it opened,
// free every heap block, and leave the machine as a run of the same call would that the failure
// changes in the way it should: stopped there (everything before it kept, nothing after it
// done), or going on as if a read had found nothing, or with the one failed step missing.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/install_log.h"
#include "module/exports.h"
#include "office/office.h"
#include "platform/emulated/machine.h"
#include "winrules/winpath.h"
#include "support/poison.h"
#include "support/registry_helpers.h"
#include "support/support.h"

namespace {

using namespace std::literals;
using platform::HKEY_CURRENT_USER;
using support::Sz;

// The error a failed call returns, unless the scenario asks for more kinds at a call whose
// errors the code tells apart.
constexpr platform::LONG kInjectedError = platform::ERROR_ACCESS_DENIED;

// What a run leaves behind, as "what" -> "how": registry keys and values, files and folders
// (WIN.INI entry by entry), fonts loaded, messages, message boxes, open windows, the error mode
// and anything the scenario adds (an output buffer).
using Facts = std::map<std::string, std::string>;

std::string KeyFact(const std::string& path) { return "key " + path; }
std::string ValueFact(const std::string& key_path, const std::string& name) {
  return "value " + key_path + " | " + name;
}
std::string FileFact(const std::string& path) { return "file " + path; }
std::string FolderFact(const std::string& path) { return "folder " + path; }
std::string WinIniFact(const std::string& section, const std::string& key) {
  return "WIN.INI [" + section + "] " + key;
}
constexpr char kErrorModeFact[] = "error mode";
constexpr char kOutputFact[] = "output";
std::string SzFact(const std::string& text) { return "1:" + text + std::string(1, '\0'); }

// `facts` with some set (a text) or gone (nullopt).
Facts With(Facts facts,
           std::initializer_list<std::pair<std::string, std::optional<std::string>>> edits) {
  for (const auto& [what, how] : edits) {
    if (how) facts[what] = *how;
    else facts.erase(what);
  }
  return facts;
}

// The entries of an INI text, as the machine's profile files hold them for these scenarios.
void AddIniFacts(const std::string& text, Facts* facts) {
  std::string section;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (!line.empty() && line.front() == '[') {
      section = line.substr(1, line.find(']') - 1);
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      (*facts)[WinIniFact(section, line.substr(0, equals))] = line.substr(equals + 1);
    }
  }
}

Facts Collect(const std::vector<std::string>& inputs) {
  Facts facts;
  for (const winrules::regfile::Key& key : emu::RegistrySnapshot()) {
    facts[KeyFact(key.path)] = "";
    for (const winrules::regfile::Value& value : key.values) {
      facts[ValueFact(key.path, value.name)] = std::to_string(value.type) + ":" + value.data;
    }
  }
  const std::string win_ini = emu::CurrentConfig().windows_dir + "\\WIN.INI";
  for (const auto& [path, content] : emu::FileSnapshot()) {
    bool input = false;
    for (const std::string& read_only : inputs) {
      input = input || winrules::EqualsIgnoringCase(path, read_only);
    }
    if (input) continue;
    if (!content) facts[FolderFact(path)] = "";
    else if (winrules::EqualsIgnoringCase(path, win_ini)) AddIniFacts(*content, &facts);
    else facts[FileFact(path)] = *content;
  }
  for (const emu::LoadedFont& font : emu::LoadedFonts()) {
    facts["font " + font.path] = std::to_string(font.count);
  }
  std::map<std::string, int> messages;
  for (const emu::Message& message : emu::MessageLog()) {
    ++messages[std::string(message.sent ? "sent " : "posted ") +
               (message.registered_name.empty() ? std::to_string(message.message)
                                                : message.registered_name)];
  }
  for (const auto& [message, count] : messages) facts["message " + message] = std::to_string(count);
  int box = 0;
  for (const emu::MessageBoxShown& shown : emu::MessageBoxesShown()) {
    facts["box " + std::to_string(++box)] = "owner " + shown.owner_class + ": " + shown.text;
  }
  for (const emu::Window& window : emu::Windows()) facts["window " + window.class_name] = "open";
  facts[kErrorModeFact] = std::to_string(emu::ErrorMode());
  return facts;
}

// The differences, readably: what was expected and is missing or different, what is extra.
std::string Diff(const Facts& expected, const Facts& actual) {
  std::string out;
  for (const auto& [what, how] : expected) {
    const auto found = actual.find(what);
    if (found == actual.end()) out += "\n  missing  " + what + " = " + support::Show(how);
    else if (found->second != how) {
      out += "\n  changed  " + what + " = " + support::Show(found->second) + ", expected " +
             support::Show(how);
    }
  }
  for (const auto& [what, how] : actual) {
    if (expected.count(what) == 0) out += "\n  extra    " + what + " = " + support::Show(how);
  }
  return out;
}

// A representative call of one export, on a machine made for it.
struct Scenario {
  std::function<void()> set_up;  // on a fresh machine
  std::function<int()> run;
  std::vector<std::string> inputs;  // files the export only reads: not facts
  std::function<void(Facts*)> more_facts = [](Facts*) {};
};

struct Outcome {
  int result = -1;
  Facts facts;
  std::vector<std::string> calls;  // the operations called, in order
};

// Where the install log goes when a run asks for it; not a fact of the run.
std::string InstallLogPath() { return support::ScratchDir() + "\\sweep-log.txt"; }

// Plays the scenario on a fresh machine; `plant` plants faults just before the export runs.
// With `log`, ARDENTIX_LOG names a file for the run.
Outcome Play(const Scenario& scenario, const std::function<void()>& plant, bool log = false) {
  support::FreshMachine();
  scenario.set_up();
  emu::ClearFaults();
  emu::RecordCalls();
  plant();
  if (log) platform::SetEnvironmentVariable(installlog::kVariable, InstallLogPath().c_str());
  Outcome outcome;
  outcome.result = scenario.run();
  platform::SetEnvironmentVariable(installlog::kVariable, nullptr);
  outcome.calls = emu::RecordedCalls();
  emu::ClearFaults();
  std::vector<std::string> inputs = scenario.inputs;
  if (log) {
    EXPECT_TRUE(support::ReadFile(InstallLogPath()).value_or("").find(" return ") !=
                std::string::npos)
        << "the install log was not written";
    inputs.push_back(InstallLogPath());
  }
  outcome.facts = Collect(inputs);
  scenario.more_facts(&outcome.facts);
  return outcome;
}

// The install log changes nothing: the same run with the log on makes the same calls, gives the
// same result and leaves the same machine, its log apart.
void ExpectLogChangesNothing(const Outcome& without, const Outcome& with) {
  EXPECT_TRUE(with.calls == without.calls) << "the install log changed the platform calls";
  EXPECT_EQ(with.result, without.result) << "the install log changed the result";
  EXPECT_TRUE(with.facts == without.facts)
      << "the install log changed the machine:" << Diff(without.facts, with.facts);
}

// The failed call as a rule sees it.
struct Call {
  int k;  // 1-based
  const std::vector<std::string>& calls;  // of the unfaulted run
  platform::LONG error = kInjectedError;  // what the failed call returns

  const std::string& Operation() const { return calls[k - 1]; }
  std::string Previous() const { return k >= 2 ? calls[k - 2] : ""; }
  std::string Next() const { return k < static_cast<int>(calls.size()) ? calls[k] : ""; }
  bool Is(const char* operation) const { return Operation() == operation; }
  // How many calls of this operation up to and including this one.
  int Occurrence() const {
    int count = 0;
    for (int i = 0; i < k; ++i) count += calls[i] == Operation() ? 1 : 0;
    return count;
  }
};

// What the run failing that call must give.
struct Expected {
  int result;
  Facts facts;
};

// The errors to inject at a call: one kind, or several where the code tells them apart.
using Errors = std::function<std::vector<platform::LONG>(const Call&)>;
std::vector<platform::LONG> OneKind(const Call&) { return {kInjectedError}; }

class Sweep {
 public:
  Sweep(const char* name, Scenario scenario) : name_(name), scenario_(std::move(scenario)) {
    const int heap_blocks = emu::LiveHeapBlocks();
    unfaulted_ = Play(scenario_, [] {});
    ExpectLogChangesNothing(unfaulted_, Play(scenario_, [] {}, true));
    EXPECT_EQ(emu::LiveHeapBlocks(), heap_blocks) << name_ << ": heap blocks not freed";
    EXPECT_EQ(emu::OpenKeyHandles(), 0) << name_ << ": registry keys left open";
    EXPECT_EQ(emu::OpenFindHandles(), 0) << name_ << ": searches left open";
  }

  const Outcome& Unfaulted() const { return unfaulted_; }
  // The run of a call at which every call from the k-th on fails: what was done before it.
  Outcome StoppedAt(int k) const {
    return Play(scenario_, [k] { emu::FailCall({}, k, kInjectedError, true); });
  }
  Expected Stops(const Call& call, int result) const { return {result, StoppedAt(call.k).facts}; }
  Expected NoEffect() const { return {unfaulted_.result, unfaulted_.facts}; }
  Expected AsIn(const Outcome& outcome) const { return {outcome.result, outcome.facts}; }

  // Fails each call in turn, with each error `errors` names for it, and checks each run against
  // `expect`.
  void Run(const std::function<Expected(const Call&)>& expect,
           const Errors& errors = OneKind) const {
    const int total = static_cast<int>(unfaulted_.calls.size());
    int runs = 0;
    int as_expected = 0;
    for (int k = 1; k <= total; ++k) {
      for (const platform::LONG error : errors(Call{k, unfaulted_.calls})) {
        ++runs;
        as_expected += RunOne(Call{k, unfaulted_.calls, error}, expect) ? 1 : 0;
      }
    }
    std::printf("[ fault sweep ] %-26s %4d platform calls, %4d failed runs: %4d as expected\n",
                name_, total, runs, as_expected);
    ::testing::Test::RecordProperty("injected_calls", total);
    ::testing::Test::RecordProperty("failed_runs", runs);
    ::testing::Test::RecordProperty("as_expected", as_expected);
  }

 private:
  bool RunOne(const Call& call, const std::function<Expected(const Call&)>& expect) const {
    const int k = call.k;
    const int total = static_cast<int>(unfaulted_.calls.size());
    SCOPED_TRACE(std::string(name_) + ": call " + std::to_string(k) + " of " +
                 std::to_string(total) + " fails, " + call.Operation() + " with error " +
                 std::to_string(call.error));
    const int heap_blocks = emu::LiveHeapBlocks();
    const platform::LONG error = call.error;
    const Outcome got = Play(scenario_, [k, error] { emu::FailCall({}, k, error); });
    // A key or search whose closing failed stays open; nothing else may.
    const int open_keys = emu::OpenKeyHandles();
    const int open_finds = emu::OpenFindHandles();
    const int live_blocks = emu::LiveHeapBlocks() - heap_blocks;
    const Expected expected = expect(call);

    const bool same_path = got.calls.size() >= static_cast<std::size_t>(k) &&
                           std::equal(got.calls.begin(), got.calls.begin() + k,
                                      unfaulted_.calls.begin());
    const bool ok = same_path && got.result == expected.result &&
                    got.facts == expected.facts && live_blocks == 0 &&
                    open_keys == (call.Is("RegCloseKey") ? 1 : 0) &&
                    open_finds == (call.Is("FindClose") ? 1 : 0);
    EXPECT_TRUE(same_path) << "the calls before the failed one differ from the unfaulted run";
    EXPECT_EQ(got.result, expected.result);
    EXPECT_TRUE(got.facts == expected.facts) << Diff(expected.facts, got.facts);
    EXPECT_EQ(live_blocks, 0) << "heap blocks not freed";
    EXPECT_EQ(open_keys, call.Is("RegCloseKey") ? 1 : 0) << "registry keys left open";
    EXPECT_EQ(open_finds, call.Is("FindClose") ? 1 : 0) << "searches left open";
    {
      SCOPED_TRACE("the same run with the install log on");
      ExpectLogChangesNothing(
          got, Play(scenario_, [k, error] { emu::FailCall({}, k, error); }, true));
    }
    return ok;
  }

  const char* name_;
  Scenario scenario_;
  Outcome unfaulted_;
};

// ---------------------------------------------------------------------------------------------
// INI-form inputs as data, so that a rule can name the input a failed read stands for.

struct IniEntry {
  std::string name;
  std::string text;
};
struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;
};
using IniFile = std::vector<IniSection>;

std::string Text(const IniFile& file) {
  std::string text;
  for (const IniSection& section : file) {
    text += "[" + section.name + "]\r\n";
    for (const IniEntry& entry : section.entries) text += entry.name + "=" + entry.text + "\r\n";
  }
  return text;
}

// The profile reads made of `file`, in order: the list of sections (when `list_sections`), then
// for each of `sections` the list of its entry names and each entry's text.
struct Read {
  int section;  // -1: the list of sections
  int entry;    // -1: the section's list of entry names
};

std::vector<Read> Reads(const IniFile& file, const std::vector<int>& sections, bool list_sections) {
  std::vector<Read> reads;
  if (list_sections) reads.push_back({-1, -1});
  for (const int section : sections) {
    reads.push_back({section, -1});
    for (int entry = 0; entry < static_cast<int>(file[section].entries.size()); ++entry) {
      reads.push_back({section, entry});
    }
  }
  return reads;
}

// The read that the profile read `call` (a GetPrivateProfileString) made.
Read ReadOf(const Call& call, const std::vector<Read>& reads) {
  return reads.at(static_cast<std::size_t>(call.Occurrence() - 1));
}

// The input as a failed read leaves it: the read gives nothing.
IniFile ReadGaveNothing(IniFile file, const Read& read) {
  if (read.section < 0) return {};
  if (read.entry < 0) file[read.section].entries.clear();
  else file[read.section].entries[read.entry].text.clear();
  return file;
}

IniFile WithoutEntry(IniFile file, int section, int entry) {
  file[section].entries.erase(file[section].entries.begin() + entry);
  return file;
}

std::string Scratch(const std::string& name) { return support::ScratchDir() + "\\" + name; }

class EmulatedFaultSweep : public support::MachineTest {
 protected:
  void TearDown() override {
    emu::SetMessageBoxHandler(nullptr);
    support::FreshMachine();
    MachineTest::TearDown();
  }
};

// ---------------------------------------------------------------------------------------------
// Registry scripts: DoReg and RegisterFolvan, UndoReg and UnregisterFolvan.

const std::string kApplyKey = "HKEY_LOCAL_MACHINE\\Software\\Sweep\\App";

// Sections with values of every kind and macros that call the system (short form, shell folder,
// Program Files, temporary folder), a section passed over, the default value, "UNINSTALL".
const IniFile kApplyScript = {
    {"HKEY_LOCAL_MACHINE\\Software\\Sweep\\App",
     {{"Path", "$0"},
      {"\"Short\"", "$*0"},
      {"Fonts", "$9x.ttf"},
      {"Level", "dword:a"},
      {"@", "Default"}}},
    {"Notes", {{"Any", "thing"}}},
    {"HKEY_CURRENT_USER\\Software\\Sweep", {{"Home", "$Bsweep"}, {"Temp", "$F"}}},
    {"UNINSTALL", {{"HKEY_LOCAL_MACHINE\\Software\\Sweep", ""}}},
};

// A tree of three levels to delete, one value of a key with two, a key that is not there.
const IniFile kUndoScript = {
    {"UNINSTALL",
     {{"HKEY_CURRENT_USER\\Software\\Sweep\\Tree", ""},
      {"HKEY_CURRENT_USER\\Software\\Sweep\\Keep", "Gone"},
      {"HKEY_CURRENT_USER\\Software\\Sweep\\Missing", ""}}},
};

void PutUndoKeys() {
  for (const char* path : {"Software\\Sweep\\Tree\\A\\A1", "Software\\Sweep\\Tree\\A",
                           "Software\\Sweep\\Tree\\B", "Software\\Sweep\\Tree"}) {
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, path, "v", Sz(path)));
  }
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, "Software\\Sweep\\Keep", "Gone", Sz("1")));
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, "Software\\Sweep\\Keep", "Stays", Sz("2")));
}

const std::string kProgramFolder = Scratch("Program Files\\Sweep");

// DoReg of `script`, with $0 an existing folder.
Scenario DoRegOf(const IniFile& script) {
  const std::string path = Scratch("sweep.srg");
  return {[=] {
            ASSERT_TRUE(support::MakeFolder(kProgramFolder));
            ASSERT_TRUE(support::WriteFile(path, Text(script)));
          },
          [=] {
            const std::string path0 = kProgramFolder + "\\";
            const ArdentixScriptContext context{path0.c_str(), nullptr};
            return ::DoReg(path.c_str(), &context, 0);
          },
          {path}};
}

// RegisterFolvan or UnregisterFolvan of a folder holding `script` as FOLVAN.SRG.
Scenario FolvanOf(const IniFile& script, bool undo) {
  const std::string path = kProgramFolder + "\\FOLVAN.SRG";
  return {[=] {
            ASSERT_TRUE(support::MakeFolder(kProgramFolder));
            ASSERT_TRUE(support::WriteFile(path, Text(script)));
            if (undo) PutUndoKeys();
          },
          [=] {
            return undo ? ::UnregisterFolvan(kProgramFolder.c_str())
                        : ::RegisterFolvan(kProgramFolder.c_str());
          },
          {path}};
}

Scenario UndoRegOf(const IniFile& script) {
  const std::string path = Scratch("sweep.srg");
  return {[=] {
            ASSERT_TRUE(support::WriteFile(path, Text(script)));
            PutUndoKeys();
          },
          [=] { return ::UndoReg(path.c_str(), nullptr, 0); },
          {path}};
}

// Applying a script: a failed read reads nothing (the entry's text, a section's entries, every
// section); the flush and the close are not looked at; any other failure ends the run with 0.
Expected ApplyRule(const Sweep& sweep, const Call& call, const IniFile& script,
                   const std::function<Scenario(const IniFile&)>& scenario_of) {
  if (call.Is("GetPrivateProfileString")) {
    std::vector<int> sections;
    for (int section = 0; section < static_cast<int>(script.size()); ++section) {
      sections.push_back(section);
    }
    const Read read = ReadOf(call, Reads(script, sections, true));
    return sweep.AsIn(Play(scenario_of(ReadGaveNothing(script, read)), [] {}));
  }
  if (call.Is("RegFlushKey") || call.Is("RegCloseKey")) return sweep.NoEffect();
  return sweep.Stops(call, 0);
}

// Undoing a script: a failed read reads nothing; a key that cannot be opened to be deleted, or
// to delete its value from, is taken as not there, and so is a value that cannot be deleted (the
// entry does nothing); a subkey that cannot be opened, or listed, or a key that cannot be
// deleted, ends the run with 0; a close is not looked at.
Expected UndoRule(const Sweep& sweep, const Call& call, const IniFile& script,
                  const std::function<Scenario(const IniFile&)>& scenario_of) {
  const std::vector<Read> reads = Reads(script, {0}, false);
  // The entry whose text was read last: the list of names is the first read.
  auto entry_of = [&] {
    int read = 0;
    for (int i = 0; i < call.k; ++i) read += call.calls[i] == "GetPrivateProfileString" ? 1 : 0;
    return read - 2;
  };
  auto skipping_entry = [&] {
    return sweep.AsIn(Play(scenario_of(WithoutEntry(script, 0, entry_of())), [] {}));
  };
  if (call.Is("GetPrivateProfileString")) {
    return sweep.AsIn(Play(scenario_of(ReadGaveNothing(script, ReadOf(call, reads))), [] {}));
  }
  // The first registry call of an entry opens its key (to delete it or a value of it).
  if (call.Is("RegOpenKey") && call.Previous() == "GetPrivateProfileString") {
    return skipping_entry();
  }
  if (call.Is("RegDeleteValue")) return skipping_entry();
  // A failed listing reads as "no more subkeys": no change where that was the answer anyway;
  // where it would have named a subkey, the key cannot be deleted (below).
  if (call.Is("RegEnumKey") && call.Next() != "RegOpenKey") return sweep.NoEffect();
  if (call.Is("RegCloseKey")) return sweep.NoEffect();
  return sweep.Stops(call, 0);
}

TEST_F(EmulatedFaultSweep, DoReg) {
  const Sweep sweep("DoReg", DoRegOf(kApplyScript));
  ASSERT_EQ(sweep.Unfaulted().result, 1);
  ASSERT_EQ(sweep.Unfaulted().facts.at(ValueFact(kApplyKey, "Level")), "4:\x0a\0\0\0"s);
  sweep.Run([&](const Call& call) { return ApplyRule(sweep, call, kApplyScript, DoRegOf); });
}

TEST_F(EmulatedFaultSweep, RegisterFolvan) {
  auto scenario_of = [](const IniFile& script) { return FolvanOf(script, false); };
  const Sweep sweep("RegisterFolvan", scenario_of(kApplyScript));
  ASSERT_EQ(sweep.Unfaulted().result, 1);
  sweep.Run([&](const Call& call) { return ApplyRule(sweep, call, kApplyScript, scenario_of); });
}

TEST_F(EmulatedFaultSweep, UndoReg) {
  const Sweep sweep("UndoReg", UndoRegOf(kUndoScript));
  ASSERT_EQ(sweep.Unfaulted().result, 1);
  const std::string keep = "HKEY_CURRENT_USER\\Software\\Sweep\\Keep";
  ASSERT_EQ(sweep.Unfaulted().facts.count(KeyFact("HKEY_CURRENT_USER\\Software\\Sweep\\Tree")), 0u);
  ASSERT_EQ(sweep.Unfaulted().facts.count(ValueFact(keep, "Gone")), 0u);
  ASSERT_EQ(sweep.Unfaulted().facts.count(ValueFact(keep, "Stays")), 1u);
  sweep.Run([&](const Call& call) { return UndoRule(sweep, call, kUndoScript, UndoRegOf); });
}

TEST_F(EmulatedFaultSweep, UnregisterFolvan) {
  auto scenario_of = [](const IniFile& script) { return FolvanOf(script, true); };
  const Sweep sweep("UnregisterFolvan", scenario_of(kUndoScript));
  ASSERT_EQ(sweep.Unfaulted().result, 1);
  sweep.Run([&](const Call& call) { return UndoRule(sweep, call, kUndoScript, scenario_of); });
}

// ---------------------------------------------------------------------------------------------
// GetFolder: one row per kind of folder.

TEST_F(EmulatedFaultSweep, GetFolder) {
  // Every failure gives 0 with the buffer untouched, but for the close of the Program Files key,
  // which is not looked at.
  const struct {
    char code;
    const char* name;
  } rows[] = {{'1', "GetFolder '1'"}, {'9', "GetFolder '9' (Fonts)"},
              {'B', "GetFolder 'B'"}, {'F', "GetFolder 'F'"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto path = std::make_shared<std::string>();
    Scenario scenario{[] {},
                      [path, code = row.code] {
                        path->assign(platform::kMaxPath, support::kPoison);
                        return ::GetFolder(code, path->data());
                      },
                      {},
                      [path](Facts* facts) {
                        const std::size_t end = path->find('\0');
                        (*facts)[kOutputFact] =
                            end == std::string::npos ? support::Show(*path) : path->substr(0, end);
                      }};
    const Sweep sweep(row.name, scenario);
    ASSERT_EQ(sweep.Unfaulted().result, 1);
    sweep.Run([&](const Call& call) {
      if (call.Is("RegCloseKey")) return sweep.NoEffect();
      const std::string untouched =
          support::Show(std::string(platform::kMaxPath, support::kPoison));
      return Expected{0, With(sweep.Unfaulted().facts, {{kOutputFact, untouched}})};
    });
  }
}

// ---------------------------------------------------------------------------------------------
// InstallOfficeSupport: Word 7.0 and Excel 7.0 installed with this release's integration in
// place (the add-in registered from another folder), and the earlier release's template and
// add-in value still there.

const std::string kSource = Scratch("Source");
const std::string kStartup = "C:\\MSOFFICE\\WINWORD\\STARTUP";
const std::string kTemplate = kStartup + "\\FVN_OF7.DOT";
const std::string kOlderTemplate = kStartup + "\\FVN_WW7.DOT";
const std::string kTestFolder = kStartup + "\\fvn_test";
const std::string kWordOptions = "Software\\Microsoft\\Word\\7.0\\Options";
const std::string kExcelKey = "Software\\Microsoft\\Excel\\7.0\\Microsoft Excel";
const std::string kExcelKeyPath = "HKEY_CURRENT_USER\\" + kExcelKey;
const std::string kOtherAddIn = "\"C:\\OTHER\\OTHER.XLA\"";
const std::string kOldAddIn = "\"C:\\OLDSRC\\FVN_OF7.XLA\"";
const std::string kNewAddIn = "\"" + kSource + "\\FVN_OF7.XLA\"";
const std::string kOlderAddIn = "C:\\OLD\\FVN_XL7.XLA";

Scenario OfficeScenario() {
  return {[] {
            ASSERT_TRUE(support::MakeFolder(kSource));
            ASSERT_TRUE(support::WriteFile(kSource + "\\FVN_OF7.DOT", "new template"));
            ASSERT_TRUE(support::WriteFile(kSource + "\\FVN_OF7.XLA", "add-in"));
            ASSERT_TRUE(support::WriteFile(kSource + "\\FVN_OF7.DLL", "new library"));
            ASSERT_TRUE(support::MakeFolder(kStartup));
            ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kWordOptions, "Startup-Path",
                                          Sz(kStartup)));
            ASSERT_TRUE(support::WriteFile(kTemplate, "old template"));
            ASSERT_TRUE(support::WriteFile(kOlderTemplate, "older template"));
            ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kExcelKey, "OPEN", Sz(kOtherAddIn)));
            ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kExcelKey, "OPEN1", Sz(kOldAddIn)));
            ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kExcelKey, "OPEN2", Sz(kOlderAddIn)));
            ASSERT_TRUE(support::WriteFile(support::SystemDir() + "\\FVN_OF7.DLL", "old library"));
          },
          [] { return ::InstallOfficeSupport(kSource.c_str()); },
          {kSource + "\\FVN_OF7.DOT", kSource + "\\FVN_OF7.XLA", kSource + "\\FVN_OF7.DLL"}};
}

// The installer's steps, in the order it takes them, to tell which step a call belongs to.
struct OfficeStep {
  const char* name;
  std::function<int()> run;
};

const OfficeStep kOfficeSteps[] = {
    {"older template", office::RemoveOlderWordTemplate},
    {"older add-in", office::RemoveOlderExcelAddIn},
    {"Excel installed", [] { return office::IsOfficeAppInstalled(office::kExcel7); }},
    {"Excel present", [] { return office::IsIntegrationPresent(office::kExcel7); }},
    {"Excel removal", [] { return office::RemoveIntegration(office::kExcel7); }},
    {"Excel running", [] { return office::IsOfficeAppRunning(office::kExcel7); }},
    {"Excel install", [] { return office::InstallIntegration(office::kExcel7, kSource.c_str()); }},
    {"Word installed", [] { return office::IsOfficeAppInstalled(office::kWinWord7); }},
    {"Word present", [] { return office::IsIntegrationPresent(office::kWinWord7); }},
    {"Word removal", [] { return office::RemoveIntegration(office::kWinWord7); }},
    {"Word running", [] { return office::IsOfficeAppRunning(office::kWinWord7); }},
    {"Word install",
     [] { return office::InstallIntegration(office::kWinWord7, kSource.c_str()); }},
};

// How a failure inside a step changes the outcome.
enum class Office {
  kNoEffect,           // a window test that finds nothing, a read of a name that did not matter
  kStops,              // 0 at once, nothing after it done
  kErrorModeLeftQuiet,  // the probe's quiet error mode is not put back
  kOlderTemplateKept,  // nothing found to remove: the earlier template stays
  kOlderAddInKept,     // nothing found to remove: the earlier add-in value stays
  kAddInTwice,         // integration not found or not removed: registered again under OPEN2
  kExcelSkipped,       // Excel taken as not installed: its old registration stays
  kAddInMissing,       // the add-in removed and not registered again; result 0
  kAddInNextName,      // an OPEN name that cannot be read is taken: the add-in goes to the next
  kAddInOverOpen,      // "OPEN" reads as not there: the add-in replaces the one it holds
  kExcelFailsLate,     // marker or library of Excel fails (Word's step does both again); 0
  kWordSkipped,        // Word taken as not installed: the old template stays
  kTestFolderLeft,     // "fvn_test" stays in the startup folder: Word's steps then give 14
  kTemplateRemovedTestFolderLeft,  // removed, then the folder test blocks the install
  kTemplateMissing,    // removed and not installed again; 0
  kWordFailsLate,      // marker or library of Word fails (Excel's step did both); 0
  kTestFolderLeftLast,  // the install's own folder test leaves the folder; the rest goes on
};

// A rule: in `step`, the `occurrence`-th call of `operation` (0: any of them) fails with `error`
// (0: any error).
struct OfficeRule {
  const char* step;
  const char* operation;
  int occurrence;
  Office outcome;
  platform::LONG error = 0;
};

// Failures not listed: a window test (not running), a close (not looked at).
const OfficeRule kOfficeRules[] = {
    {"older template", "RegOpenKey", 0, Office::kOlderTemplateKept},
    {"older template", "RegQueryValueEx", 0, Office::kOlderTemplateKept},
    {"older template", "OpenFile", 0, Office::kOlderTemplateKept},
    {"older template", "SetErrorMode", 1, Office::kNoEffect},
    {"older template", "SetErrorMode", 2, Office::kErrorModeLeftQuiet},
    {"older template", "DeleteFile", 0, Office::kStops},
    {"older add-in", "RegOpenKey", 0, Office::kOlderAddInKept},
    {"older add-in", "RegQueryValueEx", 1, Office::kNoEffect},  // OPEN: another add-in
    {"older add-in", "RegQueryValueEx", 2, Office::kNoEffect},  // OPEN1: this release's
    {"older add-in", "RegQueryValueEx", 3, Office::kOlderAddInKept},
    {"older add-in", "RegDeleteValue", 0, Office::kStops},
    {"Excel installed", "RegOpenKey", 0, Office::kExcelSkipped},
    {"Excel present", "RegQueryValueEx", 1, Office::kNoEffect},  // OPEN: another add-in
    {"Excel present", "RegOpenKey", 0, Office::kAddInTwice},
    {"Excel present", "RegQueryValueEx", 0, Office::kAddInTwice},
    {"Excel present", "GetSystemDirectory", 0, Office::kAddInTwice},
    {"Excel present", "OpenFile", 0, Office::kAddInTwice},
    {"Excel removal", "RegQueryValueEx", 1, Office::kNoEffect},  // OPEN: another add-in
    {"Excel removal", "RegOpenKey", 0, Office::kAddInTwice},
    {"Excel removal", "RegQueryValueEx", 0, Office::kAddInTwice},
    {"Excel removal", "RegDeleteValue", 0, Office::kAddInTwice},
    {"Excel install", "RegOpenKey", 0, Office::kAddInMissing},
    // The free-name search tells "not there" from every other failure.
    {"Excel install", "RegQueryValueEx", 1, Office::kAddInOverOpen, platform::ERROR_FILE_NOT_FOUND},
    {"Excel install", "RegQueryValueEx", 1, Office::kNoEffect},  // OPEN: taken (too long, denied)
    {"Excel install", "RegQueryValueEx", 2, Office::kNoEffect, platform::ERROR_FILE_NOT_FOUND},
    {"Excel install", "RegQueryValueEx", 2, Office::kAddInNextName},  // OPEN1 unreadable
    {"Excel install", "RegSetValueEx", 1, Office::kAddInMissing},
    {"Excel install", "RegCreateKey", 0, Office::kExcelFailsLate},
    {"Excel install", "RegSetValueEx", 2, Office::kExcelFailsLate},
    {"Excel install", "GetSystemDirectory", 0, Office::kExcelFailsLate},
    {"Excel install", "CopyFile", 0, Office::kExcelFailsLate},
    {"Word installed", "RegOpenKey", 0, Office::kWordSkipped},
    {"Word present", "RemoveDirectory", 0, Office::kTestFolderLeft},
    {"Word present", "", 0, Office::kNoEffect},  // not present: installed again over it
    {"Word removal", "RemoveDirectory", 0, Office::kTemplateRemovedTestFolderLeft},
    {"Word removal", "", 0, Office::kNoEffect},  // not removed: installed again over it
    {"Word install", "RemoveDirectory", 0, Office::kTestFolderLeftLast},
    {"Word install", "RegCreateKey", 0, Office::kWordFailsLate},
    {"Word install", "RegSetValueEx", 0, Office::kWordFailsLate},
    {"Word install", "GetSystemDirectory", 0, Office::kWordFailsLate},
    {"Word install", "CopyFile", 2, Office::kWordFailsLate},
    {"Word install", "RegOpenKey", 0, Office::kTemplateMissing},
    {"Word install", "RegQueryValueEx", 0, Office::kTemplateMissing},
    {"Word install", "CreateDirectory", 0, Office::kTemplateMissing},
    {"Word install", "CopyFile", 1, Office::kTemplateMissing},
};

TEST_F(EmulatedFaultSweep, InstallOfficeSupport) {
  const Sweep sweep("InstallOfficeSupport", OfficeScenario());
  const Outcome& unfaulted = sweep.Unfaulted();
  ASSERT_EQ(unfaulted.result, 1);
  const std::string open = ValueFact(kExcelKeyPath, "OPEN");
  const std::string open1 = ValueFact(kExcelKeyPath, "OPEN1");
  const std::string open2 = ValueFact(kExcelKeyPath, "OPEN2");
  ASSERT_EQ(unfaulted.facts.at(open1), SzFact(kNewAddIn));
  ASSERT_EQ(unfaulted.facts.count(open2), 0u);
  ASSERT_EQ(unfaulted.facts.at(FileFact(kTemplate)), "new template");
  ASSERT_EQ(unfaulted.facts.count(FileFact(kOlderTemplate)), 0u);

  // The steps one by one on the same machine make the same calls as the export.
  std::vector<std::string> step_of_call;
  std::vector<std::string> calls;
  support::FreshMachine();
  OfficeScenario().set_up();
  for (const OfficeStep& step : kOfficeSteps) {
    emu::ClearFaults();
    emu::RecordCalls();
    step.run();
    const std::vector<std::string> step_calls = emu::RecordedCalls();
    calls.insert(calls.end(), step_calls.begin(), step_calls.end());
    step_of_call.insert(step_of_call.end(), step_calls.size(), step.name);
  }
  emu::ClearFaults();
  ASSERT_EQ(calls, unfaulted.calls);

  const Facts& facts = unfaulted.facts;
  auto outcome_of = [&](Office kind, const Call& call) -> Expected {
    switch (kind) {
      case Office::kNoEffect: return sweep.NoEffect();
      case Office::kStops: return sweep.Stops(call, 0);
      case Office::kErrorModeLeftQuiet: {
        const platform::UINT quiet =
            platform::SEM_FAILCRITICALERRORS | platform::SEM_NOOPENFILEERRORBOX;
        return {1, With(facts, {{kErrorModeFact, std::to_string(quiet)}})};
      }
      case Office::kOlderTemplateKept:
        return {1, With(facts, {{FileFact(kOlderTemplate), "older template"}})};
      case Office::kOlderAddInKept: return {1, With(facts, {{open2, SzFact(kOlderAddIn)}})};
      case Office::kAddInTwice:
        return {1, With(facts, {{open1, SzFact(kOldAddIn)}, {open2, SzFact(kNewAddIn)}})};
      case Office::kExcelSkipped: return {1, With(facts, {{open1, SzFact(kOldAddIn)}})};
      case Office::kAddInMissing: return {0, With(facts, {{open1, std::nullopt}})};
      case Office::kAddInNextName:
        return {1, With(facts, {{open1, std::nullopt}, {open2, SzFact(kNewAddIn)}})};
      case Office::kAddInOverOpen:
        return {1, With(facts, {{open, SzFact(kNewAddIn)}, {open1, std::nullopt}})};
      case Office::kExcelFailsLate: return {0, facts};
      case Office::kWordSkipped: return {1, With(facts, {{FileFact(kTemplate), "old template"}})};
      case Office::kTestFolderLeft:
        return {0, With(facts, {{FileFact(kTemplate), "old template"},
                                {FolderFact(kTestFolder), ""}})};
      case Office::kTemplateRemovedTestFolderLeft:
        return {0, With(facts, {{FileFact(kTemplate), std::nullopt},
                                {FolderFact(kTestFolder), ""}})};
      case Office::kTemplateMissing: return {0, With(facts, {{FileFact(kTemplate), std::nullopt}})};
      case Office::kWordFailsLate: return {0, facts};
      case Office::kTestFolderLeftLast: return {1, With(facts, {{FolderFact(kTestFolder), ""}})};
    }
    return {-1, {}};
  };

  sweep.Run([&](const Call& call) -> Expected {
    const std::string& step = step_of_call[call.k - 1];
    int occurrence = 0;
    for (int i = 0; i < call.k; ++i) {
      occurrence += step_of_call[i] == step && unfaulted.calls[i] == call.Operation() ? 1 : 0;
    }
    for (const OfficeRule& rule : kOfficeRules) {
      const bool operation = rule.operation[0] == '\0' || call.Is(rule.operation);
      const bool error = rule.error == 0 || rule.error == call.error;
      if (step == rule.step && operation && error &&
          (rule.occurrence == 0 || rule.occurrence == occurrence) && !call.Is("RegCloseKey") &&
          !call.Is("FindWindow")) {
        return outcome_of(rule.outcome, call);
      }
    }
    EXPECT_TRUE(call.Is("FindWindow") || call.Is("RegCloseKey"))
        << "no rule for " << call.Operation() << " in " << step;
    return sweep.NoEffect();
  }, [&](const Call& call) -> std::vector<platform::LONG> {
    // The free-name search's reads: not there, too long for the buffer, denied.
    if (step_of_call[call.k - 1] == "Excel install" && call.Is("RegQueryValueEx")) {
      return {platform::ERROR_FILE_NOT_FOUND, platform::ERROR_MORE_DATA,
              platform::ERROR_ACCESS_DENIED};
    }
    return {kInjectedError};
  });
}

// ---------------------------------------------------------------------------------------------
// CheckApplicationsActive: Excel runs under the installer's window; the user closes it and
// chooses Retry.

TEST_F(EmulatedFaultSweep, CheckApplicationsActive) {
  const Scenario scenario{[] {
                            support::OpenWindow("InstallShield_Win");
                            support::OpenWindow("XLMAIN");
                          },
                          [] {
                            // The user closes Excel and retries; a loop that keeps asking is
                            // given up on (Cancel) rather than answered for ever.
                            constexpr int kPatience = 5;
                            emu::SetMessageBoxHandler(
                                [boxes = 0](const emu::MessageBoxShown&) mutable {
                                  if (++boxes > kPatience) return platform::IDCANCEL;
                                  emu::CloseWindowOfClass("XLMAIN");
                                  return platform::IDRETRY;
                                });
                            const int result = ::CheckApplicationsActive();
                            emu::SetMessageBoxHandler(nullptr);
                            return result;
                          },
                          {}};
  const Sweep sweep("CheckApplicationsActive", scenario);
  const Facts& facts = sweep.Unfaulted().facts;
  ASSERT_EQ(sweep.Unfaulted().result, 1);
  ASSERT_EQ(facts.count("box 1"), 1u);
  ASSERT_EQ(facts.count("window XLMAIN"), 0u);
  const std::string box = facts.at("box 1");
  const std::string broadcast = "message posted FOLVAN_GO_HOME";
  sweep.Run([&](const Call& call) -> Expected {
    // No message number, or a failed broadcast: nothing is posted; the tests go on.
    if (call.Is("RegisterWindowMessage") || call.Is("PostMessage")) {
      return {1, With(facts, {{broadcast, std::nullopt}})};
    }
    if (call.Is("FindWindow") && call.Occurrence() == 1) {  // the owner: the box has none
      return {1, With(facts, {{"box 1", "owner : " + box.substr(box.find(": ") + 2)}})};
    }
    // Excel's window not found: no box, and Excel still runs.
    if (call.Is("FindWindow") && call.Next() == "MessageBox") {
      return {1, With(facts, {{"box 1", std::nullopt}, {"window XLMAIN", "open"}})};
    }
    if (call.Is("MessageBox")) return sweep.Stops(call, 0);
    return sweep.NoEffect();
  });
}

// ---------------------------------------------------------------------------------------------
// Install-path bookkeeping.

TEST_F(EmulatedFaultSweep, Internal015) {
  auto folder = std::make_shared<std::string>();
  const Scenario scenario{
      [] {
        ASSERT_TRUE(support::WriteFile(support::WindowsDir() + "\\folvan.ini",
                                       "[Application]\r\nEnglish-Russian=C:\\Karvo\\er.exe\r\n"
                                       "Russian-English=C:\\Other\\re.exe\r\n"));
        ASSERT_TRUE(support::WriteFile(support::WindowsDir() + "\\folvanhr.ini",
                                       "[Application]\r\nEnglish-Russian=C:\\Second\\er.exe\r\n"));
      },
      [folder] {
        folder->assign(platform::kMaxPath, support::kPoison);
        return ::Internal015(folder->data());
      },
      {},
      [folder](Facts* facts) { (*facts)[kOutputFact] = folder->substr(0, folder->find('\0')); }};
  const Sweep sweep("Internal015", scenario);
  ASSERT_EQ(sweep.Unfaulted().result, 1);
  ASSERT_EQ(sweep.Unfaulted().facts.at(kOutputFact), "C:\\Karvo\\");
  const Facts& facts = sweep.Unfaulted().facts;
  sweep.Run([&](const Call& call) -> Expected {
    if (call.Is("GetWindowsDirectory")) return {1, With(facts, {{kOutputFact, "C:\\"}})};
    // "folvan.ini" not found: "folvanhr.ini" is read instead.
    if (call.Is("FindFirstFile")) return {1, With(facts, {{kOutputFact, "C:\\Second\\"}})};
    // "English-Russian" read as empty: "Russian-English" is read.
    if (call.Is("GetPrivateProfileString")) return {1, With(facts, {{kOutputFact, "C:\\Other\\"}})};
    return sweep.NoEffect();
  });
}

TEST_F(EmulatedFaultSweep, Internal012) {
  const Scenario scenario{
      [] {}, [] { return ::Internal012(support::ScratchDir().c_str(), "C:\\K\\k.exe"); }, {}};
  const Sweep sweep("Internal012", scenario);
  ASSERT_EQ(sweep.Unfaulted().result, 1);
  ASSERT_EQ(sweep.Unfaulted().facts.count(FileFact(Scratch("Folvan32.uni"))), 1u);
  sweep.Run([&](const Call& call) { return sweep.Stops(call, 0); });
}

// Internal010 makes no platform call, so no failure can be injected into it: what holds it is
// that it calls nothing and leaves the machine as a run of nothing does.
TEST_F(EmulatedFaultSweep, Internal010CallsNothingAndChangesNothing) {
  const Sweep sweep("Internal010", {[] {}, [] { return ::Internal010(); }, {}});
  EXPECT_EQ(sweep.Unfaulted().result, 0);
  EXPECT_TRUE(sweep.Unfaulted().calls.empty());
  const Outcome nothing = Play({[] {}, [] { return 0; }, {}}, [] {});
  EXPECT_TRUE(sweep.Unfaulted().facts == nothing.facts)
      << Diff(nothing.facts, sweep.Unfaulted().facts);
}

// ---------------------------------------------------------------------------------------------
// Internal007: a plain font, two TrueType fonts, two substitutes.

const IniFile kFontList = {
    {"Fonts", {{"sweep.fon", "Sweep Plain"}}},
    {"TrueTypes", {{"sweepa.ttf", "Sweep A"}, {"C:\\ANY\\sweepb.ttf", "Sweep B"}}},
    {"FontSubstitutes", {{"Sweep Cyr,204", "Sweep A"}, {"Sweep Other,204", "Sweep B"}}},
};

Scenario FontsOf(const IniFile& list) {
  const std::string path = Scratch("fonts.inf");
  return {[=] {
            for (const char* name : {"sweep.fon", "sweepa.ttf", "sweepb.ttf"}) {
              ASSERT_TRUE(support::PutFontFile(support::FontsDir() + "\\" + name));
            }
            ASSERT_TRUE(support::WriteFile(path, Text(list)));
          },
          [=] { return ::Internal007(path.c_str(), 0); },
          {path}};
}

TEST_F(EmulatedFaultSweep, Internal007) {
  const Sweep sweep("Internal007", FontsOf(kFontList));
  const Facts& facts = sweep.Unfaulted().facts;
  ASSERT_EQ(sweep.Unfaulted().result, 1);
  ASSERT_EQ(facts.at(WinIniFact("Fonts", "Sweep B")), "C:\\ANY\\sweepb.ttf");
  ASSERT_EQ(facts.at(WinIniFact("FontSubstitutes", "Sweep Other,204")), "Sweep B");
  ASSERT_EQ(facts.at("message sent " + std::to_string(platform::WM_FONTCHANGE)), "3");

  // The WIN.INI entry each write makes, in order.
  std::vector<std::string> written;
  for (const IniSection& section : kFontList) {
    for (const IniEntry& entry : section.entries) {
      written.push_back(section.name == "FontSubstitutes" ? WinIniFact(section.name, entry.name)
                                                          : WinIniFact("Fonts", entry.text));
    }
  }
  const std::vector<Read> reads = Reads(kFontList, {0, 1, 2}, false);
  sweep.Run([&](const Call& call) -> Expected {
    if (call.Is("GetPrivateProfileString")) {
      const Read read = ReadOf(call, reads);
      // A key list read as empty: the section counts as missing. An empty value stops the call.
      if (read.entry < 0) return sweep.AsIn(Play(FontsOf(ReadGaveNothing(kFontList, read)), [] {}));
      return sweep.Stops(call, 0);
    }
    // Unloading a font that is not loaded, deleting a resource file that is not there.
    if (call.Is("RemoveFontResource") || call.Is("DeleteFile")) return sweep.NoEffect();
    // Not looked at: the entry is not listed, or the broadcast not sent.
    if (call.Is("WriteProfileString")) {
      return {1, With(facts, {{written.at(call.Occurrence() - 1), std::nullopt}})};
    }
    if (call.Is("SendMessageTimeout")) {
      return {1, With(facts, {{"message sent " + std::to_string(platform::WM_FONTCHANGE), "2"}})};
    }
    return sweep.Stops(call, 0);
  });
}

}  // namespace
