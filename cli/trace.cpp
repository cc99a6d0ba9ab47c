// The script trace: for each entry the engine will read, its line in the script and how its
// texts expand, worked out with the engine's own text operations before the run.
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/report.h"
#include "platform/emulated/machine.h"
#include "winrules/winpath.h"
#include "platform/platform.h"
#include "regscript/regscript.h"

namespace ardentix::cli {
namespace {

// The line of the first "[section]" header and of the first "name=" line in it, as the reader
// takes the first of repeated names. Keys are folded to lower case (ASCII), as the reader does.
struct ScriptLines {
  std::map<std::string, int> sections;
  std::map<std::string, int> entries;  // "section\nname"
};

std::string Fold(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

ScriptLines FindLines(const std::string& bytes) {
  ScriptLines lines;
  std::istringstream in(bytes);
  std::string line;
  std::string section;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string text = Trim(line);
    if (!text.empty() && text[0] == '[') {
      const std::size_t close = text.rfind(']');
      section = Fold(Trim(text.substr(1, close == std::string::npos ? std::string::npos
                                                                     : close - 1)));
      lines.sections.emplace(section, number);
      continue;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || text[0] == ';') continue;
    lines.entries.emplace(section + "\n" + Fold(Trim(text.substr(0, equals))), number);
  }
  return lines;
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
  const ScriptLines lines = FindLines(*bytes);
  const regscript::ScriptContext engine_context{context.path0, context.path4};
  std::string text = "trace of " + script + ":\n";
  auto line_of = [&](const std::string& section, const std::string& name) {
    const auto found = lines.entries.find(Fold(section) + "\n" + Fold(name));
    return found == lines.entries.end() ? std::string("?") : std::to_string(found->second);
  };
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
      text += "  line " + line_of(regscript::kUninstallSection, name) + ": " + name + "=" +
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
      const auto found = lines.sections.find(Fold(section));
      text += "  line " +
              (found == lines.sections.end() ? std::string("?") : std::to_string(found->second)) +
              ": [" + section + "] passed over (no root key)\n";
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
      const std::string name_notes =
          name == "@" ? "" : Expansion(name, &engine_context, true, &value_name);
      const std::string data_notes = Expansion(value, &engine_context, true, &data);
      for (const std::string* more : {&name_notes, &data_notes}) {
        if (!more->empty()) notes += (notes.empty() ? "" : "; ") + *more;
      }
      const regscript::ValueData converted = regscript::ConvertValueData(data.c_str());
      if (converted.type == platform::REG_DWORD) {
        notes += std::string(notes.empty() ? "" : "; ") + "dword: read as hexadecimal";
      }
      text += "  line " + line_of(section, name) + ": " + name + "=" + value + "\n    -> " +
              key_path + " " + (name == "@" ? std::string("@") : "\"" + value_name + "\"") +
              " = " +
              DescribeData(converted.type,
                           std::string(reinterpret_cast<const char*>(converted.bytes),
                                       converted.size)) +
              (notes.empty() ? "\n" : "  (" + notes + ")\n");
    }
  }
  return text;
}

}  // namespace ardentix::cli
