// convert: registry files to registry scripts (the conversion is convert_reg.cpp's) and back: a
// script becomes the .reg files of what DoReg and UndoReg do to a copy of the machine.
#include "cli/commands/convert.h"
#include "cli/commands.h"
#include "cli/commands/handlers.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "cli/key_index.h"
#include "cli/lint/lint.h"
#include "cli/report.h"
#include "cli/status.h"
#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"
#include "platform/platform.h"
#include "regscript/regscript.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/profile.h"
#include "winrules/regfile.h"
#include "winrules/rootkeys.h"
#include "winrules/winpath.h"

namespace ardentix::cli {
namespace {

namespace fs = std::filesystem;
namespace regfile = winrules::regfile;
using regfile::Key;
using regfile::Value;

// ---------------------------------------------------------------------------------------------
// Host files.

// Written whole or not at all: a partial file is removed.
bool WriteHost(const std::string& path, std::string_view bytes) {
  // The bytes go first to a sibling PATH.part, and PATH itself is only touched by the rename
  // below, so a failed write leaves any earlier file at PATH as it was; a .part left from an
  // earlier run is truncated and reused.
  const std::string part = path + ".part";
  {
    // The stream lives only in this block, so it is closed and its buffer written out before the
    // rename.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream failed, and flush catches buffered bytes that could
    // not be written; either way the partial .part is removed.
    if (!out || !out.flush()) {
      std::error_code ignored;
      fs::remove(part, ignored);
      return false;
    }
  }
  std::error_code error;
  // std::filesystem::rename replaces an existing regular file at PATH, which is how a target that
  // --force allows gets overwritten.
  fs::rename(part, path, error);
  if (error) fs::remove(part, error);
  return !error;
}

// `path` with its last extension (if any) replaced by `extension`.
std::string WithExtension(const std::string& path, const std::string& extension) {
  // replace_extension swaps only the last extension, or adds one: "dir/setup.srg" with ".reg"
  // gives "dir/setup.reg", "notes" gives "notes.reg", "a.tar.gz" gives "a.tar.reg".
  fs::path replaced(path);
  replaced.replace_extension(extension);
  return replaced.string();
}

// The undo file beside the apply file: NAME-undo.EXT.
std::string UndoPath(const std::string& apply) {
  const fs::path path(apply);
  // The suffix goes between the stem and the extension, in the same folder: "out/app.reg" gives
  // "out/app-undo.reg"; with no folder the parent is empty and the result is just "app-undo.reg".
  fs::path undo = path.parent_path() / (path.stem().string() + "-undo" + path.extension().string());
  return undo.string();
}

// ---------------------------------------------------------------------------------------------
// Script to .reg

// What `after` holds that `before` does not: each key created, with its values, and in each key
// kept the values added or changed. An import of it into `before` gives `after`'s keys and values.
std::vector<Key> Additions(const std::vector<Key>& before, const std::vector<Key>& after) {
  // The index of `before` maps each key path to the key as FindValue takes it, so each key of
  // `after` is looked up once.
  const KeyIndex old_keys = Index(before);
  std::vector<Key> keys;
  for (const Key& key : after) {
    const auto old = old_keys.find(key.path);
    // The false marks a key to write, not a [-key] deletion; Removals uses true for those.
    Key added{key.path, false, {}};
    for (const Value& value : key.values) {
      const Value* previous = old == old_keys.end() ? nullptr : FindValue(old->second, value.name);
      // A value counts when it is new or its type or data differ: before K{a=1} and after
      // K{a=2,b=3} give K{a=2,b=3}, and an unchanged K gives nothing.
      if (previous == nullptr || previous->type != value.type || previous->data != value.data) {
        added.values.push_back(value);
      }
    }
    // A key new in `after` is kept even with no values, so the import creates it empty; a key that
    // was there already is dropped when nothing in it changed.
    if (old == old_keys.end() || !added.values.empty()) keys.push_back(std::move(added));
  }
  return keys;
}

// What `after` lost from `before`: each topmost key deleted as [-key], and in each key kept the
// values deleted as "name"=- (and any changed, with their new data).
std::vector<Key> Removals(const std::vector<Key>& before, const std::vector<Key>& after) {
  // Both sides are indexed: `after` to tell kept keys from deleted ones, `before` to know whether
  // a deleted key's parent existed.
  const KeyIndex new_keys = Index(after);
  const KeyIndex old_keys = Index(before);
  std::vector<Key> keys;
  for (const Key& key : before) {
    const auto now = new_keys.find(key.path);
    if (now == new_keys.end()) {
      const std::size_t backslash = key.path.rfind('\\');
      // A deleted key is written as [-key] only when its parent is not deleted too (no backslash,
      // a parent absent from `before`, or one still in `after`); otherwise the parent's [-key]
      // removes it. With A, A\B and A\B\C before and only A after, the result is [-A\B] alone.
      const bool top = backslash == std::string::npos ||
                       old_keys.find(key.path.substr(0, backslash)) == old_keys.end() ||
                       new_keys.find(key.path.substr(0, backslash)) != new_keys.end();
      if (top) keys.push_back({key.path, true, {}});
      continue;
    }
    Key changed{key.path, false, {}};
    for (const Value& value : key.values) {
      const Value* kept = FindValue(now->second, value.name);
      if (kept == nullptr) {
        // A value gone from the kept key becomes a deletion: no type, no data, and the deleted
        // flag set.
        changed.values.push_back({value.name, 0, {}, true});
      } else if (kept->type != value.type || kept->data != value.data) {
        // A changed value is written with the type and data it has in `after`, so the import sets
        // it to that.
        changed.values.push_back(*kept);
      }
    }
    // Values the key gained are written as well, so the import brings each kept key to its `after`
    // state, not only removing from it.
    for (const Value& value : now->second->values) {
      if (FindValue(&key, value.name) == nullptr) changed.values.push_back(value);
    }
    if (!changed.values.empty()) keys.push_back(std::move(changed));
  }
  return keys;
}

// What of `keys` the .reg text `text` (read in `code_page`) gives back otherwise, named for a
// message: the first key or value that differs, or the text when it does not parse. nullopt when
// an import of the text gives the keys as they are.
std::optional<std::string> ReadsBackOtherwise(const std::vector<Key>& keys, const std::string& text,
                                              int code_page) {
  std::vector<Key> back;
  // The parse's other outputs are not needed here; a text that does not parse at all is named as a
  // whole.
  if (!regfile::ParseFile(text, code_page, &back, nullptr, nullptr, nullptr)) return "the file";
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // Keys are compared by position, so a key read back at another place counts as differing; an
    // equal key moves on.
    if (k < back.size() && back[k] == keys[k]) continue;
    const bool same_path = k < back.size() && back[k].path == keys[k].path;
    // Only when the path matches does the first differing value get named, as a quoted name (or
    // "@") followed by " of KEY".
    for (std::size_t v = 0; same_path && v < keys[k].values.size(); ++v) {
      if (v >= back[k].values.size() || back[k].values[v] != keys[k].values[v]) {
        return Label(keys[k].values[v].name) + " of " + keys[k].path;
      }
    }
    // A different path, a key the parse lost, or extra values read back while every expected one
    // matched, names the whole key.
    return "key " + keys[k].path;
  }
  // Every expected key matched by now, so a different count means the text holds extra keys.
  if (back.size() != keys.size()) return "the file";
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The command

bool LooksLikeRegFile(std::string_view bytes) {
  // A UTF-16 little-endian byte-order mark counts as a registry file with no header check, since
  // the headers below are compared only as single-byte text.
  if (bytes.starts_with("\xFF\xFE")) return true;
  // A UTF-8 byte-order mark is skipped so that the header after it still matches.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes.starts_with("REGEDIT4") ||
         bytes.starts_with("Windows Registry Editor Version 5.00");
}

// A private copy of the machine in `folder`, or a fresh one with --fresh; false after a message.
bool OpenCopy(const std::string& folder, bool fresh, emu::TemporaryMachine* copy) {
  std::string error;
  // A temporary folder that could not be set up is reported before anything else is tried.
  if (!copy->ok()) {
    Complain(copy->error(), kExitMachine);
    return false;
  }
  if (fresh) {
    // --fresh boots a machine with the default configuration and needs no machine in `folder`.
    if (!copy->Boot(emu::Config(), &error)) {
      Complain(error, kExitMachine);
      return false;
    }
  } else {
    std::error_code ignored;
    // Without machine.ini the folder is not copied, and the message points to machine new or
    // --fresh.
    if (!fs::exists(fs::path(folder) / "machine.ini", ignored)) {
      Complain("no machine in " + folder +
                   ": make one with 'ardentix machine new', or pass --fresh to convert on a "
                   "fresh machine",
               kExitMachine);
      return false;
    }
    if (!copy->CopyFrom(folder, &error)) {
      Complain("cannot copy the machine in " + folder + ": " + error, kExitMachine);
      return false;
    }
  }
  // A fresh machine is the current one already; a copy is opened.
  if (!fresh && !emu::Open(copy->folder(), &error)) {
    Complain(error, kExitMachine);
    return false;
  }
  return true;
}

int ConvertRegFile(const std::string& input, const std::string& bytes, const std::string& output,
                   int code_page, const std::string& path0, const std::string& path4) {
  // Only the input's file name is passed, to be named in the script's first comment.
  const RegConversion converted =
      ConvertRegBytes(bytes, code_page, fs::path(input).filename().string(), path0, path4);
  // A .reg file that cannot be read is the same fault here as in reg import.
  if (!converted.parsed) {
    return Complain(input + ":" + std::to_string(converted.error.line) + ": " +
                        converted.error.message,
                    kExitMachine);
  }
  const ScriptOutput& script = converted.script;
  // The script keeps the machine's ANSI bytes; the terminal is shown them in UTF-8.
  for (const ConvertProblem& problem : script.problems) {
    std::cerr << "ardentix: " << input << ":" << problem.line << ": "
              << winrules::codepage::ToUtf8(problem.text, code_page) << "\n";
  }
  // With --output - the script alone goes to stdout, so it can be piped, and the summary moves to
  // stderr.
  std::ostream& summary = output == "-" ? std::cerr : std::cout;
  if (output == "-") {
    std::cout << script.text;
  } else if (!WriteHost(output, script.text)) {
    return Complain("cannot write " + output, kExitMachine);
  }
  // Each count picks singular or plural: "wrote app.srg: 3 values in 1 key; UNINSTALL deletes 1
  // key tree and 0 values".
  summary << (output == "-" ? "converted " + input : "wrote " + output) << ": " << script.values
          << " value" << (script.values == 1 ? "" : "s") << " in " << script.keys << " key"
          << (script.keys == 1 ? "" : "s") << "; UNINSTALL deletes " << script.trees.size()
          << " key tree" << (script.trees.size() == 1 ? "" : "s") << " and "
          << script.value_deletions << " value" << (script.value_deletions == 1 ? "" : "s")
          << "\n";
  for (const std::string& tree : script.trees) {
    summary << "  UNINSTALL deletes " << winrules::codepage::ToUtf8(tree, code_page)
            << " with all below it (not on the machine)\n";
  }
  // The script has been written by now; problems still make the status kExitFailed, so a caller
  // can tell the conversion was incomplete.
  if (!script.problems.empty()) {
    summary << script.problems.size() << " item" << (script.problems.size() == 1 ? "" : "s")
            << " not converted or not undone (listed above and at the top of the script)\n";
    return kExitFailed;
  }
  return kExitSuccess;
}

int ConvertScript(const std::string& input, const std::string& bytes, const std::string& apply_path,
                  int format, int code_page, const std::string& path0, const std::string& path4) {
  // The script is copied into the machine's temporary folder under its own file name, joined with
  // a backslash: temp_dir "T" and input "dir/setup.srg" give "T\setup.srg".
  std::string script = emu::CurrentConfig().temp_dir;
  if (!script.empty() && script.back() != '\\') script += '\\';
  script += fs::path(input).filename().string();
  if (!emu::WriteFile(script, bytes)) return Complain("cannot copy " + input + " to the machine", kExitMachine);
  const RegOutput converted = ConvertScriptOnMachine(script, format, code_page, path0, path4);
  // Anything but 1 from either export leaves nothing to compare; the message names DoReg when it
  // failed, else UndoReg.
  if (converted.applied != 1 || converted.undone != 1) {
    return Complain(std::string(converted.applied != 1 ? "DoReg" : "UndoReg") + " returns 0 for " +
                        input + " on the machine, so no file would show what it does; see "
                        "'ardentix lint' and 'ardentix plan " +
                        (converted.applied != 1 ? "doreg" : "undoreg") +
                        " --trace'. Nothing written",
                    kExitFailed);
  }
  // A text that would import otherwise stops the command before either file is written.
  if (!converted.refused.empty()) {
    return Complain("cannot write " + apply_path + " and " + UndoPath(apply_path) + ": " +
                        converted.refused + ". Nothing written",
                    kExitFailed);
  }
  const std::string undo_path = UndoPath(apply_path);
  if (!WriteHost(apply_path, converted.apply_text)) {
    return Complain("cannot write " + apply_path, kExitMachine);
  }
  if (!WriteHost(undo_path, converted.undo_text)) {
    std::error_code ignored;
    // The apply file is removed again when the undo file cannot be written, so the pair is never
    // left half written.
    fs::remove(apply_path, ignored);
    return Complain("cannot write " + undo_path, kExitMachine);
  }
  std::cout << "wrote " << apply_path << ": what DoReg writes (" << converted.apply_keys << " key"
            << (converted.apply_keys == 1 ? "" : "s") << ")\n"
            << "wrote " << undo_path << ": what UndoReg then removes (" << converted.undo_keys
            << " key" << (converted.undo_keys == 1 ? "" : "s") << ")\n";
  return kExitSuccess;
}

int Convert(const ParsedArguments& args, const std::string& machine) {
  const std::string& input = args.operands[0];
  // --to defaults to script, so a bare convert FILE expects FILE to be a registry file.
  const std::string to = args.Value("--to").value_or("script");
  if (to != "script" && to != "reg") return UsageError("convert", "--to takes script or reg");
  const std::string format_option = args.Value("--format").value_or("4");
  if (format_option != "4" && format_option != "5") {
    return UsageError("convert", "--format takes 4 or 5");
  }
  // --format only shapes .reg text, so naming it for a script is a usage error, even at its
  // default value.
  if (args.Has("--format") && to != "reg") {
    return UsageError("convert", "--format is for --to reg (a script has one form)");
  }
  // The code page defaults to 1252; a 0 from CodePageValue ends the command with kExitUsage and no
  // further message here.
  const int code_page =
      CodePageValue("convert", "--code-page", args.Value("--code-page").value_or("1252"));
  if (code_page == 0) return kExitUsage;
  std::string output = args.Value("--output").value_or("");
  // --to reg makes two files, which stdout cannot take apart.
  if (output == "-" && to == "reg") {
    return UsageError("convert", "--output - writes a script to stdout; --to reg writes two "
                                 "files (FILE.reg and FILE-undo.reg), and --output names the "
                                 "first");
  }
  std::string reason;
  const std::optional<std::string> bytes = ReadHostFile(input, &reason);
  if (!bytes) return Complain("cannot read " + input + ": " + reason, kExitMachine);
  // The direction is checked against the input's bytes, not its name: each direction refuses an
  // input of the other kind.
  const bool reg_file = LooksLikeRegFile(*bytes);
  if (to == "reg" && reg_file) {
    return UsageError("convert", input + " is a registry file already: 'convert " + input +
                                     "' turns it into a script");
  }
  if (to == "script" && !reg_file) {
    std::cerr << "ardentix: " << input
              << ":1: not a registry file (REGEDIT4 or Windows Registry Editor Version 5.00); "
                 "'convert SCRIPT --to reg' turns a script into one\n";
    return kExitFailed;
  }

  // Without --output the name comes from the input: "setup.reg" gives "setup.srg"; "setup.srg"
  // with --to reg gives "setup.reg" and "setup-undo.reg".
  if (output.empty()) output = WithExtension(input, to == "reg" ? ".reg" : ".srg");
  std::vector<std::string> targets = {output};
  if (to == "reg") targets.push_back(UndoPath(output));
  std::error_code ignored;
  // Every target is checked before any machine is copied or file written: the input itself is
  // refused even with --force, and an existing file needs --force.
  for (const std::string& target : targets) {
    if (target == "-") continue;
    if (fs::exists(target, ignored) && fs::equivalent(target, input, ignored)) {
      return UsageError("convert", target + " is the file being converted; name another with "
                                            "--output");
    }
    if (fs::exists(target, ignored) && !args.Has("--force")) {
      return UsageError("convert", target + " exists (--force replaces it, --output names another)");
    }
  }
  // Both directions work on this copy: a script run changes its registry, and a .reg conversion
  // reads it.
  emu::TemporaryMachine copy("convert");
  if (!OpenCopy(machine, args.Has("--fresh"), &copy)) return kExitMachine;
  const std::string path0 = args.Value("--path0").value_or("");
  const std::string path4 = args.Value("--path4").value_or("");
  if (to == "reg") {
    return ConvertScript(input, *bytes, output, format_option == "5" ? 5 : 4, code_page, path0,
                         path4);
  }
  return ConvertRegFile(input, *bytes, output, code_page, path0, path4);
}

}  // namespace


RegOutput ConvertScriptOnMachine(const std::string& script_path, int format, int code_page,
                                 const std::string& path0, const std::string& path4) {
  RegOutput output;
  // The context holds pointers into path0 and path4, which outlive every call below.
  const ArdentixScriptContext context{path0.c_str(), path4.c_str()};
  // Three snapshots bracket the two runs: before DoReg, after it, and after UndoReg.
  const std::vector<Key> before = emu::RegistrySnapshot();
  output.applied = DoReg(script_path.c_str(), &context, 0);
  const std::vector<Key> after = emu::RegistrySnapshot();
  // UndoReg runs even when DoReg did not return 1, so both results reach the caller.
  output.undone = UndoReg(script_path.c_str(), &context, 0);
  const std::vector<Key> after_undo = emu::RegistrySnapshot();
  // Without two successful runs no text is made, and the caller reports which export failed.
  if (output.applied != 1 || output.undone != 1) return output;
  const std::vector<Key> apply = Additions(before, after);
  // The undo text takes the registry from its state after DoReg to its state after UndoReg, not
  // back to `before`.
  const std::vector<Key> undo = Removals(after, after_undo);
  auto text = [&](const std::vector<Key>& keys) {
    // REGEDIT4 text keeps the bytes as they are, so only the 5.00 form needs the code page.
    return format == 5 ? regfile::FormatVersion5(keys, code_page) : regfile::Format(keys);
  };
  // Each file is read back as an import reads it: the 5.00 form has no character for a byte
  // that the code page leaves undefined, and a file that imports otherwise is not written.
  for (const auto& [keys, what] : {std::pair{&apply, "what DoReg writes"},
                                   std::pair{&undo, "what UndoReg removes"}}) {
    const std::string written = text(*keys);
    // The first text that reads back otherwise ends the loop with its reason in `refused`.
    if (const std::optional<std::string> item = ReadsBackOtherwise(*keys, written, code_page)) {
      output.refused = std::string("in ") + what + ", " + *item + " would import otherwise" +
                       (format == 5 ? " from the 5.00 form (a byte that code page " +
                                          std::to_string(code_page) +
                                          " leaves undefined has no character there; --format 4 "
                                          "keeps the bytes)"
                                    : "");
      return output;
    }
    (keys == &apply ? output.apply_text : output.undo_text) = written;
  }
  // Key counts are taken only once both texts read back as they stand; a [-key] entry counts as
  // one key.
  output.apply_keys = apply.size();
  output.undo_keys = undo.size();
  return output;
}

// The command's entry: the parsed arguments and the folder of the machine to copy or, with
// --fresh, to pass over.
int RunConvertCommand(const CommandCall& call) { return Convert(call.args, call.machine); }

}  // namespace ardentix::cli
