// A setup scenario (a TOML file, docs/scenarios.md): the machine a setup starts on, the exports
// it calls in order with their arguments, and what each step is expected to leave. Reading one
// checks everything that can be checked without running it, so a mistake is said with the file,
// line and key before any machine is made. `ardentix test` runs them (cli/commands/test.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "winrules/regfile.h"

namespace ardentix::cli {

// Where a key or table of the scenario stands: for messages.
struct Where {
  int line = 0;
  int column = 0;
};

// A file put on the machine before the first step: a host file's bytes, given text, or a font
// file the machine can load.
struct StartFile {
  Where where;
  std::string path;  // on the machine, in the scenario's code page
  std::string bytes;
};

// An INI entry written before the first step.
struct StartIni {
  std::string file;  // a machine path, or a bare name (in the Windows folder)
  std::string section;
  std::string key;
  std::string value;
};

struct ScenarioMachine {
  std::string from;         // a saved machine folder on the host; empty: a fresh machine
  std::string import_file;  // a .reg file on the host, imported after the machine is made
  std::vector<winrules::regfile::Key> imported;  // its keys
  std::string office;                // "", "word7", "excel7" or "both", as machine new --office
  std::vector<std::string> running;  // window classes open from the start
  int code_page = 1252;
  std::vector<StartFile> files;
  std::vector<StartIni> ini;
};

// The expected state of one registry key after a step.
struct ExpectedValue {
  std::string name;  // "" for the default value
  bool absent = false;
  std::uint32_t type = 0;
  std::string data;  // the bytes as stored (a string with its terminating NUL)
};
struct ExpectedKey {
  Where where;
  std::string path;  // as the registry keeps it (HKLM spelled out, HKCR as its key)
  bool absent = false;
  bool exact = false;  // the key holds these values and no other
  std::vector<ExpectedValue> values;
};

// A .reg file the registry is compared with on the keys it names; below each of `subtrees`,
// exactly its keys.
struct Golden {
  Where where;
  std::string host_file;  // as given, relative to the scenario's folder
  std::string resolved;   // the host path
  std::vector<std::string> subtrees;
  bool missing = false;  // the file is not there yet (read with `allow_missing_goldens`)
  std::vector<winrules::regfile::Key> keys;
};

struct ExpectedFile {
  Where where;
  std::string path;
  bool absent = false;
  std::optional<std::string> bytes;   // text = or host =
  std::optional<std::string> sha256;  // lower-case hex
  std::optional<std::uint64_t> size;
};

struct ExpectedIni {
  Where where;
  std::string file;
  std::string section;
  std::string key;
  std::optional<std::string> value;  // nullopt: the entry is absent
};

struct ExpectedBox {
  std::string text;     // UTF-8, found in the box's text
  std::string caption;  // UTF-8, found in the caption; empty: any
  int answer = 0;       // the button it was answered with; 0: any
};

struct Step {
  Where where;
  std::string call;   // the export's name as the library spells it
  std::string label;  // "step 2 (DoReg)"
  // Arguments, each only where the export takes it.
  std::string script, path0, path4, folder, path, list, source;
  bool has_source = false;
  int flag = 0;
  bool substitutes_only = false;
  char code = 0;
  std::vector<std::string> running;  // window classes opened before the call (left open)
  std::vector<std::string> answers;  // retry, cancel, close:CLASS (before its answer)
  // What the step is expected to give back and leave.
  std::optional<int> result;
  std::optional<std::string> output;  // the path a GetFolder or Internal015 writes
  std::vector<ExpectedKey> registry;
  std::optional<Golden> golden;
  std::vector<ExpectedFile> files;
  std::vector<ExpectedIni> ini;
  std::optional<std::vector<ExpectedBox>> boxes;  // the boxes shown during the step, in order
  std::vector<std::string> fonts;                 // fonts loaded after the step
  bool clean = false;                             // the machine is as it started, but for `except`
  std::vector<std::string> except;
};

struct Scenario {
  std::string file;    // as given
  std::string folder;  // the host folder relative paths are read from
  std::string name;
  std::string description;
  ScenarioMachine machine;
  std::vector<Step> steps;
};

// The machine's own folders, which a path of a scenario may start with as {windows}, {system},
// {temp} or {fonts} (their case aside): they differ between the model machine and a real system.
struct MachineFolders {
  std::string windows;
  std::string system;
  std::string temp;
  std::string fonts;
};
// `path` with its leading folder name replaced (no trailing backslash is kept); other paths as
// they are.
std::string ExpandFolders(const std::string& path, const MachineFolders& folders);

// Reads a scenario file; nullopt with `error` set to "FILE:LINE:COLUMN: message" naming the key.
// With `allow_missing_goldens` (test --update) a golden file that is not there yet is no error.
std::optional<Scenario> ReadScenario(const std::string& file, bool allow_missing_goldens,
                                     std::string* error);

// The scenario files a path names: the file, or the *.toml files below a folder, sorted.
// A path that names no scenario goes to `errors`, with why.
std::vector<std::string> ScenarioFiles(const std::vector<std::string>& paths,
                                       std::vector<std::pair<std::string, std::string>>* errors);

}  // namespace ardentix::cli
