// Readable text for registry contents: value data and the changes between two snapshots.
#include "cli/report.h"

#include <cstdio>
#include <map>

#include "winrules/ascii.h"
#include "winrules/rootkeys.h"

namespace ardentix::cli {
namespace {

using winrules::regfile::Key;
using winrules::regfile::Value;

std::string TypeName(std::uint32_t type) {
  static const char* const kNames[] = {"REG_NONE",  "REG_SZ",   "REG_EXPAND_SZ",
                                       "REG_BINARY", "REG_DWORD", "REG_DWORD_BIG_ENDIAN",
                                       "REG_LINK",  "REG_MULTI_SZ", "REG_RESOURCE_LIST"};
  if (type < std::size(kNames)) return kNames[type];
  char text[32];
  std::snprintf(text, sizeof text, "type 0x%x", static_cast<unsigned>(type));
  return text;
}

// Text that ends in its one NUL and holds nothing that would break the line.
bool IsPlainString(std::string_view data) {
  if (data.empty() || data.back() != '\0') return false;
  data.remove_suffix(1);
  return data.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

std::string HexBytes(std::string_view data) {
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

std::string ValueName(const Value& value) {
  return value.name.empty() ? "@" : "\"" + value.name + "\"";
}

// Key paths in the order the snapshot lists them: roots in machine order, then each level by
// name without regard to case. Equal under this order means the same key.
struct TreeLess {
  // The machine lists HKEY_LOCAL_MACHINE first (HKEY_CLASSES_ROOT lives inside it), then the
  // other roots in handle order.
  static std::size_t RootRank(std::string_view root) {
    const winrules::RootKey* found = winrules::FindRootKey(root);
    if (found == nullptr) return std::size(winrules::kRootKeys) + 1;
    if (found->name == "HKEY_LOCAL_MACHINE") return 0;
    return static_cast<std::size_t>(found - winrules::kRootKeys) + 1;
  }

  static std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
      const std::size_t end = path.find('\\', start);
      parts.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) return parts;
      start = end + 1;
    }
  }

  bool operator()(const std::string& a, const std::string& b) const {
    const std::vector<std::string_view> left = Split(a);
    const std::vector<std::string_view> right = Split(b);
    const std::size_t left_rank = RootRank(left[0]);
    const std::size_t right_rank = RootRank(right[0]);
    if (left_rank != right_rank) return left_rank < right_rank;
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
      if (winrules::LessIgnoringCase(left[i], right[i])) return true;
      if (winrules::LessIgnoringCase(right[i], left[i])) return false;
    }
    return left.size() < right.size();
  }
};

const Value* Find(const Key* key, const std::string& name) {
  if (key == nullptr) return nullptr;
  for (const Value& value : key->values) {
    if (winrules::EqualsIgnoringCase(value.name, name)) return &value;
  }
  return nullptr;
}

// The value lines of one key; `before` or `after` is null for a key created or deleted.
std::string ValueChanges(const Key* before, const Key* after) {
  std::string text;
  if (after != nullptr) {
    for (const Value& value : after->values) {
      const Value* old = Find(before, value.name);
      if (old == nullptr) {
        text += "  + " + ValueName(value) + " " + DescribeData(value.type, value.data) + "\n";
      } else if (old->type != value.type || old->data != value.data) {
        text += "  ~ " + ValueName(value) + " " + DescribeData(old->type, old->data) + " -> " +
                DescribeData(value.type, value.data) + "\n";
      }
    }
  }
  if (before != nullptr) {
    for (const Value& value : before->values) {
      if (Find(after, value.name) == nullptr) {
        text += "  - " + ValueName(value) + " " + DescribeData(value.type, value.data) + "\n";
      }
    }
  }
  return text;
}

}  // namespace

std::string DescribeData(std::uint32_t type, std::string_view data) {
  constexpr std::uint32_t kRegSz = 1;
  constexpr std::uint32_t kRegDword = 4;
  if (type == kRegSz && IsPlainString(data)) {
    return TypeName(type) + " \"" + std::string(data.substr(0, data.size() - 1)) + "\"";
  }
  if (type == kRegDword && data.size() == 4) {
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(data[i]);
    char text[40];
    std::snprintf(text, sizeof text, "0x%08x (%u)", static_cast<unsigned>(number),
                  static_cast<unsigned>(number));
    return TypeName(type) + " " + text;
  }
  return TypeName(type) + " " + HexBytes(data);
}

std::string DescribeChanges(const std::vector<Key>& before, const std::vector<Key>& after) {
  std::map<std::string, std::pair<const Key*, const Key*>, TreeLess> keys;
  for (const Key& key : before) keys[key.path].first = &key;
  for (const Key& key : after) keys[key.path].second = &key;

  std::string text;
  for (const auto& [path, pair] : keys) {
    const auto [old_key, new_key] = pair;
    const std::string values = ValueChanges(old_key, new_key);
    if (old_key == nullptr) {
      text += "created " + new_key->path + "\n" + values;
    } else if (new_key == nullptr) {
      text += "deleted " + old_key->path + "\n" + values;
    } else if (!values.empty()) {
      text += "changed " + new_key->path + "\n" + values;
    }
  }
  return text.empty() ? "no registry changes\n" : text;
}

}  // namespace ardentix::cli

namespace ardentix::cli {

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
    if (now != after.end() && now->second.has_value() == content.has_value()) continue;
    if (now != after.end() && !content) continue;  // a folder replaced by a file: listed above
    changes.push_back({content ? "file deleted" : "folder removed", path, {}});
  }
  return changes;
}

std::string DescribeFileChanges(const FileTree& before, const FileTree& after) {
  std::string text;
  for (const FileChange& change : FileChanges(before, after)) {
    text += change.change + " " + change.path;
    if (change.size) text += " (" + std::to_string(*change.size) + " bytes)";
    text += "\n";
  }
  return text.empty() ? "no file changes\n" : text;
}

}  // namespace ardentix::cli
