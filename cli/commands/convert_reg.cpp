// convert, a .reg file to a script: a script whose every line is checked by reading it back as
// the profile reader and the engine will (so nothing is changed on the way); what a script cannot
// say is listed with its line, never dropped unsaid.
#include "cli/commands/convert.h"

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

namespace regfile = winrules::regfile;
using regfile::Key;
using regfile::Value;


constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegDword = 4;
// An UNINSTALL entry name is spelled anew for each value of one key (the reader gives a repeated
// name the first one's text); past this many separators the spellings are not counted further.
constexpr int kMaxSpellingSeparators = 12;

// `text` for a line of its own (a message, a comment of the script): its line breaks and NULs
// escaped, so that a name holding one neither ends the line nor begins another.
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    if (c == '\r') line += "\\r";
    else if (c == '\n') line += "\\n";
    else if (c == '\0') line += "\\0";
    else line += c;
  }
  return line;
}

}  // namespace

// A value name for messages: quoted, "@" for the default value, control bytes escaped.
std::string Label(std::string_view name) {
  return name.empty() ? "@" : "\"" + OneLine(name) + "\"";
}

namespace {

// ---------------------------------------------------------------------------------------------
// How the reader and the engine read a script text back.

regscript::ScriptContext Context(const std::string& path0, const std::string& path4) {
  return {path0.c_str(), path4.c_str()};
}

// The engine's steps on a text: quote stripping (when `strip`), then macro expansion.
std::optional<std::string> Expand(const std::string& text, const regscript::ScriptContext& context,
                                  bool strip) {
  char stripped[regscript::kTextBufferSize];
  char out[regscript::kTextBufferSize];
  if (strip && !regscript::StripQuotes(text.c_str(), stripped)) return std::nullopt;
  if (!regscript::ExpandMacros(strip ? stripped : text.c_str(), &context, out)) {
    return std::nullopt;
  }
  return std::string(out);
}

// One entry line `name=text` of section `section` as the reader delivers it: its name and its
// text, read through a block of `block` bytes. nullopt when the line is not one entry.
struct ReadEntry {
  std::string name;
  std::string text;
};
std::optional<ReadEntry> ReadBack(const std::string& section, const std::string& line,
                                  std::size_t block) {
  const winrules::profile::Document doc =
      winrules::profile::Parse("[" + section + "]\r\n" + line + "\r\n");
  if (doc.sections.size() != 1 || doc.sections[0].entries.size() != 1 ||
      !doc.sections[0].entries[0].has_equals ||
      !winrules::EqualsIgnoringCase(doc.sections[0].name, section)) {
    return std::nullopt;
  }
  ReadEntry read{doc.sections[0].entries[0].key, {}};
  std::vector<char> text(block, '\0');
  winrules::profile::GetString(&doc, section.c_str(), read.name.c_str(), "", text.data(),
                               static_cast<std::uint32_t>(block));
  read.text = text.data();
  return read;
}

// ---------------------------------------------------------------------------------------------
// Writing texts so that the engine reads them back as they were.

struct Macro {
  std::string value;  // what it expands to, ending in a backslash
  std::string code;   // "$9"
};

// The macros whose values can stand for a path on this machine: $0 and $4 when given, and every
// folder code, the longest value first ($9 before $1 for a font path), $0 and $4 first among
// equals.
std::vector<Macro> MachineMacros(const regscript::ScriptContext& context, bool with_path0,
                                 bool with_path4) {
  std::vector<Macro> macros;
  std::string codes;
  if (with_path0) codes += '0';
  if (with_path4) codes += '4';
  codes += "12356789ABCDEF";
  for (const char code : codes) {
    const std::string macro = std::string("$") + code;
    const std::optional<std::string> value = Expand(macro, context, false);
    // "C:\" at least; a lone backslash (an empty text) stands for nothing.
    if (!value || value->size() < 3) continue;
    const bool repeated = std::any_of(macros.begin(), macros.end(),
                                      [&](const Macro& m) { return m.value == *value; });
    if (!repeated) macros.push_back({*value, macro});
  }
  std::stable_sort(macros.begin(), macros.end(), [](const Macro& a, const Macro& b) {
    return a.value.size() > b.value.size();
  });
  return macros;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (winrules::AsciiLower(c) >= 'a' && winrules::AsciiLower(c) <= 'z');
}

// The script text that ExpandMacros turns into `wanted`: a path of `macros` (starting where no
// letter or digit comes before it, and not followed by another backslash, which would give two in
// a row) as its macro, backslash runs of two or more doubled, a double quote at either end as a
// backquote (which quote stripping leaves). nullopt with the reason when there is none.
std::optional<std::string> Encode(std::string_view wanted, const std::vector<Macro>& macros,
                                  std::string* why) {
  std::string out;
  for (std::size_t i = 0; i < wanted.size();) {
    if (i == 0 || !IsWordCharacter(wanted[i - 1])) {
      const auto macro = std::find_if(macros.begin(), macros.end(), [&](const Macro& m) {
        const std::size_t end = i + m.value.size();
        return wanted.substr(i).starts_with(m.value) &&
               (end == wanted.size() || wanted[end] != '\\');
      });
      if (macro != macros.end()) {
        out += macro->code;
        i += macro->value.size();
        continue;
      }
    }
    const char c = wanted[i];
    if (c == '$') {
      *why = "a '$', which always begins a macro in a script (none can be written that stays)";
      return std::nullopt;
    }
    if (c == '`') {
      *why = "a backquote, which a script always turns into a double quote";
      return std::nullopt;
    }
    if (c == '\r' || c == '\n' || c == '\0') {
      *why = "a line break or NUL, which cannot stand on a script's line";
      return std::nullopt;
    }
    if (c == '\\') {
      std::size_t run = 0;
      while (i + run < wanted.size() && wanted[i + run] == '\\') ++run;
      // Runs are halved, rounding up: one stays one, n (two or more) is written 2n.
      out.append(run == 1 ? 1 : 2 * run, '\\');
      i += run;
      continue;
    }
    out += (c == '"' && (i == 0 || i + 1 == wanted.size())) ? '`' : c;
    ++i;
  }
  return out;
}

// The value name as an entry name: one the reader would trim, take for a comment or a section,
// is put in double quotes, which the engine strips.
std::string AsEntryName(std::string encoded) {
  if (!encoded.empty() && (IsBlank(encoded.front()) || IsBlank(encoded.back()) ||
                           encoded.front() == ';' || encoded.front() == '[')) {
    return "\"" + encoded + "\"";
  }
  return encoded;
}

// A text as an entry's text: one the reader would trim or unquote is put in double quotes, which
// the reader removes.
std::string AsEntryText(std::string encoded) {
  const bool quoted = encoded.size() >= 2 && (encoded.front() == '\'' || encoded.front() == '"') &&
                      encoded.back() == encoded.front();
  if (!encoded.empty() && (IsBlank(encoded.front()) || IsBlank(encoded.back()) || quoted)) {
    return "\"" + encoded + "\"";
  }
  return encoded;
}

// ---------------------------------------------------------------------------------------------
// .reg to script

using Problem = ConvertProblem;

// A key of the file with its values merged as an import leaves them: one per name (the last
// written), in the order first written.
struct MergedKey {
  std::string path;
  int line = 0;
  std::vector<Value> values;
  std::vector<int> value_lines;
};

struct Converter {
  const std::vector<Macro>& macros;
  const regscript::ScriptContext& context;
  std::vector<Problem> problems;
  // Line -> the characters on it that the code page lacks.
  std::map<int, std::string> lacking;

  // The section name for a key path, or nullopt after a problem.
  std::optional<std::string> SectionName(const MergedKey& key) {
    auto refuse = [&](const std::string& why) {
      problems.push_back({key.line, "not converted: key " + key.path + ": " + why +
                                        (key.values.empty()
                                             ? ""
                                             : " (its " + std::to_string(key.values.size()) +
                                                   " value" + (key.values.size() == 1 ? "" : "s") +
                                                   " not converted)")});
      return std::nullopt;
    };
    const std::size_t backslash = key.path.find('\\');
    // A root itself is always there; only values in it are lost.
    if (backslash == std::string::npos && key.values.empty()) return std::nullopt;
    if (backslash == std::string::npos) {
      return refuse("a root key itself, which no script section can name (it needs a key below "
                    "the root)");
    }
    if (const auto found = lacking.find(key.line); found != lacking.end()) {
      return refuse(found->second);
    }
    if (key.path.find(']') != std::string::npos) {
      return refuse("a ']', which ends a section name");
    }
    if (IsBlank(key.path.back())) return refuse("a blank at the end, which the reader trims");
    std::string why;
    const std::optional<std::string> subkey =
        Encode(std::string_view(key.path).substr(backslash + 1), {}, &why);
    if (!subkey) return refuse(why);
    const std::string section = key.path.substr(0, backslash + 1) + *subkey;
    const winrules::profile::Document doc = winrules::profile::Parse("[" + section + "]\r\n");
    const char* read_subkey = nullptr;
    const bool same_name = doc.sections.size() == 1 && doc.sections[0].name == section;
    if (!same_name || regscript::ParseRootKey(section.c_str(), &read_subkey) == nullptr ||
        read_subkey == nullptr) {
      return refuse("the reader would read its section name otherwise");
    }
    const std::optional<std::string> expanded = Expand(read_subkey, context, false);
    if (!expanded) return refuse("longer than the 511 characters of a script's key path");
    if (*expanded != key.path.substr(backslash + 1)) {
      return refuse("the engine would read its section name otherwise");
    }
    return section;
  }

  // The entry line for one value, or nullopt after a problem.
  std::optional<std::string> EntryLine(const MergedKey& key, const std::string& section,
                                       const Value& value, int line) {
    const std::string what = Label(value.name) + " of " + key.path;
    auto refuse = [&](const std::string& why) {
      problems.push_back({line, "not converted: " + what + ": " + why});
      return std::nullopt;
    };
    if (value.is_delete) {
      return refuse("a deletion (\"name\"=-), which a script's values cannot do");
    }
    if (const auto found = lacking.find(line); found != lacking.end()) return refuse(found->second);
    const bool is_string = value.type == kRegSz && !value.data.empty() &&
                           value.data.back() == '\0' &&
                           value.data.find('\0') == value.data.size() - 1;
    const bool is_dword = value.type == kRegDword && value.data.size() == 4;
    if (value.type == kRegSz && !is_string) {
      return refuse(DescribeData(value.type, value.data) +
                    ": a string with a NUL inside, or without its closing NUL");
    }
    if (!is_string && !is_dword) {
      return refuse(DescribeData(value.type, value.data) +
                    ": a script writes strings and dwords only");
    }
    if (value.name == "@") {
      return refuse("a value named '@', which a script can only mean as the default value");
    }
    if (value.name.find('=') != std::string::npos) {
      return refuse("an '=' in the name, where the reader ends the name");
    }
    std::string why;
    std::string name;
    if (value.name.empty()) {
      name = is_dword ? "\"\"" : "@";
    } else if (std::optional<std::string> encoded = Encode(value.name, macros, &why)) {
      name = AsEntryName(*encoded);
    } else {
      return refuse("the name holds " + why);
    }
    std::string text;
    std::string wanted;
    if (is_dword) {
      std::uint32_t number = 0;
      for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value.data[i]);
      char digits[16];
      std::snprintf(digits, sizeof digits, "dword:%08x", static_cast<unsigned>(number));
      text = digits;
      wanted = value.data;
    } else {
      wanted = value.data.substr(0, value.data.size() - 1);
      if (!value.name.empty() && wanted.find("dword:") != std::string::npos) {
        return refuse("a string holding 'dword:', which a script writes as a number");
      }
      const std::optional<std::string> encoded = Encode(wanted, macros, &why);
      if (!encoded) return refuse("the data holds " + why);
      text = AsEntryText(*encoded);
      wanted += '\0';
    }
    const std::string entry = name + "=" + text;
    // Read back as DoReg reads it: the reader's name and text, stripped and expanded, then the
    // value's type and bytes.
    const std::optional<ReadEntry> read =
        ReadBack(section, entry, regscript::kEntryTextBlockSize);
    const std::optional<std::string> read_name = read ? Expand(read->name, context, true) : std::nullopt;
    const std::optional<std::string> read_data = read ? Expand(read->text, context, true) : std::nullopt;
    if (!read_name || !read_data) {
      return refuse("longer than the 511 characters a script's texts may have");
    }
    const bool as_default = *read_name == "@";
    std::string written = *read_data + '\0';
    if (!as_default) {
      const regscript::ValueData data = regscript::ConvertValueData(read_data->c_str());
      written.assign(reinterpret_cast<const char*>(data.bytes), data.size);
    }
    const bool same_name = as_default ? value.name.empty() : *read_name == value.name;
    if (!same_name || written != wanted) {
      return refuse("the reader and the engine would read it otherwise");
    }
    return entry;
  }
};

// Spellings of an UNINSTALL entry name that UndoReg reads as the same key: the separators below
// the root written single or doubled (a doubled one expands to one), then the same with a closing
// double quote or backquote, which the undo strips after expansion. `n` picks one; nullopt past
// the last.
std::optional<std::string> UninstallName(const std::string& section, std::size_t n) {
  const std::size_t first = section.find('\\');
  std::vector<std::size_t> separators;
  for (std::size_t i = section.find('\\', first + 1); i != std::string::npos;
       i = section.find('\\', i + 1)) {
    separators.push_back(i);
  }
  const std::size_t doublings =
      std::size_t{1} << std::min<std::size_t>(separators.size(), kMaxSpellingSeparators);
  if (n >= 3 * doublings) return std::nullopt;
  std::string name;
  std::size_t next = 0;
  for (std::size_t i = 0; i < section.size(); ++i) {
    name += section[i];
    if (next < separators.size() && separators[next] == i) {
      if (next < kMaxSpellingSeparators && (((n % doublings) >> next) & 1) != 0) name += '\\';
      ++next;
    }
  }
  const std::size_t ending = n / doublings;
  if (ending == 1) name += '"';
  if (ending == 2) name += '`';
  return name;
}

// The key at `path` (a full root name, a backslash and a key path) opened, or null when it is
// not there; the caller closes it.
platform::HKEY OpenKeyAt(const std::string& path) {
  const std::size_t backslash = path.find('\\');
  const winrules::RootKey* root = winrules::FindRootKey(path.substr(0, backslash));
  platform::HKEY key = nullptr;
  if (root == nullptr || backslash == std::string::npos ||
      platform::RegOpenKey(platform::PredefinedKey(root->handle), path.c_str() + backslash + 1,
                           &key) != 0) {
    return nullptr;
  }
  return key;
}

// A root always exists; any other key when it opens.
bool KeyExists(const std::string& path) {
  if (path.find('\\') == std::string::npos) return winrules::FindRootKey(path) != nullptr;
  const platform::HKEY key = OpenKeyAt(path);
  if (key == nullptr) return false;
  platform::RegCloseKey(key);
  return true;
}

bool ValueExists(const std::string& path, const std::string& name) {
  const platform::HKEY key = OpenKeyAt(path);
  if (key == nullptr) return false;
  platform::DWORD type = 0;
  platform::DWORD size = 0;
  const bool found =
      platform::RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) == 0;
  platform::RegCloseKey(key);
  return found;
}

bool IsBelow(const std::string& path, const std::string& ancestor) {
  return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
         winrules::EqualsIgnoringCase(std::string_view(path).substr(0, ancestor.size()), ancestor);
}

// A key in Microsoft's part of Software (in either root, either view): a file that writes there
// sets up Microsoft's programs, and the keys it names are theirs, never its own to delete whole.
bool IsMicrosoftKey(const std::string& path) {
  for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
    for (const char* view : {"\\Software\\Microsoft", "\\Software\\Wow6432Node\\Microsoft"}) {
      const std::string microsoft = std::string(root) + view;
      if (IsBelow(path, microsoft)) return true;
    }
  }
  return false;
}

// A vendor's key right below Software (in either view), which the vendor's programs share.
bool IsVendorKey(const std::string& path) {
  const std::size_t root_end = path.find('\\');
  if (root_end == std::string::npos) return false;
  std::string_view rest = std::string_view(path).substr(root_end + 1);
  if (!winrules::StartsWithIgnoringCase(rest, "Software\\")) return false;
  rest.remove_prefix(9);
  if (winrules::StartsWithIgnoringCase(rest, "Wow6432Node\\")) rest.remove_prefix(12);
  return !rest.empty() && rest.find('\\') == std::string_view::npos;
}

// Whether importing a key brings it into being on this machine as a key of the file's own: it is
// not on the machine, and no shared or Microsoft key.
bool Creates(const std::string& path) {
  return !KeyExists(path) && !lint::IsSharedKeyPath(path) && !IsMicrosoftKey(path);
}

// The key to delete whole for `path`: its topmost ancestor that the import creates too, never
// above a key right below a root or a vendor's key below Software.
std::string Owner(std::string path) {
  for (;;) {
    const std::string parent(winrules::winpath::Parent(path));
    if (parent.find('\\') == std::string::npos || IsVendorKey(parent) || !Creates(parent)) {
      return path;
    }
    path = parent;
  }
}


// The script that does what importing `keys` does, from `source_name` (for its comments): a
// section per key, an UNINSTALL section, and what it cannot do listed by line.
ScriptOutput RegToScript(const std::vector<Key>& keys, const regfile::SourceLines& lines,
                         const std::vector<regfile::MissingCharacter>& missing,
                         const std::string& source_name, const regscript::ScriptContext& context,
                         const std::vector<Macro>& macros) {
  // Keys merged by path, values by name, as an import leaves them; deletions kept to be listed.
  std::vector<MergedKey> merged;
  std::map<std::string, std::size_t, PathLess> index;
  std::vector<Problem> deletions;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k].is_delete) {
      deletions.push_back({lines.keys[k], "not converted: key " + keys[k].path +
                                              ": a key deletion ([-key]), which a script's "
                                              "sections cannot do"});
      continue;
    }
    const auto [at, added] = index.emplace(winrules::KeptKeyPath(keys[k].path), merged.size());
    if (added) merged.push_back({keys[k].path, lines.keys[k], {}, {}});
    MergedKey& key = merged[at->second];
    for (std::size_t v = 0; v < keys[k].values.size(); ++v) {
      const Value& value = keys[k].values[v];
      const auto same = std::find_if(key.values.begin(), key.values.end(), [&](const Value& old) {
        return winrules::EqualsIgnoringCase(old.name, value.name);
      });
      if (same == key.values.end()) {
        key.values.push_back(value);
        key.value_lines.push_back(lines.values[k][v]);
      } else {
        // The registry keeps the name as first written.
        same->type = value.type;
        same->data = value.data;
        same->is_delete = value.is_delete;
        key.value_lines[static_cast<std::size_t>(same - key.values.begin())] = lines.values[k][v];
      }
    }
  }
  Converter converter{macros, context, std::move(deletions), {}};
  for (const regfile::MissingCharacter& m : missing) {
    char point[16];
    std::snprintf(point, sizeof point, " U+%04X", static_cast<unsigned>(m.point));
    std::string& text = converter.lacking[m.line];
    if (text.empty()) text = "characters that the code page lacks:";
    text += point;
  }
  ScriptOutput output;
  std::string sections;
  // What the UNINSTALL section removes: per written key, its section name and written values.
  struct Written {
    std::string path;
    std::string section;
    std::vector<const Value*> values;
    std::vector<int> lines;
  };
  std::vector<Written> written;
  std::vector<std::pair<std::string, int>> empty_keys;  // listed keys with nothing written
  for (const MergedKey& key : merged) {
    const std::optional<std::string> section = converter.SectionName(key);
    if (!section) continue;
    std::string body;
    Written record{key.path, *section, {}, {}};
    for (std::size_t v = 0; v < key.values.size(); ++v) {
      if (std::optional<std::string> entry =
              converter.EntryLine(key, *section, key.values[v], key.value_lines[v])) {
        // The default value is always a string, so "@=dword:..." writes the text as the file
        // holds it; lint takes such a line for a slip, and is told otherwise.
        if (entry->rfind("@=", 0) == 0 && entry->find("dword:") != std::string::npos) {
          body += "; lint: disable-next-line L011 -- the default value holds this text\r\n";
        }
        body += *entry + "\r\n";
        record.values.push_back(&key.values[v]);
        record.lines.push_back(key.value_lines[v]);
      }
    }
    if (record.values.empty()) {
      empty_keys.emplace_back(key.path, key.line);
    } else {
      sections += "[" + *section + "]\r\n" + body + "\r\n";
      ++output.keys;
      output.values += record.values.size();
    }
    written.push_back(std::move(record));
  }
  // A key with nothing written comes into being only under a key that is written, unless the
  // machine has it already.
  for (const auto& empty_key : empty_keys) {
    const auto& [path, line] = empty_key;
    const bool made =
        KeyExists(path) || std::any_of(written.begin(), written.end(), [&](const Written& w) {
          return !w.values.empty() && IsBelow(w.path, empty_key.first);
        });
    if (!made) {
      converter.problems.push_back(
          {line, "not converted: key " + path +
                     ": an empty key, which a script creates only by writing a value in it"});
    }
  }

  // UNINSTALL: a key of the file that is not on the machine is deleted whole (the topmost such,
  // and never a key that others share); in any other key, each value written is deleted.
  std::string uninstall;
  std::set<std::string, PathLess> used_names;
  auto add_entry = [&](const std::string& section, const std::string& text, const Value* value,
                       const std::string& path) {
    for (std::size_t n = 0;; ++n) {
      const std::optional<std::string> name = UninstallName(section, n);
      if (!name) return false;
      if (used_names.count(*name) != 0) continue;
      const std::optional<ReadEntry> read =
          ReadBack(regscript::kUninstallSection, *name + "=" + text, regscript::kUninstallTextSize);
      if (!read || read->name != *name) continue;
      const char* subkey = nullptr;
      regscript::ParseRootKey(read->name.c_str(), &subkey);
      if (subkey == nullptr) continue;
      const std::optional<std::string> expanded = Expand(subkey, context, false);
      char stripped[regscript::kTextBufferSize];
      if (!expanded || !regscript::StripQuotes(expanded->c_str(), stripped) ||
          path.substr(path.find('\\') + 1) != stripped) {
        continue;
      }
      const std::optional<std::string> read_value = Expand(read->text, context, true);
      if (!read_value || (value == nullptr ? !read_value->empty() : *read_value != value->name)) {
        return false;
      }
      used_names.insert(*name);
      uninstall += *name + "=" + text + "\r\n";
      return true;
    }
  };
  std::vector<std::string> deleted_trees;
  // Shallower keys first, so that a tree deleted covers the keys below it.
  std::stable_sort(written.begin(), written.end(), [](const Written& a, const Written& b) {
    return std::count(a.path.begin(), a.path.end(), '\\') <
           std::count(b.path.begin(), b.path.end(), '\\');
  });
  for (const Written& key : written) {
    const bool covered =
        std::any_of(deleted_trees.begin(), deleted_trees.end(), [&](const std::string& tree) {
          return IsBelow(key.path, tree) || winrules::EqualsIgnoringCase(key.path, tree);
        });
    if (covered) continue;
    const bool below_written = std::any_of(written.begin(), written.end(), [&](const Written& w) {
      return !w.values.empty() && IsBelow(w.path, key.path);
    });
    if (Creates(key.path) && (!key.values.empty() || below_written)) {
      // The key's section name is encoded as a whole; its owner's is the same text cut short.
      const std::string owner = Owner(key.path);
      const std::string section = key.section.substr(0, key.section.size() -
                                                            (key.path.size() - owner.size()));
      if (add_entry(section, "", nullptr, owner)) {
        deleted_trees.push_back(owner);
        output.trees.push_back(owner);
        continue;
      }
    }
    for (std::size_t v = 0; v < key.values.size(); ++v) {
      const Value& value = *key.values[v];
      // A value the machine holds already is left in place: deleting it would lose what was
      // there before, and a script cannot put its old data back.
      if (ValueExists(key.path, value.name)) {
        converter.problems.push_back(
            {key.lines[v], "not undone: " + Label(value.name) + " of " + key.path +
                               ": the machine holds it already, so the UNINSTALL section leaves "
                               "it (a script cannot put back what it held; convert --fresh, on "
                               "a machine without it, gives its UNINSTALL entry)"});
        continue;
      }
      std::string why;
      const std::optional<std::string> encoded =
          value.name.empty() ? std::nullopt : Encode(value.name, macros, &why);
      if (encoded && add_entry(key.section, AsEntryText(*encoded), &value, key.path)) {
        ++output.value_deletions;
        continue;
      }
      converter.problems.push_back(
          {key.lines[v], "not undone: " + Label(value.name) + " of " + key.path +
                             ": written, but " +
                             (value.name.empty()
                                  ? "an UNINSTALL entry deletes a default value only with its "
                                    "whole key, which is on the machine or shared"
                                  : "no UNINSTALL entry can name it")});
    }
  }

  std::sort(converter.problems.begin(), converter.problems.end(),
            [](const Problem& a, const Problem& b) { return a.line < b.line; });
  // Key paths may hold line breaks: the comments (and messages) show them escaped, as a break
  // would end the comment and make the rest of it lines of the script.
  for (Problem& problem : converter.problems) problem.text = OneLine(problem.text);
  const std::string source = OneLine(source_name);
  std::string text = "; Converted by ardentix convert from " + source + ".\r\n";
  if (!converter.problems.empty()) {
    text += "; What this script does not do as " + source + " does, by its line:\r\n";
    for (const Problem& problem : converter.problems) {
      text += ";   line " + std::to_string(problem.line) + ": " + problem.text + "\r\n";
    }
  }
  text += "\r\n" + sections;
  if (!uninstall.empty()) text += "[UNINSTALL]\r\n" + uninstall;
  output.text = std::move(text);
  output.problems = std::move(converter.problems);
  return output;
}

}  // namespace

RegConversion ConvertRegBytes(std::string_view bytes, int code_page, const std::string& source_name,
                              const std::string& path0, const std::string& path4) {
  RegConversion converted;
  std::vector<Key> keys;
  std::vector<regfile::MissingCharacter> missing;
  regfile::SourceLines lines;
  if (!regfile::ParseFile(bytes, code_page, &keys, &converted.error, &missing, nullptr, &lines)) {
    return converted;
  }
  converted.parsed = true;
  const regscript::ScriptContext context = Context(path0, path4);
  const std::vector<Macro> macros = MachineMacros(context, !path0.empty(), !path4.empty());
  converted.script = RegToScript(keys, lines, missing, source_name, context, macros);
  return converted;
}

}  // namespace ardentix::cli
