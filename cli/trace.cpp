// The script trace: for each entry the engine will read, its line in the script and how its
// texts expand, worked out with the engine's own text operations before the run; after a run
// that returned 0, the engine's own entry operations replayed to find the entry it stopped at.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/report.h"
#include "platform/emulated/machine.h"
#include "winrules/profile.h"
#include "winrules/rootkeys.h"
#include "winrules/winpath.h"
#include "platform/platform.h"
#include "regscript/regscript.h"

namespace ardentix::cli {
namespace {

// The line of a section header, or of an entry in it, that the reader delivers for the names it
// listed: the first section of a name and the first entry of a key, as the reader finds them.
// "?" only when the file changed between the reads.
std::string LineOf(const winrules::profile::Document& doc, const std::string& section,
                   const std::string* name) {
  const winrules::profile::Section* found = winrules::profile::FindSection(doc, section);
  if (found == nullptr) return "?";
  if (name == nullptr) return std::to_string(found->line);
  const winrules::profile::Entry* entry = winrules::profile::FindKey(*found, *name);
  return entry == nullptr ? "?" : std::to_string(entry->line);
}

std::vector<std::string> NameList(const char* section, const std::string& script) {
  std::vector<char> block(regscript::kListBlockSize, '\0');
  platform::GetPrivateProfileString(section, nullptr, "", block.data(),
                                    static_cast<platform::DWORD>(block.size()), script.c_str());
  std::vector<std::string> names;
  for (const char* name = block.data(); *name != '\0'; name += std::strlen(name) + 1) {
    names.emplace_back(name);
  }
  return names;
}

std::string Text(const char* section, const std::string& name, const std::string& script) {
  std::vector<char> text(regscript::kEntryTextBlockSize, '\0');
  platform::GetPrivateProfileString(section, name.c_str(), "", text.data(),
                                    static_cast<platform::DWORD>(text.size()), script.c_str());
  return text.data();
}

constexpr const char* kFailures[] = {"too long to strip", "does not expand"};

// Whether Expansion's notes say the text failed, which ends the run at its entry.
bool Failed(const std::string& notes) {
  return std::any_of(kFailures, std::end(kFailures),
                     [&](const char* failure) { return notes == failure; });
}

// How a text expands, with what each macro stood for and the other rewrites it went through.
std::string Expansion(const std::string& text, const regscript::ScriptContext* context,
                      bool strip, std::string* expanded) {
  char stripped[regscript::kTextBufferSize];
  char out[regscript::kTextBufferSize];
  if (strip && !regscript::StripQuotes(text.c_str(), stripped)) return kFailures[0];
  const char* source = strip ? stripped : text.c_str();
  if (!regscript::ExpandMacros(source, context, out)) return kFailures[1];
  *expanded = out;
  std::string notes;
  for (const char* at = std::strchr(source, '$'); at != nullptr; at = std::strchr(at + 1, '$')) {
    const std::size_t length = at[1] == '*' ? 3 : 2;
    if (std::strlen(at) < length) break;
    const std::string macro(at, length);
    char value[regscript::kTextBufferSize];
    if (regscript::ExpandMacros(macro.c_str(), context, value)) {
      notes += (notes.empty() ? "" : ", ") + macro + " = " + value;
    }
    at += length - 1;
  }
  if (std::strstr(source, "\\\\") != nullptr) notes += std::string(notes.empty() ? "" : ", ") + "backslashes halved";
  if (std::strchr(source, '`') != nullptr) notes += std::string(notes.empty() ? "" : ", ") + "backquotes made quotes";
  return notes;
}

// The snapshot's path of a key a script section or UNINSTALL entry names: the root spelled out
// as the engine matches it (HKEY_CLASSES_ROOT as the key it stands for on the machine), then the
// expanded subkey.
std::string SnapshotPath(const std::string& name, const std::string& expanded_subkey) {
  for (const winrules::RootKey& root : winrules::kRootKeys) {
    if (!winrules::StartsWithIgnoringCase(name, root.name)) continue;
    const std::string spelled = winrules::KeptRootName(root);
    return expanded_subkey.empty() ? spelled : spelled + "\\" + expanded_subkey;
  }
  return expanded_subkey;
}

// One traced entry: where it stands, what it says and what the engine makes of it.
struct TracedEntry {
  std::string head;    // "  line 12: Name=text"
  std::string effect;  // "HKEY_... "Name" = REG_SZ "x"", or what it deletes
  std::string notes;
  std::optional<ScriptWrite> write;
};

// The entries of the registry sections, in the engine's order; the passed-over sections as
// heads of their own (no effect).
std::vector<TracedEntry> ApplyEntries(const std::string& script,
                                      const winrules::profile::Document& doc,
                                      const regscript::ScriptContext& engine_context) {
  std::vector<TracedEntry> entries;
  for (const std::string& section : NameList(nullptr, script)) {
    const char* subkey = nullptr;
    if (regscript::ParseRootKey(section.c_str(), &subkey) == nullptr) {
      entries.push_back({"  line " + LineOf(doc, section, nullptr) + ": [" +
                             DisplayBytes(section) + "] passed over (no root key)",
                         "", "", std::nullopt});
      continue;
    }
    std::string key_path;
    const std::string key_notes = subkey == nullptr
                                      ? "no subkey: the run fails here"
                                      : Expansion(subkey, &engine_context, false, &key_path);
    const std::string expanded_subkey = key_path;
    // The root as the script names it, then the expanded path.
    if (subkey != nullptr) key_path = section.substr(0, subkey - section.c_str()) + key_path;
    for (const std::string& name : NameList(section.c_str(), script)) {
      const std::string value = Text(section.c_str(), name, script);
      std::string value_name;
      std::string data;
      std::string notes = key_notes;
      // The name is stripped and expanded like any other; "@" after both steps is the default
      // value, which is always written as a string ("dword:" means nothing there).
      const std::string name_notes = Expansion(name, &engine_context, true, &value_name);
      const bool is_default = value_name == "@";
      const std::string data_notes = Expansion(value, &engine_context, true, &data);
      for (const std::string* more : {&name_notes, &data_notes}) {
        if (!more->empty()) notes += (notes.empty() ? "" : "; ") + *more;
      }
      std::uint32_t type = platform::REG_SZ;
      std::string bytes = data + '\0';
      if (!is_default) {
        const regscript::ValueData converted = regscript::ConvertValueData(data.c_str());
        type = converted.type;
        bytes.assign(reinterpret_cast<const char*>(converted.bytes), converted.size);
        if (type == platform::REG_DWORD) {
          notes += std::string(notes.empty() ? "" : "; ") + "dword: read as hexadecimal";
        }
      }
      // A text that cannot be stripped or expanded ends the run: nothing is written.
      const bool fails =
          subkey == nullptr || Failed(key_notes) || Failed(name_notes) || Failed(data_notes);
      TracedEntry entry{"  line " + LineOf(doc, section, &name) + ": " + DisplayBytes(name) +
                            "=" + DisplayBytes(value),
                        DisplayBytes(key_path) + " " + ValueName(name) + ": nothing written",
                        notes, std::nullopt};
      if (!fails) {
        entry.effect = DisplayBytes(key_path) + " " +
                       (is_default ? std::string("@") : ValueName(value_name)) + " = " +
                       DescribeData(type, bytes);
        entry.write = ScriptWrite{SnapshotPath(section, expanded_subkey),
                                  is_default ? std::string() : value_name, type, bytes};
      }
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::vector<TracedEntry> UndoEntries(const std::string& script,
                                     const winrules::profile::Document& doc,
                                     const regscript::ScriptContext& engine_context) {
  std::vector<TracedEntry> entries;
  for (const std::string& name : NameList(regscript::kUninstallSection, script)) {
    const std::string value = Text(regscript::kUninstallSection, name, script);
    std::string key_path;
    std::string value_name;
    const char* subkey = nullptr;
    const platform::HKEY root = regscript::ParseRootKey(name.c_str(), &subkey);
    std::string notes = root == nullptr || subkey == nullptr
                            ? "no root key: the run fails here"
                            : Expansion(subkey, &engine_context, false, &key_path);
    if (subkey != nullptr) key_path = name.substr(0, subkey - name.c_str()) + key_path;
    TracedEntry entry{"  line " + LineOf(doc, regscript::kUninstallSection, &name) + ": " +
                          DisplayBytes(name) + "=" + DisplayBytes(value),
                      "", "", std::nullopt};
    // An entry whose key path or value name fails to expand deletes nothing: the run ends there.
    if (root == nullptr || subkey == nullptr || Failed(notes)) {
      entry.effect = DisplayBytes(name) + ": nothing deleted";
    } else if (value.empty()) {
      entry.effect = "delete the key " + DisplayBytes(key_path) + " and all below it";
    } else {
      const std::string value_notes = Expansion(value, &engine_context, true, &value_name);
      entry.effect = Failed(value_notes) ? DisplayBytes(name) + ": nothing deleted"
                                         : "delete the value " + ValueName(value_name) + " of " +
                                               DisplayBytes(key_path);
      if (!value_notes.empty()) notes += (notes.empty() ? "" : "; ") + value_notes;
    }
    entry.notes = notes;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

std::string TraceScript(const std::string& script, const ArdentixScriptContext& context,
                        bool undo, std::optional<std::size_t> stopped_at) {
  const std::optional<std::string> bytes = emu::ReadFile(script);
  if (!bytes) return "trace: cannot read " + script + "\n";
  const winrules::profile::Document doc = winrules::profile::Parse(*bytes);
  const regscript::ScriptContext engine_context{context.path0, context.path4};
  const std::vector<TracedEntry> entries = undo ? UndoEntries(script, doc, engine_context)
                                                : ApplyEntries(script, doc, engine_context);
  std::string text = "trace of " + script + ":\n";
  std::size_t index = 0;
  for (const TracedEntry& entry : entries) {
    text += entry.head;
    if (entry.effect.empty()) {  // a section passed over
      text += "\n";
      continue;
    }
    const bool reached = !stopped_at || index <= *stopped_at;
    text += std::string("\n    ") + (reached ? "-> " : "not reached: ") + entry.effect +
            (entry.notes.empty() ? "\n" : "  (" + entry.notes + ")\n");
    if (stopped_at && index == *stopped_at) {
      text += std::string("    ^ the run stopped here: ") + (undo ? "UndoReg" : "DoReg") +
              " returned 0 at this entry; nothing below it was done\n";
    }
    ++index;
  }
  if (stopped_at && *stopped_at >= index) {
    text += std::string("  the run stopped: ") + (undo ? "UndoReg" : "DoReg") +
            " returned 0 before reaching an entry (a list too long to read)\n";
  }
  return text;
}

std::vector<ScriptWrite> ScriptWrites(const std::string& script,
                                      const ArdentixScriptContext& context) {
  std::vector<ScriptWrite> writes;
  const std::optional<std::string> bytes = emu::ReadFile(script);
  if (!bytes) return writes;
  const winrules::profile::Document doc = winrules::profile::Parse(*bytes);
  const regscript::ScriptContext engine_context{context.path0, context.path4};
  for (const TracedEntry& entry : ApplyEntries(script, doc, engine_context)) {
    if (entry.write) writes.push_back(*entry.write);
  }
  return writes;
}

std::optional<std::size_t> FindStop(const std::string& script,
                                    const ArdentixScriptContext& context, bool undo) {
  const regscript::ScriptContext engine_context{context.path0, context.path4};
  std::size_t index = 0;
  if (undo) {
    for (const std::string& name : NameList(regscript::kUninstallSection, script)) {
      if (regscript::UndoScriptEntry(script.c_str(), name.c_str(), &engine_context) == 0) {
        return index;
      }
      ++index;
    }
    return index;
  }
  for (const std::string& section : NameList(nullptr, script)) {
    const char* subkey = nullptr;
    const bool traced = regscript::ParseRootKey(section.c_str(), &subkey) != nullptr;
    for (const std::string& name : NameList(section.c_str(), script)) {
      const std::string text = Text(section.c_str(), name, script);
      if (regscript::ApplyScriptEntry(section.c_str(), name.c_str(), text.c_str(),
                                      &engine_context) == 0) {
        return index;
      }
      if (traced) ++index;
    }
  }
  return index;
}

}  // namespace ardentix::cli
