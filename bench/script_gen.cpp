// Generated registry scripts for the benchmarks, with the matching REGEDIT4 import and deletion.
#include "bench/script_gen.h"

#include <cstdint>
#include <cstdio>

namespace bench {
namespace {

constexpr char kRoot[] = "HKEY_CURRENT_USER";
constexpr char kCrLf[] = "\r\n";

// Zero-padded lowercase hex, eight digits; the buffer of 9 also holds the terminating null. For
// example, 255 gives "000000ff".
std::string Hex8(std::uint32_t number) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(number));
  return text;
}

// A REGEDIT4 string: backslashes and double quotes escaped, in double quotes.
std::string RegString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One entry of a registry section: as the script writes it, and the value it becomes.
struct Entry {
  std::string script_name;
  std::string script_text;
  std::string value_name;  // after quote stripping and expansion; "@" for the default value
  std::string data;        // likewise; for a dword, the 8 hex digits
  bool is_dword = false;
};

// index counts across the whole script and index_in_section from 0 within one section. The kind of
// entry follows index % 10, so the mix runs over the script as a whole rather than restarting in
// each section.
Entry MakeEntry(int index, int index_in_section, const Expansions& expansions) {
  const std::string number = std::to_string(index);
  Entry entry;
  // Position 1, the second entry of a section, becomes the default value. A section holding a
  // single entry gets no default.
  if (index_in_section == 1) {
    entry.script_name = entry.value_name = "@";
    entry.script_text = entry.data = "section default " + number;
    return entry;
  }
  switch (index % 10) {
    case 0:
      entry.script_name = entry.value_name = "d" + number;
      // The product wraps modulo 2^32 in uint32_t. For index 10: 26544357610 mod 4294967296 =
      // 774553834, which gives "2e2ac0ea".
      entry.data = Hex8(static_cast<std::uint32_t>(index) * 2654435761u);
      entry.script_text = "dword:" + entry.data;
      entry.is_dword = true;
      break;
    case 3:
      entry.script_name = entry.value_name = "p" + number;
      // The script keeps the "$0" macro for the engine to expand, while data holds the expanded
      // text the REGEDIT4 file must carry, so both ways write the same value.
      entry.script_text = "$0file" + number + ".dat";
      entry.data = expansions.path0 + "file" + number + ".dat";
      break;
    case 6:
      entry.script_name = entry.value_name = "w" + number;
      entry.script_text = "$1sys" + number;
      entry.data = expansions.windows_dir + "sys" + number;
      break;
    case 8:
      // The script quotes both the name and the text; value_name and data keep them unquoted, the
      // form compared after quote stripping.
      entry.value_name = "q" + number;
      entry.script_name = "\"" + entry.value_name + "\"";
      entry.data = "quoted text " + number;
      entry.script_text = "\"" + entry.data + "\"";
      break;
    default:
      entry.script_name = entry.value_name = "v" + number;
      entry.script_text = entry.data = "text " + number + " of a plain value";
      break;
  }
  return entry;
}

}  // namespace

GeneratedScript GenerateScript(const ScriptShape& shape, const Expansions& expansions,
                               const std::string& key_prefix) {
  GeneratedScript out;
  std::string uninstall = std::string("[UNINSTALL]") + kCrLf;
  out.reg_import = std::string("REGEDIT4") + kCrLf;
  out.reg_delete = out.reg_import;

  // The remainder goes one by one to the first sections: 10 entries over 3 sections gives 4, 3 and
  // 3.
  const int per_section = shape.entries / shape.sections;
  const int extra = shape.entries % shape.sections;
  // index is never reset between sections, so every value name in the script is unique.
  int index = 0;
  for (int section = 0; section < shape.sections; ++section) {
    const std::string key = std::string(kRoot) + "\\" + key_prefix + "\\S" + std::to_string(section);
    out.script += "[" + key + "]" + kCrLf;
    // In REGEDIT4 a blank line comes before each key header, after the "REGEDIT4" line; the script
    // instead ends each section with a blank line.
    out.reg_import += kCrLf + ("[" + key + "]") + kCrLf;
    const int count = per_section + (section < extra ? 1 : 0);
    std::string first_value;
    for (int k = 0; k < count; ++k, ++index) {
      const Entry entry = MakeEntry(index, k, expansions);
      // first_value always comes from position 0, never from the "@" default at position 1.
      if (k == 0) first_value = entry.value_name;
      out.script += entry.script_name + "=" + entry.script_text + kCrLf;
      // The default value stays a bare @ in REGEDIT4; every other name is quoted and escaped.
      const std::string name = entry.value_name == "@" ? "@" : RegString(entry.value_name);
      out.reg_import +=
          name + "=" + (entry.is_dword ? "dword:" + entry.data : RegString(entry.data)) + kCrLf;
    }
    // Sections 3, 7, 11 and so on lose only their first value. In the deletion file, "name"=-
    // removes that one value, while [-key] removes the whole key tree.
    if (section % 4 == 3) {
      uninstall += key + "=" + first_value + kCrLf;
      out.reg_delete += kCrLf + ("[" + key + "]") + kCrLf + RegString(first_value) + "=-" + kCrLf;
    } else {
      uninstall += key + "=" + kCrLf;
      out.reg_delete += kCrLf + ("[-" + key + "]") + kCrLf;
    }
    out.script += kCrLf;
  }
  // UNINSTALL is built in its own string during the loop and appended last, after every registry
  // section.
  out.script += uninstall;
  return out;
}

}  // namespace bench
