// Readable text for registry contents: value data and the changes between two snapshots.
#include "cli/report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "cli/key_index.h"
#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/keyorder.h"
#include "winrules/rootkeys.h"

namespace ardentix::cli {
namespace {

using winrules::regfile::Key;
using winrules::regfile::Value;

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegDwordBigEndian = 5;
constexpr std::uint32_t kRegMultiSz = 7;
constexpr std::uint32_t kRegQword = 11;
constexpr std::uint32_t kReplacementCharacter = 0xfffd;

// Process-wide code page that every display and JSON function below reads when it decodes a byte
// of 0x80 or above; SetDisplayCodePage changes it, so it must be set before any report is built.
int display_code_page = 1252;

// Gives the four characters \xNN with lowercase hex digits; the eight-byte buffer holds them and
// the terminating NUL.
std::string Hex2(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

// One stored byte for display; `quoted` escapes what would end or bend a quoted string.
void AppendDisplayByte(unsigned char byte, bool quoted, std::string* out) {
  // Quoting is checked first, so a tab shows as \t inside quotes but as \x09 through DisplayBytes,
  // which passes quoted as false.
  if (quoted) {
    switch (byte) {
      case '"': *out += "\\\""; return;
      case '\\': *out += "\\\\"; return;
      case '\r': *out += "\\r"; return;
      case '\n': *out += "\\n"; return;
      case '\t': *out += "\\t"; return;
      case '\0': *out += "\\0"; return;
      default: break;
    }
  }
  // DEL (0x7f) is treated like the C0 controls and always shown in hex.
  if (byte < 0x20 || byte == 0x7f) {
    *out += Hex2(byte);
  } else if (byte < 0x80) {
    *out += static_cast<char>(byte);
  } else {
    // A byte the code page leaves undefined comes back as U+FFFD and is then shown as \xNN rather
    // than as a replacement character.
    const std::uint32_t point = winrules::codepage::CodePoint(byte, display_code_page);
    if (point == kReplacementCharacter) *out += Hex2(byte);
    else winrules::codepage::AppendUtf8(point, out);
  }
}

// Whether every byte decodes in the display code page (control characters included).
bool Decodes(std::string_view bytes) {
  // Only bytes of 0x80 and above are checked, so control characters and the terminating NUL count
  // as decoding.
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 &&
        winrules::codepage::CodePoint(byte, display_code_page) == kReplacementCharacter) {
      return false;
    }
  }
  return true;
}

// Text that ends in its one NUL.
bool IsString(std::string_view data) {
  // For example, "ab\0" is a string, while "", "ab" and "a\0b\0" are not.
  return !data.empty() && data.back() == '\0' &&
         data.substr(0, data.size() - 1).find('\0') == std::string_view::npos;
}

// The strings of a REG_MULTI_SZ: each ended by a NUL, the list by one more (an empty list is a
// lone NUL); nullopt for data of any other shape.
std::optional<std::vector<std::string_view>> MultiStrings(std::string_view data) {
  // Traces: "a\0b\0\0" has one NUL dropped, giving "a\0b\0", then splits into "a" and "b". "a\0"
  // fails the double-NUL test. "\0\0" becomes "\0", whose first NUL is at 0, so it is rejected.
  if (data == std::string_view("\0", 1)) return std::vector<std::string_view>();
  if (data.size() < 2 || data.substr(data.size() - 2) != std::string_view("\0\0", 2)) {
    return std::nullopt;
  }
  data.remove_suffix(1);
  std::vector<std::string_view> strings;
  while (!data.empty()) {
    const std::size_t end = data.find('\0');
    if (end == 0) return std::nullopt;  // an empty string inside the list ends it early
    strings.push_back(data.substr(0, end));
    data.remove_prefix(end + 1);
  }
  return strings;
}

// A little-endian (or big-endian) number of `data.size()` bytes.
std::uint64_t Number(std::string_view data, bool big_endian) {
  // For little-endian data the loop reads from the last byte down. For example, 0a 00 00 00 shifts
  // in 00, 00, 00, 0a, giving 10.
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::size_t at = big_endian ? i : data.size() - 1 - i;
    number = (number << 8) | static_cast<unsigned char>(data[at]);
  }
  return number;
}

std::optional<std::uint64_t> NumberOf(std::uint32_t type, std::string_view data) {
  // The size must match the type exactly; a three-byte REG_DWORD gets nullopt, and callers then
  // show it in hex.
  if ((type == kRegDword || type == kRegDwordBigEndian) && data.size() == 4) {
    return Number(data, type == kRegDwordBigEndian);
  }
  if (type == kRegQword && data.size() == 8) return Number(data, false);
  return std::nullopt;
}

std::string HexBytes(std::string_view data) {
  // Bytes are separated by single spaces, e.g. "01 ff"; empty data gets a marker, because a blank
  // would be unreadable after the type name.
  if (data.empty()) return "(no data)";
  std::string text;
  for (const char c : data) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
    if (!text.empty()) text += ' ';
    text += byte;
  }
  return text;
}

// Key paths in the order the snapshot lists them: roots in machine order, then each level by
// name without regard to case. Equal under this order means the same key.
struct TreeLess {
  // The machine lists HKEY_LOCAL_MACHINE first (HKEY_CLASSES_ROOT lives inside it), then the
  // other roots in handle order.
  static std::size_t RootRank(std::string_view root) {
    // A root FindRootKey does not know ranks after every known root. HKEY_LOCAL_MACHINE takes rank
    // 0, so its own index+1 rank is never produced.
    const winrules::RootKey* found = winrules::FindRootKey(root);
    if (found == nullptr) return std::size(winrules::kRootKeys) + 1;
    if (found->name == "HKEY_LOCAL_MACHINE") return 0;
    return static_cast<std::size_t>(found - winrules::kRootKeys) + 1;
  }

  // When a path has no backslash, find gives npos and the whole path is looked up as a root. Paths
  // under the same root fall through to KeyPathLess.
  bool operator()(const std::string& a, const std::string& b) const {
    const std::size_t left_rank = RootRank(std::string_view(a).substr(0, a.find('\\')));
    const std::size_t right_rank = RootRank(std::string_view(b).substr(0, b.find('\\')));
    if (left_rank != right_rank) return left_rank < right_rank;
    return winrules::KeyPathLess(a, b);
  }
};

// The value name is not compared here, only the type and the bytes; a type change with the same
// bytes still counts as a change.
bool SameData(const Value& a, const Value& b) { return a.type == b.type && a.data == b.data; }

// Every key of either snapshot in tree order, with its two states (null where it is missing).
using KeyPairs = std::map<std::string, std::pair<const Key*, const Key*>, TreeLess>;
// Paths that TreeLess finds equal share one entry, so keys differing only in case pair up. The map
// keeps the path spelling inserted first, which is the before snapshot's when both exist.
KeyPairs Pair(const std::vector<Key>& before, const std::vector<Key>& after) {
  KeyPairs keys;
  for (const Key& key : before) keys[key.path].first = &key;
  for (const Key& key : after) keys[key.path].second = &key;
  return keys;
}

// The value changes of one key, in report order: added and changed (in the new key's order),
// then removed. `old` is null for an added or removed value.
struct ValueChange {
  char mark;  // '+', '~' or '-'
  const Value* old;
  const Value* value;
};
// FindValue is passed a null key when the key is missing on that side. Added and changed values
// keep the new key's order, and removed ones follow in the old key's order.
std::vector<ValueChange> ValueChanges(const Key* before, const Key* after) {
  std::vector<ValueChange> changes;
  if (after != nullptr) {
    for (const Value& value : after->values) {
      const Value* old = FindValue(before, value.name);
      if (old == nullptr) changes.push_back({'+', nullptr, &value});
      else if (!SameData(*old, value)) changes.push_back({'~', old, &value});
    }
  }
  if (before != nullptr) {
    for (const Value& value : before->values) {
      if (FindValue(after, value.name) == nullptr) changes.push_back({'-', nullptr, &value});
    }
  }
  return changes;
}

// Green for added, red for removed, yellow for changed; these are the same codes DescribeChanges
// uses for created and deleted keys.
std::string_view MarkColour(char mark) { return mark == '+' ? "32" : mark == '-' ? "31" : "33"; }

}  // namespace

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// cout's own buffer is saved so Stop can restore it; when off, nothing is swapped and saved_ stays
// null.
CapturedOutput::CapturedOutput(bool on) {
  if (on) saved_ = std::cout.rdbuf(kept_.rdbuf());
}

void CapturedOutput::Stop() {
  // saved_ is cleared after restoring, so the destructor's call after an explicit Stop does
  // nothing.
  if (saved_ != nullptr) std::cout.rdbuf(saved_);
  saved_ = nullptr;
}

void SetDisplayCodePage(int code_page) { display_code_page = code_page; }
int DisplayCodePage() { return display_code_page; }

static bool& Colour() {
  // Worked out once, on the first call, from whether stdout is a terminal and from NO_COLOR. Later
  // changes to the environment are not seen.
  static bool colour = [] {
    const char* no_colour = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) == 1 && (no_colour == nullptr || *no_colour == '\0');
  }();
  return colour;
}

bool UseColour() { return Colour(); }
// Colour can only be turned off: SetColour(true) keeps the current setting, so it never enables
// colour for a pipe.
void SetColour(bool on) { Colour() = on && Colour(); }

std::string Coloured(std::string_view code, std::string_view text) {
  if (!UseColour()) return std::string(text);
  // The text is wrapped in the colour code and followed by reset code 0, so later output is
  // uncoloured.
  return "\x1b[" + std::string(code) + "m" + std::string(text) + "\x1b[0m";
}

std::string ShellWord(std::string_view text) {
  // Empty text is not plain, so it becomes the two characters ''.
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-+=.,:/@%") == std::string_view::npos;
  if (plain) return std::string(text);
  std::string word = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: it's gives
  // 'it'\''s'.
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string DisplayBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) AppendDisplayByte(static_cast<unsigned char>(c), false, &out);
  return out;
}

std::string QuotedText(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) AppendDisplayByte(static_cast<unsigned char>(c), true, &out);
  return out + "\"";
}

std::string ValueName(std::string_view name) { return name.empty() ? "@" : QuotedText(name); }

std::string TypeName(std::uint32_t type) {
  static const char* const kNames[] = {
      "REG_NONE",      "REG_SZ",           "REG_EXPAND_SZ",
      "REG_BINARY",    "REG_DWORD",        "REG_DWORD_BIG_ENDIAN",
      "REG_LINK",      "REG_MULTI_SZ",     "REG_RESOURCE_LIST",
      "REG_FULL_RESOURCE_DESCRIPTOR",      "REG_RESOURCE_REQUIREMENTS_LIST",
      "REG_QWORD"};
  // The table is indexed by the type number (0 to 11), so any larger type falls to the hex form,
  // e.g. 28 gives "type 0x1c".
  if (type < std::size(kNames)) return kNames[type];
  char text[32];
  std::snprintf(text, sizeof text, "type 0x%x", static_cast<unsigned>(type));
  return text;
}

std::string DescribeData(std::uint32_t type, std::string_view data) {
  // The order of attempts matters: a REG_SZ without its final NUL, or a REG_MULTI_SZ of the wrong
  // shape, finds no number and ends in hex.
  if ((type == kRegSz || type == kRegExpandSz) && IsString(data)) {
    return TypeName(type) + " " + QuotedText(data.substr(0, data.size() - 1));
  }
  if (type == kRegMultiSz) {
    if (const auto strings = MultiStrings(data)) {
      std::string list;
      for (const std::string_view text : *strings) {
        list += (list.empty() ? "" : ", ") + QuotedText(text);
      }
      return TypeName(type) + " [" + list + "]";
    }
  }
  if (const std::optional<std::uint64_t> number = NumberOf(type, data)) {
    char text[64];
    // QWORDs get sixteen hex digits and DWORDs eight, each followed by the decimal value.
    std::snprintf(text, sizeof text, type == kRegQword ? "0x%016llx (%llu)" : "0x%08llx (%llu)",
                  static_cast<unsigned long long>(*number),
                  static_cast<unsigned long long>(*number));
    return TypeName(type) + " " + text;
  }
  return TypeName(type) + " " + HexBytes(data);
}

// Created and deleted keys get a line even with no value changes; a key present on both sides is
// listed only when a value differs, under the after snapshot's spelling of its path.
std::string DescribeChanges(const std::vector<Key>& before, const std::vector<Key>& after) {
  std::string text;
  for (const auto& [path, pair] : Pair(before, after)) {
    const auto [old_key, new_key] = pair;
    std::string values;
    for (const ValueChange& change : ValueChanges(old_key, new_key)) {
      std::string line = std::string("  ") + change.mark + " " + ValueName(change.value->name) +
                         " ";
      if (change.old != nullptr) line += DescribeData(change.old->type, change.old->data) + " -> ";
      line += DescribeData(change.value->type, change.value->data);
      values += Coloured(MarkColour(change.mark), line) + "\n";
    }
    if (old_key == nullptr) {
      text += Coloured("32", "created " + DisplayBytes(new_key->path)) + "\n" + values;
    } else if (new_key == nullptr) {
      text += Coloured("31", "deleted " + DisplayBytes(old_key->path)) + "\n" + values;
    } else if (!values.empty()) {
      text += "changed " + DisplayBytes(new_key->path) + "\n" + values;
    }
  }
  return text.empty() ? "no registry changes\n" : text;
}

// Uses the same pairing as DescribeChanges, so each value of a deleted key counts as deleted and
// each value of a created key as added.
ChangeCounts CountChanges(const std::vector<Key>& before, const std::vector<Key>& after) {
  ChangeCounts counts;
  for (const auto& [path, pair] : Pair(before, after)) {
    const auto [old_key, new_key] = pair;
    if (old_key == nullptr) ++counts.keys_created;
    if (new_key == nullptr) ++counts.keys_deleted;
    for (const ValueChange& change : ValueChanges(old_key, new_key)) {
      if (change.mark == '+') ++counts.values_added;
      else if (change.mark == '~') ++counts.values_changed;
      else ++counts.values_deleted;
    }
  }
  return counts;
}

std::string DescribeCounts(const ChangeCounts& counts) {
  // Key deletions are mentioned only when there are some, while the four other counts always
  // appear.
  std::string text = Plural(counts.keys_created, "key", "keys") + " to create, " +
                     Plural(counts.values_added, "value", "values") + " to add, " +
                     std::to_string(counts.values_changed) + " to change, " +
                     std::to_string(counts.values_deleted) + " to delete";
  if (counts.keys_deleted != 0) {
    text += ", " + Plural(counts.keys_deleted, "key", "keys") + " to delete";
  }
  return text;
}

namespace {

// A value's line of a registry file for display. The file has doubled its backslashes and escaped
// its quotes already, so a control character can be shown as every quoted text shows it (\t):
// it cannot be misread there as a backslash and a letter.
std::string DisplayFileLine(std::string_view line) {
  std::string out;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    // Only these four bytes take the quoted escapes; a backslash passes unquoted, so the file's
    // own doubled backslashes show once each as written.
    const bool control = byte == '\t' || byte == '\r' || byte == '\n' || byte == '\0';
    AppendDisplayByte(byte, control, &out);
  }
  return out;
}

}  // namespace

std::string ShowRegistry(const std::vector<Key>& keys) {
  std::string text = "REGEDIT4\n\n";
  for (const Key& key : keys) {
    text += "[" + DisplayBytes(key.path) + "]\n";
    for (const Value& value : key.values) {
      // The value's line as the registry file writes it, with its bytes shown for display.
      const std::string file = winrules::regfile::Format({Key{key.path, false, {value}}});
      std::size_t start = file.find("]\r\n");
      // If the header's line end is not found, start is the file's size and nothing of this value
      // is shown.
      start = start == std::string::npos ? file.size() : start + 3;
      std::string_view lines = std::string_view(file).substr(start);
      while (lines.ends_with("\r\n")) lines.remove_suffix(2);
      // Splits on CRLF so hex continuation lines show one per line. The last piece ends at the
      // size, and at then passes it and the loop stops.
      for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = std::min(lines.find("\r\n", at), lines.size());
        text += DisplayFileLine(lines.substr(at, end - at)) + "\n";
        at = end + 2;
      }
      // REGEDIT4 writes in hex what is not a plain string or a dword: say what it holds.
      const bool in_hex = !(value.type == kRegSz && IsString(value.data) &&
                            value.data.find_first_of("\r\n") == std::string::npos) &&
                          !(value.type == kRegDword && value.data.size() == 4);
      const std::string described = DescribeData(value.type, value.data);
      // The comment line is skipped when it would only repeat the hex: e.g. REG_BINARY 01 02
      // describes as "REG_BINARY 01 02".
      if (in_hex && described != TypeName(value.type) + " " + HexBytes(value.data)) {
        text += "; " + described + "\n";
      }
    }
    text += "\n";
  }
  return text;
}


// A nullopt content is a folder. The first pass lists creations and changes in the after tree's
// order, and a path that switched kind counts as created.
std::vector<FileChange> FileChanges(const FileTree& before, const FileTree& after) {
  std::vector<FileChange> changes;
  for (const auto& [path, content] : after) {
    const auto old = before.find(path);
    if (!content) {
      if (old == before.end() || old->second) changes.push_back({"folder created", path, {}});
    } else if (old == before.end() || !old->second) {
      changes.push_back({"file created", path, content->size()});
    } else if (*old->second != *content) {
      changes.push_back({"file changed", path, content->size()});
    }
  }
  for (const auto& [path, content] : before) {
    const auto now = after.find(path);
    // Skipped when the path is still there as the same kind. A file replaced by a folder gives
    // "file deleted" here and "folder created" from the first pass.
    if (now != after.end() && now->second.has_value() == content.has_value()) continue;
    if (now != after.end() && !content) continue;  // a folder replaced by a file: listed above
    changes.push_back({content ? "file deleted" : "folder removed", path, {}});
  }
  return changes;
}

std::string DescribeFileChanges(const FileTree& before, const FileTree& after) {
  std::string text;
  for (const FileChange& change : FileChanges(before, after)) {
    text += change.change + " " + DisplayBytes(change.path);
    if (change.size) {
      // The size is the file's new size, in bytes, with "1 byte" in the singular.
      text += " (" + std::to_string(*change.size) + (*change.size == 1 ? " byte)" : " bytes)");
    }
    text += "\n";
  }
  return text.empty() ? "no file changes\n" : text;
}

// ---- JSON ----

Json JsonText(std::string_view bytes) {
  return winrules::codepage::ToUtf8(bytes, display_code_page);
}

Json JsonLines(std::string_view text) {
  Json lines = Json::array();
  // Splits on \n only; a final newline leaves no empty last item, so "a\nb\n" gives ["a", "b"],
  // while empty lines inside stay as "".
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // Lines already in UTF-8 (such as report text built by DisplayBytes) are kept as they are, so
    // they are not decoded a second time.
    lines.push_back(winrules::codepage::LooksLikeUtf8(line) ? Json(std::string(line))
                                                            : JsonText(line));
    at = end + 1;
  }
  return lines;
}

Json JsonData(std::uint32_t type, std::string_view data) {
  Json out = {{"type", TypeName(type)}};
  bool decoded = false;
  if ((type == kRegSz || type == kRegExpandSz) && IsString(data)) {
    out["data"] = JsonText(data.substr(0, data.size() - 1));
    // Decoded strings that hold an undefined byte keep "data" (with U+FFFD in place of that byte)
    // and also get "hex".
    decoded = Decodes(data);
  } else if (const auto strings = type == kRegMultiSz ? MultiStrings(data) : std::nullopt) {
    Json& items = out["data"] = Json::array();
    for (const std::string_view text : *strings) items.push_back(JsonText(text));
    decoded = Decodes(data);
  } else if (const std::optional<std::uint64_t> number = NumberOf(type, data)) {
    out["data"] = *number;
    decoded = true;
  }
  // Numbers always decode, so only strings, lists and unreadable data reach this line. Empty data
  // gives "" here instead of HexBytes' "(no data)".
  if (!decoded) out["hex"] = data.empty() ? "" : HexBytes(data);
  return out;
}

Json JsonValue(const Value& value) {
  Json out = {{"name", JsonText(value.name)}};
  // The type, data and hex fields are merged in after the name.
  out.update(JsonData(value.type, value.data));
  return out;
}

Json JsonRegistryChanges(const std::vector<Key>& before, const std::vector<Key>& after) {
  Json keys = Json::array();
  for (const auto& [path, pair] : Pair(before, after)) {
    const auto [old_key, new_key] = pair;
    Json values = Json::array();
    for (const ValueChange& change : ValueChanges(old_key, new_key)) {
      Json item = {{"change", change.mark == '+' ? "added" : change.mark == '~' ? "changed"
                                                                                 : "removed"}};
      if (change.old != nullptr) item["old"] = JsonValue(*change.old);
      item["value"] = JsonValue(*change.value);
      values.push_back(std::move(item));
    }
    // A key on both sides with no value changes is left out, matching DescribeChanges.
    if (old_key != nullptr && new_key != nullptr && values.empty()) continue;
    const char* change = old_key == nullptr   ? "created"
                         : new_key == nullptr ? "deleted"
                                              : "changed";
    // The path comes from the pairing map, which keeps the before snapshot's spelling when a key
    // is on both sides; the text report shows the after spelling.
    keys.push_back({{"key", JsonText(path)}, {"change", change}, {"values", std::move(values)}});
  }
  return keys;
}

Json JsonCounts(const ChangeCounts& counts) {
  return {{"keys_created", counts.keys_created},     {"keys_deleted", counts.keys_deleted},
          {"values_added", counts.values_added},     {"values_changed", counts.values_changed},
          {"values_deleted", counts.values_deleted}};
}

Json JsonFileChanges(const FileTree& before, const FileTree& after) {
  Json items = Json::array();
  for (const FileChange& change : FileChanges(before, after)) {
    // "size" is present only for files created or changed.
    Json item = {{"change", change.change}, {"path", JsonText(change.path)}};
    if (change.size) item["size"] = *change.size;
    items.push_back(std::move(item));
  }
  return items;
}

Json JsonRegistry(const std::vector<Key>& keys) {
  Json items = Json::array();
  for (const Key& key : keys) {
    Json values = Json::array();
    for (const Value& value : key.values) values.push_back(JsonValue(value));
    // Keys and values keep the snapshot's order.
    items.push_back({{"key", JsonText(key.path)}, {"values", std::move(values)}});
  }
  return items;
}

}  // namespace ardentix::cli
