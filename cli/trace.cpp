// The script trace: for each entry the engine will read, its line in the script and how its
// texts expand, worked out with the engine's own text operations before the run.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/report.h"
#include "platform/emulated/machine.h"
#include "winrules/profile.h"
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

// How a text expands, with what each macro stood for and the other rewrites it went through.
std::string Expansion(const std::string& text, const regscript::ScriptContext* context,
                      bool strip, std::string* expanded) {
  char stripped[regscript::kTextBufferSize];
  char out[regscript::kTextBufferSize];
  if (strip && !regscript::StripQuotes(text.c_str(), stripped)) return "too long to strip";
  const char* source = strip ? stripped : text.c_str();
  if (!regscript::ExpandMacros(source, context, out)) return "does not expand";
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

}  // namespace

std::string TraceScript(const std::string& script, const ArdentixScriptContext& context,
                        bool undo) {
  const std::optional<std::string> bytes = emu::ReadFile(script);
  if (!bytes) return "trace: cannot read " + script + "\n";
  const winrules::profile::Document doc = winrules::profile::Parse(*bytes);
  const regscript::ScriptContext engine_context{context.path0, context.path4};
  std::string text = "trace of " + script + ":\n";
  if (undo) {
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
      text += "  line " + LineOf(doc, regscript::kUninstallSection, &name) + ": " + name + "=" +
              value + "\n    -> ";
      if (value.empty()) {
        text += "delete the key " + key_path + " and all below it";
      } else {
        const std::string value_notes = Expansion(value, &engine_context, true, &value_name);
        text += "delete the value \"" + value_name + "\" of " + key_path;
        if (!value_notes.empty()) notes += (notes.empty() ? "" : "; ") + value_notes;
      }
      text += notes.empty() ? "\n" : "  (" + notes + ")\n";
    }
    return text;
  }
  for (const std::string& section : NameList(nullptr, script)) {
    const char* subkey = nullptr;
    if (regscript::ParseRootKey(section.c_str(), &subkey) == nullptr) {
      text += "  line " + LineOf(doc, section, nullptr) + ": [" + section +
              "] passed over (no root key)\n";
      continue;
    }
    std::string key_path;
    const std::string key_notes = subkey == nullptr
                                      ? "no subkey: the run fails here"
                                      : Expansion(subkey, &engine_context, false, &key_path);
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
      text += "  line " + LineOf(doc, section, &name) + ": " + name + "=" + value + "\n    -> " +
              key_path + " " + (is_default ? std::string("@") : "\"" + value_name + "\"") +
              " = " + DescribeData(type, bytes) + (notes.empty() ? "\n" : "  (" + notes + ")\n");
    }
  }
  return text;
}

}  // namespace ardentix::cli
