// Reading a scenario file (cli/scenario.h) with toml++: every key is known, every host file is
// read and every machine path stays on the temporary machine before anything runs.
#include "cli/scenario.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "cli/commands.h"
#include "cli/test_machine.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/rootkeys.h"

namespace ardentix::cli {

namespace {

namespace fs = std::filesystem;
using winrules::regfile::Key;

// A mistake in the scenario, where it stands.
struct ScenarioFault {
  Where where;
  std::string message;
};

// Turns the start of a toml++ source region into a Where. The line and column come straight from
// toml++, which counts both from one, and are narrowed to int.
Where At(const toml::source_region& region) {
  return {static_cast<int>(region.begin.line), static_cast<int>(region.begin.column)};
}

// Every check in the reader reports a mistake by throwing from here. The throw leaves the reader
// at once, and ReadScenario catches it and turns it into "file:line:column: message", so no
// partial Scenario is ever returned.
[[noreturn]] void Fail(const toml::node& node, std::string message) {
  throw ScenarioFault{At(node.source()), std::move(message)};
}

// The export a step calls: the arguments it takes, which of them it needs, what it can return.
struct CallSpec {
  // The export's name as written in this table; a step's `call` is matched to it ignoring case,
  // and the step keeps this spelling.
  std::string_view name;
  // The only keys a step of this export may have besides kStepKeys; any other key is an unknown
  // field.
  std::initializer_list<std::string_view> arguments;
  // A subset of `arguments` that must be present; ReadStep fails on the first one missing.
  std::initializer_list<std::string_view> required;
  // The values a step's `result` may expect. For example, Internal010 lists only 0, so `result =
  // 1` on it is refused before anything runs.
  std::initializer_list<int> results;
  bool writes_path = false;  // GetFolder and Internal015 write a path: `output` checks it
};

// The steps a scenario may call, one row per export. ReadStep looks a step's `call` up here, then
// uses the row to check the step's keys, required arguments, result and `output`.
const CallSpec kCalls[] = {
    {"DoReg", {"script", "path0", "path4", "flag"}, {"script"}, {0, 1}},
    {"UndoReg", {"script", "path0", "path4", "flag"}, {"script"}, {0, 1}},
    {"RegisterFolvan", {"folder"}, {"folder"}, {0, 1}},
    {"UnregisterFolvan", {"folder"}, {"folder"}, {0, 1}},
    {"CheckApplicationsActive", {}, {}, {0, 1}},
    {"InstallOfficeSupport", {"source"}, {}, {0, 1}},
    {"Internal007", {"list", "substitutes_only"}, {"list"}, {0, 1}},
    {"Internal010", {}, {}, {0}},
    {"Internal012", {"folder", "path"}, {"folder", "path"}, {0, 1}},
    {"Internal015", {}, {}, {1}, true},
    {"GetFolder", {"code"}, {"code"}, {0, 1}, true},
};

// Every step may have these besides its export's arguments.
constexpr std::string_view kStepKeys[] = {"call",   "name",     "result", "running", "answers",
                                          "output", "registry", "golden", "files",   "ini",
                                          "boxes",  "fonts",    "clean",  "except"};

// Joins keys with ", " for error messages, e.g. {"path", "host"} gives "path, host". It is a
// template so it takes both an initializer_list and the kStepKeys array.
template <typename Keys>
std::string KeyList(const Keys& keys) {
  std::string text;
  // The separator is added only once text is non-empty, so no leading comma appears.
  for (std::string_view key : keys) text += (text.empty() ? "" : ", ") + std::string(key);
  return text;
}

// Every key of `table` is one of `known`.
void CheckKeys(const toml::table& table, std::initializer_list<std::string_view> known,
               std::string_view what) {
  // Stops at the first unknown key, so a table with two wrong keys reports only one of them.
  for (auto&& [key, node] : table) {
    if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
      throw ScenarioFault{At(key.source()), "unknown field '" + std::string(key.str()) + "' in " +
                                                std::string(what) + " (it takes " + KeyList(known) +
                                                ")"};
    }
  }
}

// Reads one parsed scenario into a Scenario, checking as it goes. It holds the scenario's folder,
// against which host file names are resolved, and the code page in which scenario text is turned
// into machine bytes.
class Reader {
 public:
  // `allow_missing_goldens` lets a golden file that does not exist yet pass, marked missing,
  // instead of failing.
  Reader(std::string folder, bool allow_missing_goldens)
      : folder_(std::move(folder)), allow_missing_goldens_(allow_missing_goldens) {}

  // The order matters: [machine] is read first because it sets code_page_. The steps read after it
  // encode their text in that page.
  Scenario Read(const toml::table& root, const std::string& file) {
    Scenario scenario;
    scenario.file = file;
    scenario.folder = folder_;
    // Only these four keys are allowed at the top level.
    CheckKeys(root, {"name", "description", "machine", "step"}, "the scenario");
    // Without `name`, the file's stem is used, e.g. "tests/fonts.toml" gives "fonts".
    scenario.name = OptionalString(root, "name").value_or(fs::path(file).stem().string());
    scenario.description = OptionalString(root, "description").value_or("");
    if (const toml::node* machine = root.get("machine")) {
      scenario.machine = ReadMachine(TableOf(*machine, "machine"));
    }
    // The page is taken from the scenario's machine whether or not a [machine] table was given, so
    // step text matches what the machine stores.
    code_page_ = scenario.machine.code_page;
    const toml::node* steps = root.get("step");
    // A scenario with no steps is refused rather than passing trivially.
    if (steps == nullptr) Fail(root, "the scenario has no [[step]]: it would check nothing");
    const toml::array* list = steps->as_array();
    // Catches `step = {...}` or a scalar where an array of tables was meant.
    if (list == nullptr) Fail(*steps, "step is a list of tables: write each as [[step]]");
    for (const toml::node& step : *list) {
      // Step numbers count from one, taken before the push: the first step is 1.
      scenario.steps.push_back(ReadStep(TableOf(step, "step"), scenario.steps.size() + 1));
    }
    return scenario;
  }

 private:
  // Returns the node as a table or fails, naming `what` in the message.
  const toml::table& TableOf(const toml::node& node, std::string_view what) {
    const toml::table* table = node.as_table();
    if (table == nullptr) Fail(node, std::string(what) + " is a table");
    return *table;
  }

  // Absent gives nullopt, but a present key that is not a string is a fault. So callers that
  // checked the key exists can dereference the result.
  std::optional<std::string> OptionalString(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return std::nullopt;
    const std::optional<std::string> text = node->value<std::string>();
    if (!text) Fail(*node, std::string(key) + " is a string");
    return text;
  }

  // Fails on a missing key; otherwise the dereference cannot be empty, since OptionalString fails
  // on a non-string.
  std::string RequiredString(const toml::table& table, std::string_view key,
                             std::string_view what) {
    if (table.get(key) == nullptr) {
      Fail(table, std::string(what) + " needs " + std::string(key));
    }
    return *OptionalString(table, key);
  }

  // Missing means false; any non-boolean, such as 1 or "true", is a fault.
  bool Flag(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return false;
    const std::optional<bool> value = node->value<bool>();
    if (!value) Fail(*node, std::string(key) + " is true or false");
    return *value;
  }

  // A missing key gives an empty list. Every item must be a string, and the fault points at the
  // first item that is not.
  std::vector<std::string> Strings(const toml::table& table, std::string_view key) {
    std::vector<std::string> strings;
    const toml::node* node = table.get(key);
    if (node == nullptr) return strings;
    // A single string where a list belongs is refused, not wrapped into a list.
    const toml::array* list = node->as_array();
    if (list == nullptr) Fail(*node, std::string(key) + " is a list of strings");
    for (const toml::node& item : *list) {
      const std::optional<std::string> text = item.value<std::string>();
      if (!text) Fail(item, std::string(key) + " is a list of strings");
      strings.push_back(*text);
    }
    return strings;
  }

  // The tables of a list, each checked against `known`.
  std::vector<const toml::table*> Tables(const toml::table& table, std::string_view key,
                                         std::initializer_list<std::string_view> known) {
    // Missing gives no tables. Each item must be a table with only `known` keys.
    std::vector<const toml::table*> tables;
    const toml::node* node = table.get(key);
    if (node == nullptr) return tables;
    const toml::array* list = node->as_array();
    // The message suggests the [[...]] form, since a plain `key = "x"` lands here.
    if (list == nullptr) {
      Fail(*node, std::string(key) + " is a list of tables: write each as [[..." +
                      std::string(key) + "]]");
    }
    for (const toml::node& item : *list) {
      const toml::table& entry = TableOf(item, key);
      CheckKeys(entry, known, std::string(key));
      tables.push_back(&entry);
    }
    return tables;
  }

  // UTF-8 text of the scenario as the machine stores it: bytes of its code page.
  std::string Stored(const toml::node& node, const std::string& text) {
    // Fails on the first character the page lacks, showing its code point as U+ and at least four
    // hexadecimal digits.
    std::string bytes;
    std::vector<winrules::codepage::MissingCharacter> missing;
    // Uses code_page_ as it stands now, so text read before ReadMachine sets the page would use
    // the default 1252.
    winrules::codepage::FromUtf8(text, code_page_, &bytes, &missing);
    if (!missing.empty()) {
      char point[16];
      std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(missing[0].point));
      Fail(node, "'" + text + "' holds " + point + ", which code page " +
                     std::to_string(code_page_) + " has no character for");
    }
    return bytes;
  }

  // A path on the temporary machine: a drive-letter path on C: that the machine can hold.
  std::string MachinePath(const toml::table& table, std::string_view key, std::string_view what) {
    // Checks are made on an expanded copy, but the text as written is what gets stored. So
    // "{windows}\\WIN.INI" is checked as "C:\\WIN.INI" yet kept with its placeholder.
    const std::string text = RequiredString(table, key, what);
    const toml::node& node = *table.get(key);
    // A path in one of the machine's own folders is checked as one on its drive.
    const std::string checked = ExpandFolders(text, {"C:", "C:", "C:", "C:"});
    // A path that is not a machine path at all, such as a host path, is refused first;
    // MachinePathFault then refuses other paths it finds fault with.
    if (!IsMachinePath(checked)) {
      Fail(node, std::string(key) + " = '" + text +
                     "' is outside the temporary machine: give a path on it, such as "
                     "C:\\SETUP\\FILE");
    }
    if (const std::string fault = MachinePathFault(checked); !fault.empty()) {
      Fail(node, std::string(key) + " = '" + text + "' is outside the temporary machine: " + fault);
    }
    return Stored(node, text);
  }

  // An INI file: a machine path, or a bare name the profile calls look for in the Windows
  // folder.
  std::string IniFile(const toml::table& table, std::string_view what) {
    // A name with no \, / or :, such as "WIN.INI", is kept as a bare name.
    const std::string text = RequiredString(table, "file", what);
    // An empty name skips the bare-name branch and goes through the machine-path checks.
    if (text.find_first_of("\\/:") == std::string::npos && !text.empty()) {
      return Stored(*table.get("file"), text);
    }
    return MachinePath(table, "file", what);
  }

  // The bytes of a host file named relative to the scenario's folder.
  std::string HostBytes(const toml::node& node, const std::string& name) {
    // Names are joined to the scenario's folder, so "data/app.srg" next to "tests/x.toml" reads
    // "tests/data/app.srg".
    const std::string path = (fs::path(folder_) / name).string();
    // The reason starts as "it is a folder" and ReadHostFile may replace it; the message uses
    // whatever it holds afterwards.
    std::string reason = "it is a folder";
    const std::optional<std::string> bytes = ReadHostFile(path, &reason);
    // The fault points at the node that named the file, not at the file itself.
    if (!bytes) Fail(node, "missing file " + path + ": " + reason);
    return *bytes;
  }

  std::vector<Key> RegFile(const toml::node& node, const std::string& path,
                           const std::string& bytes) {
    std::vector<Key> keys;
    winrules::regfile::ParseError error;
    // Parsed in the scenario's code page; a parse error is reported as path:line: message, at the
    // naming node's place.
    if (!winrules::regfile::ParseFile(bytes, code_page_, &keys, &error, nullptr, nullptr)) {
      Fail(node, path + ":" + std::to_string(error.line) + ": " + error.message);
    }
    return keys;
  }

  // Reads [machine]: the saved machine to start from, a .reg file to import, office, running
  // programs, files to put in place and INI entries to set.
  ScenarioMachine ReadMachine(const toml::table& table) {
    CheckKeys(table, {"from", "import", "office", "running", "code_page", "files", "ini"},
              "[machine]");
    ScenarioMachine machine;
    if (const toml::node* page = table.get("code_page")) {
      const std::optional<std::int64_t> value = page->value<std::int64_t>();
      // A non-integer code_page gives an empty optional, which equals neither page, so it fails
      // here too. That is why the dereference below cannot be empty.
      if (value != 1251 && value != 1252) Fail(*page, "code_page is 1251 or 1252");
      machine.code_page = static_cast<int>(*value);
    }
    // Set before files and INI entries are read below, since their text is stored in this page.
    code_page_ = machine.code_page;
    if (const std::optional<std::string> from = OptionalString(table, "from")) {
      // The saved machine is resolved relative to the scenario's folder and must be one
      // IsSavedMachine accepts.
      machine.from = (fs::path(folder_) / *from).string();
      std::string reason;
      if (!IsSavedMachine(machine.from, &reason)) {
        Fail(*table.get("from"), "from = '" + *from + "': " + reason);
      }
    }
    if (const std::optional<std::string> file = OptionalString(table, "import")) {
      machine.import_file = (fs::path(folder_) / *file).string();
      // The import file is read and parsed now, so a broken .reg fails before anything runs.
      machine.imported = RegFile(*table.get("import"), machine.import_file,
                                 HostBytes(*table.get("import"), *file));
    }
    machine.office = OptionalString(table, "office").value_or("");
    // An empty office means none; otherwise only the three listed words are allowed.
    if (!machine.office.empty() && machine.office != "word7" && machine.office != "excel7" &&
        machine.office != "both") {
      Fail(*table.get("office"), "office is word7, excel7 or both");
    }
    machine.running = Strings(table, "running");
    for (const toml::table* entry : Tables(table, "files", {"path", "host", "text", "font"})) {
      // The bytes start empty and are filled by the one source below.
      StartFile file{At(entry->source()), MachinePath(*entry, "path", "[[machine.files]]"), ""};
      // Counts the present keys, so two sources or none both fail. `font = false` counts as
      // present.
      const int sources = (entry->get("host") != nullptr) + (entry->get("text") != nullptr) +
                          (entry->get("font") != nullptr);
      if (sources != 1) Fail(*entry, "[[machine.files]] takes one of host, text and font");
      if (const std::optional<std::string> host = OptionalString(*entry, "host")) {
        file.bytes = HostBytes(*entry->get("host"), *host);
      } else if (const std::optional<std::string> text = OptionalString(*entry, "text")) {
        file.bytes = Stored(*entry->get("text"), *text);
      } else if (Flag(*entry, "font")) {
        file.bytes = LoadableFontBytes();
      } else {
        Fail(*entry->get("font"), "font = true puts a font file there; leave it out otherwise");
      }
      machine.files.push_back(std::move(file));
    }
    for (const toml::table* entry : Tables(table, "ini", {"file", "section", "key", "value"})) {
      const std::string_view what = "[[machine.ini]]";
      // The file, section, key and value are all stored in the machine's code page; each of the
      // four is required.
      machine.ini.push_back({IniFile(*entry, what),
                             Stored(*entry, RequiredString(*entry, "section", what)),
                             Stored(*entry, RequiredString(*entry, "key", what)),
                             Stored(*entry, RequiredString(*entry, "value", what))});
    }
    return machine;
  }

  // Reads one [[step]]. It finds the export, checks every key against the export and kStepKeys,
  // and reads the arguments. It then reads the expected result and output, and lastly the
  // expectations.
  Step ReadStep(const toml::table& table, std::size_t number) {
    Step step;
    step.where = At(table.source());
    // The label "[[step]] N" names the step in the error when `call` itself is missing.
    const std::string call = RequiredString(table, "call", "[[step]] " + std::to_string(number));
    const CallSpec* row = nullptr;
    for (const CallSpec& candidate : kCalls) {
      // Matching ignores case, so `call = "getfolder"` picks GetFolder.
      if (winrules::EqualsIgnoringCase(candidate.name, call)) row = &candidate;
    }
    if (row == nullptr) {
      std::string names;
      for (const CallSpec& candidate : kCalls) {
        names += (names.empty() ? "" : ", ") + std::string(candidate.name);
      }
      Fail(*table.get("call"), "unknown step '" + call + "' (a step calls one of " + names + ")");
    }
    step.call = std::string(row->name);
    // E.g. "step 2 (GetFolder) 'fonts folder'": used in every later message about this step.
    step.label = "step " + std::to_string(number) + " (" + step.call + ")";
    if (const std::optional<std::string> name = OptionalString(table, "name")) {
      step.label += " '" + *name + "'";
    }
    // Its export's arguments and what every step has.
    for (auto&& [key, node] : table) {
      const std::string_view name = key.str();
      const bool general =
          std::find(std::begin(kStepKeys), std::end(kStepKeys), name) != std::end(kStepKeys);
      const bool argument =
          std::find(row->arguments.begin(), row->arguments.end(), name) != row->arguments.end();
      // A key passes if it is either general or an argument of this export; the message lists both
      // sets.
      if (!general && !argument) {
        throw ScenarioFault{At(key.source()),
                            "unknown field '" + std::string(name) + "' in " + step.label + " (" +
                                step.call + " takes " +
                                (row->arguments.size() == 0 ? std::string("no arguments")
                                                             : KeyList(row->arguments)) +
                                "; any step may have " + KeyList(kStepKeys) + ")"};
      }
    }
    // Checked after unknown keys, so a misspelt required argument is reported as unknown first.
    for (std::string_view needed : row->required) {
      if (table.get(needed) == nullptr) {
        Fail(table, step.label + " needs " + std::string(needed));
      }
    }
    // Only these four arguments are checked as paths on the temporary machine. The three below are
    // stored as any text.
    if (table.get("script")) step.script = MachinePath(table, "script", step.label);
    if (table.get("folder")) step.folder = MachinePath(table, "folder", step.label);
    if (table.get("list")) step.list = MachinePath(table, "list", step.label);
    if (table.get("source")) {
      step.source = MachinePath(table, "source", step.label);
      step.has_source = true;
    }
    // These keys were already checked present; OptionalString still fails if they are not strings.
    if (table.get("path")) step.path = Stored(*table.get("path"), *OptionalString(table, "path"));
    if (table.get("path0")) {
      step.path0 = Stored(*table.get("path0"), *OptionalString(table, "path0"));
    }
    if (table.get("path4")) {
      step.path4 = Stored(*table.get("path4"), *OptionalString(table, "path4"));
    }
    if (const toml::node* flag = table.get("flag")) {
      // A non-integer flag is refused.
      const std::optional<int> value = flag->value<int>();
      if (!value) Fail(*flag, "flag is a whole number");
      step.flag = *value;
    }
    step.substitutes_only = Flag(table, "substitutes_only");
    if (const std::optional<std::string> code = OptionalString(table, "code")) {
      // Size is counted in UTF-8 bytes, so only a one-byte character passes; e.g. "B" passes and
      // "BC" fails.
      if (code->size() != 1) Fail(*table.get("code"), "code is one character, such as B");
      step.code = (*code)[0];
    }
    step.running = Strings(table, "running");
    if (const toml::node* answers = table.get("answers")) {
      // The list is read first, then ReadAnswers checks the order of its words.
      step.answers = Strings(table, "answers");
      ReadAnswers(*answers, step.answers);
    }
    if (const toml::node* result = table.get("result")) {
      const std::optional<int> value = result->value<int>();
      if (!value) Fail(*result, "result is a whole number");
      // E.g. Internal015 lists only 1, so `result = 0` on it fails with "(it returns 1)".
      if (std::find(row->results.begin(), row->results.end(), *value) == row->results.end()) {
        std::string can;
        for (const int possible : row->results) {
          can += (can.empty() ? "" : " or ") + std::to_string(possible);
        }
        Fail(*result, "result = " + std::to_string(*value) + ": " + step.call +
                          " cannot return it (it returns " + can + ")");
      }
      step.result = *value;
    }
    if (const toml::node* output = table.get("output")) {
      // Only rows with writes_path may have `output`; others fail even if the value is well
      // formed.
      if (!row->writes_path) {
        Fail(*output, "output: " + step.call + " writes no path (GetFolder and Internal015 do)");
      }
      step.output = Stored(*output, *OptionalString(table, "output"));
    }
    ReadExpectations(table, &step);
    return step;
  }

  // retry, cancel, or close:CLASS before the answer it comes with.
  void ReadAnswers(const toml::node& node, const std::vector<std::string>& answers) {
    // Tracks a close:CLASS still waiting for its answer. E.g. ["close:X", "retry"] passes.
    // ["close:X"] fails at the end, and ["close:X", "close:Y", "cancel"] fails at the second
    // close.
    bool pending_close = false;
    for (const std::string& answer : answers) {
      const std::string lowered = winrules::AsciiLowered(answer);
      // Exactly "close:" has size 6 and fails; the prefix is matched ignoring case, and the class
      // kept after it keeps its case.
      if (lowered.starts_with("close:") && answer.size() > 6 && !pending_close) {
        pending_close = true;
      } else if (lowered == "retry" || lowered == "cancel") {
        // A retry or cancel answers any pending close, so a lone "cancel" is fine too.
        pending_close = false;
      } else {
        Fail(node, "answers: '" + answer +
                       "' is not retry, cancel or close:CLASS (one class, before the answer "
                       "it comes with)");
      }
    }
    if (pending_close) Fail(node, "answers: a close:CLASS needs retry or cancel after it");
  }

  // Reads what the machine must show after the step: registry keys, a golden export, files, INI
  // entries, message boxes, fonts, and clean with its exceptions.
  void ReadExpectations(const toml::table& table, Step* step) {
    for (const toml::table* entry :
         Tables(table, "registry", {"key", "values", "absent", "exact"})) {
      step->registry.push_back(ReadKey(*entry));
    }
    if (const toml::node* golden = table.get("golden")) step->golden = ReadGolden(*golden);
    for (const toml::table* entry :
         Tables(table, "files", {"path", "absent", "text", "host", "sha256", "size"})) {
      ExpectedFile file;
      file.where = At(entry->source());
      // Every expected file is a machine path, checked as in [machine].
      file.path = MachinePath(*entry, "path", "[[step.files]]");
      file.absent = Flag(*entry, "absent");
      if (const std::optional<std::string> text = OptionalString(*entry, "text")) {
        file.bytes = Stored(*entry->get("text"), *text);
      }
      if (const std::optional<std::string> host = OptionalString(*entry, "host")) {
        // Text is read first, so giving both fails here, at the entry.
        if (file.bytes) Fail(*entry, "[[step.files]] takes text or host, not both");
        file.bytes = HostBytes(*entry->get("host"), *host);
      }
      if (const std::optional<std::string> hash = OptionalString(*entry, "sha256")) {
        // Exactly 64 digits of either case; stored lowercased so case does not matter later.
        const bool hex =
            hash->size() == 64 && std::all_of(hash->begin(), hash->end(), [](char c) {
              return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            });
        if (!hex) Fail(*entry->get("sha256"), "sha256 is 64 hexadecimal digits");
        file.sha256 = winrules::AsciiLowered(*hash);
      }
      if (const toml::node* size = entry->get("size")) {
        const std::optional<std::int64_t> value = size->value<std::int64_t>();
        // Negative sizes and non-integers are refused before the cast to unsigned.
        if (!value || *value < 0) Fail(*size, "size is a number of bytes");
        file.size = static_cast<std::uint64_t>(*value);
      }
      // An absent file with any content check is contradictory and refused.
      if (file.absent && (file.bytes || file.sha256 || file.size)) {
        Fail(*entry, "an absent file has no text, host, sha256 or size");
      }
      step->files.push_back(std::move(file));
    }
    for (const toml::table* entry :
         Tables(table, "ini", {"file", "section", "key", "value", "absent"})) {
      ExpectedIni ini;
      ini.where = At(entry->source());
      ini.file = IniFile(*entry, "[[step.ini]]");
      ini.section = Stored(*entry, RequiredString(*entry, "section", "[[step.ini]]"));
      ini.key = Stored(*entry, RequiredString(*entry, "key", "[[step.ini]]"));
      const bool absent = Flag(*entry, "absent");
      // Exactly one of `value` and `absent = true` must hold. Both given, or neither (absent false
      // with no value), compares equal and fails.
      if (absent == (entry->get("value") != nullptr)) {
        Fail(*entry, "[[step.ini]] takes value or absent = true");
      }
      if (!absent) ini.value = Stored(*entry->get("value"), *OptionalString(*entry, "value"));
      step->ini.push_back(std::move(ini));
    }
    // A present `boxes` key, even an empty list, makes the list engaged; a missing key leaves it
    // unset.
    if (table.get("boxes") != nullptr) {
      step->boxes.emplace();
      for (const toml::table* entry : Tables(table, "boxes", {"text", "caption", "answer"})) {
        ExpectedBox box;
        box.text = OptionalString(*entry, "text").value_or("");
        box.caption = OptionalString(*entry, "caption").value_or("");
        if (const std::optional<std::string> answer = OptionalString(*entry, "answer")) {
          // Lowercased first, so "Retry" and "RETRY" both map; an unknown word maps to 0 and
          // fails.
          box.answer = ButtonOf(winrules::AsciiLowered(*answer));
          if (box.answer == 0) Fail(*entry->get("answer"), "answer is retry, cancel or ok");
        }
        step->boxes->push_back(std::move(box));
      }
    }
    for (const std::string& font : Strings(table, "fonts")) {
      // All fonts are stored in the machine's code page; a fault points at the `fonts` key.
      step->fonts.push_back(Stored(*table.get("fonts"), font));
    }
    step->clean = Flag(table, "clean");
    for (const std::string& kept : Strings(table, "except")) {
      // A key (with a root name) or a path on the machine.
      step->except.push_back(IsMachinePath(ExpandFolders(kept, {"C:", "C:", "C:", "C:"}))
                                 ? Stored(*table.get("except"), kept)
                                 : winrules::KeptKeyPath(Stored(*table.get("except"), kept)));
    }
    // Exceptions only make sense with clean, so `except` without `clean = true` fails.
    if (!step->except.empty() && !step->clean) {
      Fail(*table.get("except"), "except lists what clean = true allows to differ");
    }
  }

  // Maps the lowercased answer word to a button number; 0 means no such word, which the caller
  // refuses.
  static int ButtonOf(const std::string& answer) {
    if (answer == "ok") return 1;
    if (answer == "cancel") return 2;
    if (answer == "retry") return 4;
    return 0;
  }

  ExpectedKey ReadKey(const toml::table& entry) {
    ExpectedKey key;
    key.where = At(entry.source());
    // KeptKeyPath gives the path in the form expected keys are compared in.
    key.path =
        winrules::KeptKeyPath(Stored(entry, RequiredString(entry, "key", "[[step.registry]]")));
    while (!key.path.empty() && key.path.back() == '\\') key.path.pop_back();
    key.absent = Flag(entry, "absent");
    key.exact = Flag(entry, "exact");
    if (const toml::node* values = entry.get("values")) {
      // Values on an absent key contradict each other and fail.
      if (key.absent) Fail(*values, "an absent key has no values");
      for (auto&& [name, node] : TableOf(*values, "values")) {
        ExpectedValue value;
        // The name "@" stands for the key's unnamed value and is kept as an empty name.
        value.name = name.str() == "@" ? "" : Stored(node, std::string(name.str()));
        ReadData(node, &value);
        key.values.push_back(std::move(value));
      }
    }
    return key;
  }

  // "text" is REG_SZ, a number REG_DWORD, false no such value, a table {type, data} or {hex}.
  void ReadData(const toml::node& node, ExpectedValue* value) {
    // value_exact keeps types apart: 1.0 is not a number here and "1" is not a REG_DWORD, so both
    // fall to the checks below.
    if (const std::optional<std::string> text = node.value_exact<std::string>()) {
      value->type = 1;
      // The stored string gets its terminating NUL, so "ab" becomes 61 62 00 in bytes.
      value->data = Stored(node, *text) + std::string(1, '\0');
    } else if (const std::optional<std::int64_t> number = node.value_exact<std::int64_t>()) {
      value->type = 4;
      value->data = Dword(node, *number);
    } else if (const std::optional<bool> present = node.value_exact<bool>()) {
      // Only false is allowed, meaning the value must not exist; true is refused.
      if (*present) Fail(node, "a value is a string, a number, false (no such value) or a table");
      value->absent = true;
    } else if (const toml::table* table = node.as_table()) {
      CheckKeys(*table, {"type", "data", "hex"}, "a value");
      const std::string type = OptionalString(*table, "type").value_or("");
      static constexpr std::pair<std::string_view, std::uint32_t> kTypes[] = {{"REG_SZ", 1},
                                                                              {"REG_EXPAND_SZ", 2},
                                                                              {"REG_BINARY", 3},
                                                                              {"REG_DWORD", 4},
                                                                              {"REG_MULTI_SZ", 7}};
      const auto found = std::find_if(std::begin(kTypes), std::end(kTypes),
                                      [&](const auto& known) { return known.first == type; });
      if (const std::optional<std::string> hex = OptionalString(*table, "hex")) {
        // With `hex`, the type may be any listed name and defaults to 3 (REG_BINARY) when missing
        // or unknown. `data` is then ignored.
        value->type = found != std::end(kTypes) ? found->second : 3;
        value->data = HexBytes(*table->get("hex"), *hex);
        return;
      }
      // Without hex, a known type and `data` are both required.
      if (found == std::end(kTypes) || table->get("data") == nullptr) {
        Fail(node,
             "a value table is {type = REG_SZ|REG_EXPAND_SZ|REG_MULTI_SZ|REG_DWORD, "
             "data = ...} or {hex = \"01,02\"}");
      }
      value->type = found->second;
      const toml::node& data = *table->get("data");
      if (value->type == 4) {
        const std::optional<std::int64_t> number = data.value_exact<std::int64_t>();
        if (!number) Fail(data, "REG_DWORD data is a number");
        value->data = Dword(data, *number);
      } else if (value->type == 7) {
        // REG_MULTI_SZ data is a list; ["a", "b"] becomes "a\0b\0\0", and an empty list becomes
        // "\0".
        for (const std::string& item : Strings(*table, "data")) {
          value->data += Stored(data, item) + std::string(1, '\0');
        }
        value->data += std::string(1, '\0');
      } else {
        const std::optional<std::string> text = data.value_exact<std::string>();
        if (!text) Fail(data, type + " data is a string");
        value->data = Stored(data, *text) + std::string(1, '\0');
      }
    } else {
      Fail(node, "a value is a string, a number, false (no such value) or a table");
    }
  }

  static std::string Dword(const toml::node& node, std::int64_t number) {
    // Range is that of an unsigned 32-bit value; anything outside, including negatives, fails.
    if (number < 0 || number > 0xFFFFFFFF) Fail(node, "a REG_DWORD is 0 to 4294967295");
    std::string bytes(4, '\0');
    // Little-endian: 258 becomes the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return bytes;
  }

  static std::string HexBytes(const toml::node& node, const std::string& hex) {
    std::string digits;
    for (const char c : hex) {
      // Commas and spaces are dropped before pairing, so "01,02" and "0102" both give the bytes 01
      // 02.
      if (c == ',' || c == ' ') continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) Fail(node, "hex holds '" + hex + "'");
      digits += c;
    }
    // An odd count, such as "1,02" (three digits), fails.
    if (digits.size() % 2 != 0) Fail(node, "hex needs two digits per byte");
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      // Each pair is already known to be hex digits, so stoi cannot throw here.
      bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return bytes;
  }

  // A golden is either a file name or a table {file, subtrees}. Subtree paths are kept-key paths
  // with trailing backslashes removed.
  Golden ReadGolden(const toml::node& node) {
    Golden golden;
    golden.where = At(node.source());
    if (const std::optional<std::string> file = node.value<std::string>()) {
      golden.host_file = *file;
    } else {
      const toml::table& table = TableOf(node, "golden");
      CheckKeys(table, {"file", "subtrees"}, "golden");
      golden.host_file = RequiredString(table, "file", "golden");
      for (const std::string& subtree : Strings(table, "subtrees")) {
        std::string path = winrules::KeptKeyPath(Stored(*table.get("subtrees"), subtree));
        while (!path.empty() && path.back() == '\\') path.pop_back();
        golden.subtrees.push_back(std::move(path));
      }
    }
    // The file is resolved relative to the scenario's folder.
    golden.resolved = (fs::path(folder_) / golden.host_file).string();
    std::error_code error;
    // An error while checking existence counts as a missing file.
    if (!fs::exists(golden.resolved, error)) {
      if (!allow_missing_goldens_) {
        Fail(node, "missing file " + golden.resolved +
                       " (ardentix test --update writes it from the machine)");
      }
      // A missing golden, when allowed, returns with no keys read.
      golden.missing = true;
      return golden;
    }
    // HostBytes joins the folder again to the same relative name, so it reads the file just
    // checked.
    golden.keys = RegFile(node, golden.resolved, HostBytes(node, golden.host_file));
    // Compared as the registry keeps the keys: HKEY_CLASSES_ROOT is a key of the machine's.
    for (Key& key : golden.keys) key.path = winrules::KeptKeyPath(key.path);
    return golden;
  }

  // The scenario's folder; host names are resolved against it.
  std::string folder_;
  bool allow_missing_goldens_;
  // 1252 until a [machine] table sets another page.
  int code_page_ = 1252;
};

}  // namespace

// Replaces a leading placeholder with its folder, matched ignoring case. Trailing backslashes of
// the folder are dropped first. E.g. "{fonts}\\A.TTF" with fonts "C:\\WINDOWS\\FONTS\\" gives
// "C:\\WINDOWS\\FONTS\\A.TTF".
std::string ExpandFolders(const std::string& path, const MachineFolders& folders) {
  const std::pair<std::string_view, const std::string*> names[] = {
      {"{windows}", &folders.windows}, {"{system}", &folders.system}, {"{temp}", &folders.temp},
      {"{fonts}", &folders.fonts}};
  // The first matching name wins, and only a placeholder at the start is expanded; a path without
  // one is returned unchanged.
  for (const auto& [name, folder] : names) {
    if (!winrules::StartsWithIgnoringCase(path, name)) continue;
    std::string expanded = *folder;
    while (!expanded.empty() && expanded.back() == '\\') expanded.pop_back();
    return expanded + path.substr(name.size());
  }
  return path;
}

// Reads and checks a whole scenario. On success it returns it; on failure it leaves *error with a
// "file: ..." or "file:line:column: ..." message and returns nullopt.
std::optional<Scenario> ReadScenario(const std::string& file, bool allow_missing_goldens,
                                     std::string* error) {
  std::string reason = "it is a folder";
  const std::optional<std::string> text = ReadHostFile(file, &reason);
  if (!text) {
    *error = file + ": cannot read the scenario: " + reason;
    return std::nullopt;
  }
  // A bare file name has no parent, so "." is used and host names resolve from the working folder.
  const std::string folder = fs::path(file).parent_path().string();
  try {
    // toml++ throws parse_error on malformed TOML; the reader throws ScenarioFault. Both are
    // caught below.
    const toml::table root = toml::parse(*text, file);
    return Reader(folder.empty() ? "." : folder, allow_missing_goldens).Read(root, file);
  } catch (const toml::parse_error& fault) {
    const Where where = At(fault.source());
    // The reader's words; a bare word where a value belongs is most often a text without quotes.
    const std::string_view said = fault.description();
    *error = file + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " +
             std::string(said) +
             (said.find("could not determine value type") != std::string_view::npos
                  ? " (a text goes in quotes: 'C:\\SETUP\\APP.SRG' or \"...\")"
                  : "");
  } catch (const ScenarioFault& fault) {
    *error = file + ":" + std::to_string(fault.where.line) + ":" +
             std::to_string(fault.where.column) + ": " + fault.message;
  }
  return std::nullopt;
}

// Expands the given paths into scenario files. Folders are walked recursively for .toml files,
// sorted per folder so the order is stable. A path that names an existing non-folder is taken as
// it is, whatever its extension.
std::vector<std::string> ScenarioFiles(const std::vector<std::string>& paths,
                                       std::vector<std::pair<std::string, std::string>>* errors) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code error;
    // An error from is_directory leaves this false, so the path is tried as a file next.
    if (fs::is_directory(path, error)) {
      std::vector<std::string> found;
      // An error stops the walk; files found before it are still used and the folder is reported
      // in errors.
      for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
           it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == ".toml") {
          found.push_back(it->path().string());
        }
      }
      if (error) errors->emplace_back(path, "cannot read the folder: " + error.message());
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::exists(path, error)) {
      files.push_back(path);
    } else {
      // A path that is neither a folder nor an existing file is reported and skipped; the others
      // still run.
      errors->emplace_back(path, "no such scenario file or folder");
    }
  }
  return files;
}

}  // namespace ardentix::cli
