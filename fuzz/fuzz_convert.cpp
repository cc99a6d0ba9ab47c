// The converter both ways on fuzzed bytes, each result read back through the engine.
//
// A .reg file to a script (ConvertRegBytes): a file the .reg reader refuses is refused with the
// same line; otherwise every problem names a key or value line of the file, and on the machine
// it was made for the script's DoReg gives the registry that importing the file's writes gives,
// but for what a "not converted" problem names (each key deletion among them). Its UndoReg then
// leaves every key and value the machine held before, and takes away every value the script
// wrote but those a problem names ("not undone" or "not converted"): the converter's promise.
//
// A script to .reg files (ConvertScriptOnMachine): a script whose DoReg or UndoReg fails gives
// no text; otherwise the apply file, parsed by the .reg reader and imported into the registry as
// it was, gives the registry DoReg leaves, and the undo file imported into that gives the one
// UndoReg leaves, in either form. Only the 5.00 form may be refused (it has no character for a
// byte the code page leaves undefined), and then REGEDIT4 is not.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands/convert.h"
#include "fuzz/fuzz_machine.h"
#include "module/exports.h"
#include "winrules/ascii.h"
#include "winrules/regfile.h"

namespace {

namespace regfile = winrules::regfile;
using regfile::Key;

constexpr char kFilePath[] = "C:\\FUZZ\\CONVERTED.SRG";
constexpr char kScriptPath[] = "C:\\FUZZ\\SCRIPT.SRG";
// Context texts: none, folders of the machine or not, and texts a script cannot hold.
constexpr const char* kContexts[] = {
    "", "C:\\Program Files\\Example\\", "C:\\Data", "C:\\WINDOWS\\", "C:\\WINDOWS\\FONTS\\",
    "C:\\A$B\\", "\"C:\\Quoted\\\"", "C:\\Program Files\\Example\\\\",
};
constexpr int kCodePages[] = {1252, 1251};
// The machine may hold some of a file's first keys already: one bit of a byte each.
constexpr std::size_t kPreloadableKeys = 8;
// A value name no file holds: it marks where the machine files each key of a file.
constexpr char kMarker[] = "\x01\x02key";

// The registry case-blind, as it matches names: path -> value name -> (type, data).
using Values = std::map<std::string, std::pair<std::uint32_t, std::string>>;
using Registry = std::map<std::string, Values>;

Registry Normalized(const std::vector<Key>& keys) {
  Registry registry;
  for (const Key& key : keys) {
    Values& values = registry[winrules::AsciiLowered(key.path)];
    for (const regfile::Value& value : key.values) {
      values[winrules::AsciiLowered(value.name)] = {value.type, value.data};
    }
  }
  return registry;
}

std::vector<Key> Plus(std::vector<Key> keys, const std::vector<Key>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// The registry after importing `keys` into `base`, as the machine's own import gives it.
Registry Imported(const std::vector<Key>& base, const std::vector<Key>& keys) {
  emu::RestoreRegistry(Plus(base, keys));
  return Normalized(emu::RegistrySnapshot());
}

const std::pair<std::uint32_t, std::string>* Find(const Registry& registry, const std::string& path,
                                                  const std::string& name) {
  const auto key = registry.find(path);
  if (key == registry.end()) return nullptr;
  const auto value = key->second.find(name);
  return value == key->second.end() ? nullptr : &value->second;
}

// Where a .reg file's keys and values stand, by the path the machine files each key under
// (lowered), so that a difference in the registry can be traced to the lines that wrote it.
struct FileLines {
  std::map<std::string, std::vector<int>> key_lines;
  std::map<std::pair<std::string, std::string>, std::vector<int>> value_lines;
};

FileLines LinesByMachinePath(const std::vector<Key>& keys, const regfile::SourceLines& lines) {
  // One import of the keys with a marker value each: the machine says where it files them.
  std::vector<Key> marked;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k].is_delete) continue;
    marked.push_back({keys[k].path, false, {{kMarker + std::to_string(k), 1, "", false}}});
  }
  emu::RestoreRegistry(marked);
  std::map<std::size_t, std::string> filed;
  for (const Key& key : emu::RegistrySnapshot()) {
    for (const regfile::Value& value : key.values) {
      if (!value.name.starts_with(kMarker)) continue;
      filed[std::stoul(value.name.substr(sizeof kMarker - 1))] = winrules::AsciiLowered(key.path);
    }
  }
  FileLines out;
  for (const auto& [k, path] : filed) {
    out.key_lines[path].push_back(lines.keys[k]);
    for (std::size_t v = 0; v < keys[k].values.size(); ++v) {
      // The machine keeps a name up to a NUL in it.
      const std::string name = keys[k].values[v].name.c_str();
      out.value_lines[{path, winrules::AsciiLowered(name)}].push_back(lines.values[k][v]);
    }
  }
  return out;
}

bool AnyNamed(const std::vector<int>& lines, const std::set<int>& named) {
  for (const int line : lines) {
    if (named.count(line) != 0) return true;
  }
  return false;
}

// A value that differs is excused by a problem on its key's line or on a line that writes it.
bool ValueExcused(const FileLines& file, const std::string& path, const std::string& name,
                  const std::set<int>& named) {
  const auto key = file.key_lines.find(path);
  if (key != file.key_lines.end() && AnyNamed(key->second, named)) return true;
  const auto value = file.value_lines.find({path, name});
  return value != file.value_lines.end() && AnyNamed(value->second, named);
}

// A key there in one registry only is excused by a problem on the line of a key at or below it.
bool KeyExcused(const FileLines& file, const std::string& path, const std::set<int>& named) {
  for (const auto& [key, lines] : file.key_lines) {
    const bool at_or_below = key == path || (key.size() > path.size() && key.starts_with(path) &&
                                             key[path.size()] == '\\');
    if (at_or_below && AnyNamed(lines, named)) return true;
  }
  return false;
}

void CheckCall(const char* call, int result) {
  FUZZ_CHECK(result == 1, std::string(call) + " of the converted script returns " +
                              std::to_string(result));
  FUZZ_CHECK(emu::OpenKeyHandles() == 0, std::string(call) + ": a registry key was left open");
}

// Returns the script made (empty when the file does not parse).
std::string RegToScript(std::string_view bytes, int code_page, const std::string& path0,
                        const std::string& path4, std::uint8_t preloaded_keys,
                        bool preload_same_data) {
  fuzz::MachineRun run;
  std::vector<Key> keys;
  regfile::ParseError error;
  regfile::SourceLines lines;
  const bool parses = regfile::ParseFile(bytes, code_page, &keys, &error, nullptr, nullptr, &lines);

  // The machine may hold some of the file's keys already, with other data or the same.
  std::vector<Key> before = fuzz::BootedRegistry();
  for (std::size_t k = 0; parses && k < kPreloadableKeys && k < keys.size(); ++k) {
    if (keys[k].is_delete || ((preloaded_keys >> k) & 1) == 0) continue;
    Key held{keys[k].path, false, {}};
    for (const regfile::Value& value : keys[k].values) {
      if (value.is_delete) continue;
      const regfile::Value other{value.name, 1, std::string("old\0", 4), false};
      held.values.push_back(preload_same_data ? value : other);
    }
    before.push_back(std::move(held));
  }
  emu::RestoreRegistry(before);
  before = emu::RegistrySnapshot();

  const ardentix::cli::RegConversion converted =
      ardentix::cli::ConvertRegBytes(bytes, code_page, "fuzz.reg", path0, path4);
  FUZZ_CHECK(converted.parsed == parses, "the converter and the .reg reader disagree on parsing");
  if (!parses) {
    FUZZ_CHECK(converted.error.line == error.line && converted.error.message == error.message,
               "the converter refuses the file at another line than the .reg reader");
    return "";
  }
  FUZZ_CHECK(Normalized(emu::RegistrySnapshot()) == Normalized(before),
             "converting changed the machine's registry");

  // Every problem names a line that holds a key or a value of the file.
  std::set<int> item_lines;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    item_lines.insert(lines.keys[k]);
    item_lines.insert(lines.values[k].begin(), lines.values[k].end());
  }
  std::set<int> not_converted;
  std::set<int> any_problem;
  for (const ardentix::cli::ConvertProblem& problem : converted.script.problems) {
    FUZZ_CHECK(item_lines.count(problem.line) != 0,
               "a problem names line " + std::to_string(problem.line) +
                   ", which holds no key or value: " + problem.text);
    const bool skipped = problem.text.starts_with("not converted: ");
    FUZZ_CHECK(skipped || problem.text.starts_with("not undone: "),
               "a problem says neither 'not converted' nor 'not undone': " + problem.text);
    if (skipped) not_converted.insert(problem.line);
    any_problem.insert(problem.line);
  }
  // A script only writes: each key deletion of the file is named.
  std::vector<Key> writes;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (!keys[k].is_delete) {
      writes.push_back(keys[k]);
    } else {
      FUZZ_CHECK(not_converted.count(lines.keys[k]) != 0, "a key deletion is not named");
    }
  }

  const FileLines file = LinesByMachinePath(keys, lines);
  const Registry expected = Imported(before, writes);
  emu::RestoreRegistry(before);
  run.PutFile(kFilePath, converted.script.text);
  const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
  CheckCall("DoReg", DoReg(kFilePath, &context, 0));
  const Registry applied = Normalized(emu::RegistrySnapshot());

  // Applied: what the import gives, but for what is named as not converted.
  for (const Registry* one : {&expected, &applied}) {
    const Registry& other = one == &expected ? applied : expected;
    for (const auto& [path, values] : *one) {
      if (other.count(path) == 0) {
        FUZZ_CHECK(KeyExcused(file, path, not_converted),
                   "key " + path + (one == &expected ? " is imported but not written by the script"
                                                     : " is written by the script, not imported"));
        continue;
      }
      for (const auto& [name, data] : values) {
        const auto* there = Find(other, path, name);
        if (there != nullptr && *there == data) continue;
        FUZZ_CHECK(ValueExcused(file, path, name, not_converted),
                   "value \"" + name + "\" of " + path +
                       " differs between the import and the script, and no line is named");
      }
    }
  }

  // Undone: everything the machine held stays; what the script wrote goes unless it is named.
  CheckCall("UndoReg", UndoReg(kFilePath, &context, 0));
  const Registry undone = Normalized(emu::RegistrySnapshot());
  const Registry held = Normalized(before);
  for (const auto& [path, values] : held) {
    FUZZ_CHECK(undone.count(path) != 0, "the undo deleted key " + path + ", held before");
    for (const auto& [name, data] : values) {
      FUZZ_CHECK(Find(undone, path, name) != nullptr,
                 "the undo deleted value \"" + name + "\" of " + path + ", held before");
    }
  }
  for (const auto& [path, values] : undone) {
    for (const auto& [name, data] : values) {
      const auto* old = Find(held, path, name);
      if (old != nullptr && *old == data) continue;
      FUZZ_CHECK(ValueExcused(file, path, name, any_problem),
                 "the undo leaves value \"" + name + "\" of " + path + ", and no line is named");
    }
  }
  return converted.script.text;
}

// The keys a .reg text of the converter holds; it must parse.
std::vector<Key> ParsedBack(const std::string& text, int format, int code_page, const char* what) {
  std::vector<Key> keys;
  regfile::ParseError error;
  std::vector<regfile::MissingCharacter> missing;
  regfile::Form form = regfile::Form::kRegedit4;
  FUZZ_CHECK(regfile::ParseFile(text, code_page, &keys, &error, &missing, &form),
             std::string(what) + " does not parse: line " + std::to_string(error.line) + ": " +
                 error.message);
  FUZZ_CHECK(form == (format == 5 ? regfile::Form::kVersion5 : regfile::Form::kRegedit4),
             std::string(what) + " is not in the form asked for");
  FUZZ_CHECK(missing.empty(), std::string(what) + " holds a character its code page lacks, line " +
                                  (missing.empty() ? "" : std::to_string(missing[0].line) + ": U+" +
                                                              std::to_string(missing[0].point)));
  return keys;
}

void ScriptToReg(std::string_view script, int format, int code_page, const std::string& path0,
                 const std::string& path4) {
  fuzz::MachineRun run;
  run.PutFile(kScriptPath, script);
  const std::vector<Key> before = emu::RegistrySnapshot();
  const ardentix::cli::RegOutput converted =
      ardentix::cli::ConvertScriptOnMachine(kScriptPath, format, code_page, path0, path4);

  // The same runs again from the same registry, for the registries they leave.
  emu::RestoreRegistry(before);
  const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
  const int applied = DoReg(kScriptPath, &context, 0);
  const std::vector<Key> after = emu::RegistrySnapshot();
  const int undone = UndoReg(kScriptPath, &context, 0);
  const std::vector<Key> after_undo = emu::RegistrySnapshot();
  FUZZ_CHECK(applied == converted.applied && undone == converted.undone,
             "the converter's runs of the script end otherwise than the exports'");
  if (applied != 1 || undone != 1) {
    FUZZ_CHECK(converted.apply_text.empty() && converted.undo_text.empty(),
               "a script whose run fails gives a .reg text");
    return;
  }
  if (!converted.refused.empty()) {
    // Only the 5.00 form lacks characters; REGEDIT4 keeps any byte.
    FUZZ_CHECK(converted.apply_text.empty() && converted.undo_text.empty(),
               "a refused conversion gives a .reg text");
    FUZZ_CHECK(format == 5, "a REGEDIT4 file is refused: " + converted.refused);
    emu::RestoreRegistry(before);
    FUZZ_CHECK(ardentix::cli::ConvertScriptOnMachine(kScriptPath, 4, code_page, path0, path4)
                   .refused.empty(),
               "the REGEDIT4 form is refused too");
    return;
  }
  const std::vector<Key> apply =
      ParsedBack(converted.apply_text, format, code_page, "the apply file");
  FUZZ_CHECK(Imported(before, apply) == Normalized(after),
             "the apply file imported does not give the registry DoReg leaves");
  const std::vector<Key> undo = ParsedBack(converted.undo_text, format, code_page, "the undo file");
  FUZZ_CHECK(Imported(after, undo) == Normalized(after_undo),
             "the undo file imported does not give the registry UndoReg leaves");
}

// Pieces of names and texts that the reader, the engine or the converter treats specially.
constexpr const char* kPieces[] = {
    "x", "\\", "\\\\", "\"", "`", "'", "$", "$0", " ", "\t", ";", "[", "]", "=", "@",
    "dword:1", "C:\\WINDOWS\\", "C:\\WINDOWS\\FONTS\\", "C:\\Program Files\\Example\\",
    "C:\\Data", "\r\n", "\x81", "\xe9",
};
// Where built keys go: the machine's own keys, the shared ones, a root itself.
constexpr const char* kKeyBases[] = {
    "HKEY_CURRENT_USER\\Software\\Meridane", "HKEY_LOCAL_MACHINE\\Software\\Meridane",
    "HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE\\Software\\Classes",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Office", "HKEY_CURRENT_USER\\Software",
    "HKEY_CURRENT_USER", "HKEY_USERS\\.DEFAULT",
};
constexpr int kMaxBuiltKeys = 6;
constexpr int kMaxBuiltComponents = 3;
constexpr int kMaxBuiltValues = 4;
constexpr int kMaxPieces = 4;
constexpr std::size_t kMaxPieceLength = 12;

std::string BuiltText(FuzzedDataProvider& input) {
  std::string text;
  const int pieces = input.ConsumeIntegralInRange<int>(0, kMaxPieces);
  for (int i = 0; i < pieces; ++i) {
    text += input.ConsumeBool() ? std::string(input.PickValueInArray(kPieces))
                                : input.ConsumeRandomLengthString(kMaxPieceLength);
  }
  return text;
}

// Keys as a .reg file holds them: mostly strings and dwords, now and then another type or a
// deletion, with names and texts built of the pieces above and fuzzed bytes.
std::vector<Key> BuiltKeys(FuzzedDataProvider& input) {
  std::vector<Key> keys(input.ConsumeIntegralInRange<int>(1, kMaxBuiltKeys));
  for (Key& key : keys) {
    key.path = input.PickValueInArray(kKeyBases);
    const int components = input.ConsumeIntegralInRange<int>(0, kMaxBuiltComponents);
    for (int c = 0; c < components; ++c) {
      std::string component = BuiltText(input);
      std::erase(component, '\\');  // the path's separator
      key.path += "\\" + (component.empty() ? std::string("k") : component);
    }
    key.is_delete = input.ConsumeIntegralInRange<int>(0, 7) == 0;
    if (key.is_delete) continue;
    key.values.resize(input.ConsumeIntegralInRange<int>(0, kMaxBuiltValues));
    for (regfile::Value& value : key.values) {
      value.name = input.ConsumeIntegralInRange<int>(0, 5) == 0 ? "" : BuiltText(input);
      const int kind = input.ConsumeIntegralInRange<int>(0, 9);
      if (kind == 0) {
        value.is_delete = true;
      } else if (kind == 1) {
        value.type = platform::REG_BINARY;
        value.data = BuiltText(input);
      } else if (kind <= 4) {
        value.type = platform::REG_DWORD;
        value.data = input.ConsumeBytesAsString(4);
        value.data.resize(4, '\0');
      } else {
        value.type = platform::REG_SZ;
        value.data = BuiltText(input) + '\0';
      }
    }
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The options come from the input's end, so a seed file keeps its beginning.
  FuzzedDataProvider input(data, size);
  // Most inputs are file bytes; some build a .reg file of keys, so that it always parses.
  const bool built = input.ConsumeIntegralInRange<int>(0, 3) == 1;
  const int code_page = input.PickValueInArray(kCodePages);
  const int format = input.ConsumeBool() ? 5 : 4;
  const std::string path0 = input.PickValueInArray(kContexts);
  const std::string path4 = input.PickValueInArray(kContexts);
  // Most runs on the fresh machine; else it holds some of the file's first keys already.
  const std::uint8_t preloaded_keys =
      input.ConsumeIntegralInRange<int>(0, 7) < 5 ? 0 : input.ConsumeIntegral<std::uint8_t>();
  const bool preload_same_data = input.ConsumeBool();

  if (built) {
    // A built file in either form; the script made of it goes back to .reg files.
    const std::vector<Key> keys = BuiltKeys(input);
    const std::string file =
        format == 5 ? regfile::FormatVersion5(keys, code_page) : regfile::Format(keys);
    const std::string script =
        RegToScript(file, code_page, path0, path4, preloaded_keys, preload_same_data);
    ScriptToReg(script, format, code_page, path0, path4);
    return 0;
  }
  // Both ways on the bytes: a .reg file is a script too, and a script no .reg file.
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  RegToScript(bytes, code_page, path0, path4, preloaded_keys, preload_same_data);
  ScriptToReg(bytes, format, code_page, path0, path4);
  return 0;
}
