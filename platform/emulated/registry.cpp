// The model machine's registry: the key tree, its snapshots, and the seam's Reg* calls over it.
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/emulated/errors.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"
#include "platform/emulated/machine_state.h"
#include "winrules/rootkeys.h"

namespace emu::internal {

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::LONG;

struct Value {
  std::string name;
  DWORD type;
  std::string data;
};

struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return winrules::LessIgnoringCase(a, b);
  }
};

struct Key {
  std::string name;
  Key* parent = nullptr;
  bool deleted = false;
  std::map<std::string, std::shared_ptr<Key>, NameLess> subkeys;
  std::vector<Value> values;  // in the order they were first set
  // ASCII-lower-cased name -> position in `values`: a key with thousands of values (one script
  // section) finds each without a scan.
  std::unordered_map<std::string, std::size_t> value_index;
};

namespace {

Registry& Tree() { return Machine().machine.registry; }

std::shared_ptr<Key> NewRoot(const char* name) {
  auto key = std::make_shared<Key>();
  key->name = name;
  return key;
}

// Subkey lookup and creation below one key.
std::shared_ptr<Key> Child(const Key& key, const std::string& name) {
  const auto found = key.subkeys.find(name);
  return found == key.subkeys.end() ? nullptr : found->second;
}

std::shared_ptr<Key> ChildOrNew(const std::shared_ptr<Key>& key, const std::string& name) {
  if (auto child = Child(*key, name)) return child;
  auto child = std::make_shared<Key>();
  child->name = name;
  child->parent = key.get();
  key->subkeys.emplace(name, child);
  return child;
}

std::shared_ptr<Key> Classes() {
  return ChildOrNew(ChildOrNew(Tree().local_machine, "Software"), "Classes");
}

bool IsPerformanceData(HKEY key) { return key == platform::HKEY_PERFORMANCE_DATA; }

bool IsPredefined(HKEY key) {
  const auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key));
  return value >= 0x80000000u && value <= 0x80000006u;
}

// The tree a predefined handle stands for, or null for one the model holds no tree for.
std::shared_ptr<Key> RootNode(HKEY handle) {
  Registry& tree = Tree();
  if (handle == platform::HKEY_LOCAL_MACHINE) return tree.local_machine;
  if (handle == platform::HKEY_CURRENT_USER) return tree.current_user;
  if (handle == platform::HKEY_USERS) return tree.users;
  if (handle == platform::HKEY_CURRENT_CONFIG) return tree.current_config;
  if (handle == platform::HKEY_DYN_DATA) return tree.dyn_data;
  if (handle == platform::HKEY_CLASSES_ROOT) return Classes();
  return nullptr;
}

// The key a handle stands for, or the Win32 error for a bad or deleted one.
std::shared_ptr<Key> Resolve(HKEY handle, LONG* error) {
  *error = platform::ERROR_SUCCESS;
  std::shared_ptr<Key> key = RootNode(handle);
  if (!key) {
    const auto found = Tree().handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found != Tree().handles.end()) key = found->second;
  }
  if (!key) {
    *error = platform::ERROR_INVALID_HANDLE;
  } else if (key->deleted) {
    *error = platform::ERROR_KEY_DELETED;
    key = nullptr;
  }
  return key;
}

// Splits a subkey path: empty components collapse, a leading backslash is a bad path name.
bool SplitKeyPath(const char* path, std::vector<std::string>* parts, LONG* error) {
  parts->clear();
  if (path == nullptr) return true;
  if (path[0] == '\\') {
    *error = platform::ERROR_BAD_PATHNAME;
    return false;
  }
  std::string part;
  for (const char* c = path;; ++c) {
    if (*c == '\\' || *c == '\0') {
      if (!part.empty()) parts->push_back(part);
      part.clear();
      if (*c == '\0') break;
    } else {
      part += *c;
    }
  }
  return true;
}

std::shared_ptr<Key> Walk(std::shared_ptr<Key> key, const std::vector<std::string>& parts,
                          bool create) {
  for (const std::string& part : parts) {
    key = create ? ChildOrNew(key, part) : Child(*key, part);
    if (!key) return nullptr;
  }
  return key;
}

HKEY NewHandle(const std::shared_ptr<Key>& key) {
  std::uintptr_t& next = Machine().next_key_handle;
  const std::uintptr_t value = next;
  next += 4;
  Tree().handles.emplace(value, key);
  return reinterpret_cast<HKEY>(value);
}

std::string LowerName(const char* name) {
  std::string lower = name == nullptr ? std::string() : std::string(name);
  for (char& c : lower) c = winrules::AsciiLower(c);
  return lower;
}

Value* FindValue(Key& key, const char* name) {
  const auto found = key.value_index.find(LowerName(name));
  return found == key.value_index.end() ? nullptr : &key.values[found->second];
}

void SetValue(Key& key, const char* name, DWORD type, std::string data) {
  if (Value* value = FindValue(key, name)) {
    value->type = type;
    value->data = std::move(data);
    return;
  }
  key.value_index.emplace(LowerName(name), key.values.size());
  key.values.push_back({name == nullptr ? std::string() : std::string(name), type, std::move(data)});
}

// Removes a value of `key`; the values after it move up one place.
void EraseValue(Key& key, const Value* value) {
  const auto position = static_cast<std::size_t>(value - key.values.data());
  key.value_index.erase(LowerName(value->name.c_str()));
  key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(position));
  for (auto& [name, index] : key.value_index) {
    if (index > position) --index;
  }
}

std::string FullPath(const Key& key) {
  if (key.parent == nullptr) return key.name;
  return FullPath(*key.parent) + "\\" + key.name;
}

void MarkDeleted(Key& key) {
  key.deleted = true;
  for (auto& [name, child] : key.subkeys) MarkDeleted(*child);
}

bool IsString(DWORD type) { return type == platform::REG_SZ || type == 2 || type == 7; }

}  // namespace

void ResetRegistry() {
  Registry& tree = Tree();
  tree = Registry();
  tree.local_machine = NewRoot("HKEY_LOCAL_MACHINE");
  tree.current_user = NewRoot("HKEY_CURRENT_USER");
  tree.users = NewRoot("HKEY_USERS");
  tree.current_config = NewRoot("HKEY_CURRENT_CONFIG");
  tree.dyn_data = NewRoot("HKEY_DYN_DATA");
  Classes();
}

namespace {

// What a registry call does on HKEY_PERFORMANCE_DATA, which the model holds no tree for.
enum class OnPerformanceData { kInvalidHandle, kSucceed };

struct Opening {
  // The subkey path to split, when the call takes one.
  bool has_sub_key = false;
  const char* sub_key = nullptr;
  // An argument the call refuses before it looks at the key (0: none).
  LONG bad_argument = platform::ERROR_SUCCESS;
  OnPerformanceData on_performance_data = OnPerformanceData::kInvalidHandle;
  // A handle whose key was deleted is accepted (the call only hands the handle back).
  bool deleted_key_ok = false;
};

struct OpenedKey {
  std::shared_ptr<Key> key;
  std::vector<std::string> path;  // the subkey path's components
};

// The opening steps the Reg* calls share, in this order: the fault check, an argument refused
// outright, the performance-data key, the handle, the subkey path. Returns the status to give
// back at once, or nullopt with `opened` filled to go on.
std::optional<LONG> OpenForCall(std::string_view operation, HKEY handle, const Opening& opening,
                                OpenedKey* opened) {
  if (auto error = Check(operation)) return *error;
  if (opening.bad_argument != platform::ERROR_SUCCESS) return opening.bad_argument;
  if (IsPerformanceData(handle)) {
    return opening.on_performance_data == OnPerformanceData::kSucceed
               ? platform::ERROR_SUCCESS
               : platform::ERROR_INVALID_HANDLE;
  }
  LONG error = platform::ERROR_SUCCESS;
  opened->key = Resolve(handle, &error);
  if (error == platform::ERROR_KEY_DELETED && opening.deleted_key_ok) return platform::ERROR_SUCCESS;
  if (!opened->key) return error;
  if (opening.has_sub_key && !SplitKeyPath(opening.sub_key, &opened->path, &error)) return error;
  return std::nullopt;
}

}  // namespace
}  // namespace emu::internal

namespace emu {

using internal::Key;
using internal::Value;

std::vector<regfile::Key> RegistrySnapshot() {
  internal::Registry& tree = internal::Machine().machine.registry;
  std::vector<regfile::Key> keys;
  std::function<void(const Key&)> add = [&](const Key& key) {
    regfile::Key out;
    out.path = internal::FullPath(key);
    for (const Value& value : key.values) out.values.push_back({value.name, value.type, value.data});
    // A root key is listed only when values were written on it directly.
    if (key.parent != nullptr || !out.values.empty()) keys.push_back(std::move(out));
    for (const auto& [name, child] : key.subkeys) add(*child);
  };
  for (const auto& root :
       {tree.local_machine, tree.current_user, tree.users, tree.current_config, tree.dyn_data}) {
    if (root) add(*root);
  }
  return keys;
}

void RestoreRegistry(const std::vector<regfile::Key>& keys) {
  internal::ResetRegistry();
  for (const regfile::Key& key : keys) {
    const std::size_t backslash = key.path.find('\\');
    const winrules::RootKey* root = winrules::FindRootKey(key.path.substr(0, backslash));
    std::shared_ptr<Key> node = root ? internal::RootNode(platform::PredefinedKey(root->handle))
                                     : nullptr;
    if (!node) continue;
    std::vector<std::string> parts;
    platform::LONG error = 0;
    if (backslash != std::string::npos) {
      internal::SplitKeyPath(key.path.c_str() + backslash + 1, &parts, &error);
    }
    if (key.is_delete) {
      std::shared_ptr<Key> target = internal::Walk(node, parts, false);
      if (target && target->parent != nullptr) {
        internal::MarkDeleted(*target);
        target->parent->subkeys.erase(target->name);
      }
      continue;
    }
    node = internal::Walk(node, parts, true);
    for (const regfile::Value& value : key.values) {
      if (value.is_delete) {
        if (const Value* found = internal::FindValue(*node, value.name.c_str())) {
          internal::EraseValue(*node, found);
        }
      } else {
        internal::SetValue(*node, value.name.c_str(), value.type, value.data);
      }
    }
  }
  // HKEY_CLASSES_ROOT's home is there even when the keys deleted it.
  internal::Classes();
}

int OpenKeyHandles() {
  return static_cast<int>(internal::Machine().machine.registry.handles.size());
}

}  // namespace emu

// =============================================================================================
// The seam, over the model.

namespace platform {

using emu::internal::OnPerformanceData;
using emu::internal::Opening;
using emu::internal::OpenedKey;
using emu::internal::OpenForCall;

LONG RegOpenKey(HKEY key, const char* sub_key, HKEY* result) {
  // Documented: an empty or null path gives back the handle that was passed in.
  const bool same_key = sub_key == nullptr || sub_key[0] == '\0';
  // Handing the handle back does not look at its key: a handle to a deleted key comes back with
  // success (Wine does the same; the differential run found the model answering 1018 here).
  const Opening opening = {
      .has_sub_key = true,
      .sub_key = sub_key,
      .on_performance_data =
          same_key ? OnPerformanceData::kSucceed : OnPerformanceData::kInvalidHandle,
      .deleted_key_ok = same_key};
  OpenedKey opened;
  if (const auto status = OpenForCall("RegOpenKey", key, opening, &opened)) {
    if (*status == ERROR_SUCCESS) *result = key;
    return *status;
  }
  if (same_key) {
    *result = key;
    return ERROR_SUCCESS;
  }
  std::shared_ptr<emu::internal::Key> found = emu::internal::Walk(opened.key, opened.path, false);
  if (!found) return ERROR_FILE_NOT_FOUND;
  *result = emu::internal::NewHandle(found);
  return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, const char* sub_key, HKEY* result) {
  OpenedKey opened;
  if (const auto status =
          OpenForCall("RegCreateKey", key, {.has_sub_key = true, .sub_key = sub_key}, &opened)) {
    return *status;
  }
  *result = emu::internal::NewHandle(emu::internal::Walk(opened.key, opened.path, true));
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* value_name, DWORD* /*reserved*/, DWORD* type,
                     BYTE* data, DWORD* data_size) {
  OpenedKey opened;
  if (const auto status = OpenForCall("RegQueryValueEx", key, {}, &opened)) return *status;
  const emu::internal::Value* value = emu::internal::FindValue(*opened.key, value_name);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (data != nullptr && data_size == nullptr) return ERROR_INVALID_PARAMETER;
  if (type != nullptr) *type = value->type;
  const auto stored = static_cast<DWORD>(value->data.size());
  if (data == nullptr) {
    if (data_size != nullptr) *data_size = stored;
    return ERROR_SUCCESS;
  }
  const DWORD room = *data_size;
  *data_size = stored;
  if (room < stored) return ERROR_MORE_DATA;  // the buffer is left as it was
  std::memcpy(data, value->data.data(), stored);
  // A string stored without its NUL gets one when there is room; it is not counted.
  if (emu::internal::IsString(value->type) && stored > 0 && value->data.back() != '\0' &&
      room > stored) {
    data[stored] = 0;
  }
  return ERROR_SUCCESS;
}

LONG RegSetValue(HKEY key, const char* sub_key, DWORD type, const char* data, DWORD /*size*/) {
  OpenedKey opened;
  const LONG bad_argument =
      type != REG_SZ || data == nullptr ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const Opening opening = {.has_sub_key = true, .sub_key = sub_key, .bad_argument = bad_argument};
  if (const auto status = OpenForCall("RegSetValue", key, opening, &opened)) {
    return *status;
  }
  // The size argument is ignored: the string and its NUL are stored.
  emu::internal::SetValue(*emu::internal::Walk(opened.key, opened.path, true), "", REG_SZ,
                          std::string(data, std::strlen(data) + 1));
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* value_name, DWORD /*reserved*/, DWORD type,
                   const BYTE* data, DWORD data_size) {
  OpenedKey opened;
  if (const auto status = OpenForCall("RegSetValueEx", key, {}, &opened)) return *status;
  if (data == nullptr && data_size > 0) return ERROR_NOACCESS;
  // A string counted without its NUL keeps the NUL when one follows in memory, as NT does.
  if (emu::internal::IsString(type) && data_size > 0 && data[data_size - 1] != 0 &&
      data[data_size] == 0) {
    ++data_size;
  }
  emu::internal::SetValue(*opened.key, value_name, type,
                          std::string(reinterpret_cast<const char*>(data),
                                      data == nullptr ? 0 : data_size));
  return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, const char* value_name) {
  OpenedKey opened;
  if (const auto status = OpenForCall("RegDeleteValue", key, {}, &opened)) return *status;
  const emu::internal::Value* value = emu::internal::FindValue(*opened.key, value_name);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  emu::internal::EraseValue(*opened.key, value);
  return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY key, const char* sub_key) {
  OpenedKey opened;
  const LONG bad_argument = sub_key == nullptr ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const Opening opening = {.has_sub_key = true, .sub_key = sub_key, .bad_argument = bad_argument};
  if (const auto status = OpenForCall("RegDeleteKey", key, opening, &opened)) {
    return *status;
  }
  if (opened.path.empty() && emu::internal::IsPredefined(key)) return ERROR_ACCESS_DENIED;
  std::shared_ptr<emu::internal::Key> target = emu::internal::Walk(opened.key, opened.path, false);
  if (!target) return ERROR_FILE_NOT_FOUND;
  // A root, or a key with subkeys (NT deletes no tree here).
  if (target->parent == nullptr || !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
  target->deleted = true;
  target->parent->subkeys.erase(target->name);
  return ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD name_size) {
  OpenedKey opened;
  if (const auto status = OpenForCall("RegEnumKey", key, {}, &opened)) return *status;
  if (index >= opened.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& found = std::next(opened.key->subkeys.begin(), index)->first;
  if (name == nullptr || name_size < found.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(name, found.c_str(), found.size() + 1);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
  OpenedKey opened;
  if (const auto status = OpenForCall(
          "RegFlushKey", key, {.on_performance_data = OnPerformanceData::kSucceed}, &opened)) {
    return *status;
  }
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  // Closing needs no live key: a handle to a deleted key still closes.
  if (auto error = emu::internal::Check("RegCloseKey")) return *error;
  if (emu::internal::IsPredefined(key)) return ERROR_SUCCESS;
  return emu::internal::Machine().machine.registry.handles.erase(
             reinterpret_cast<std::uintptr_t>(key)) == 1
             ? ERROR_SUCCESS
             : ERROR_INVALID_HANDLE;
}

}  // namespace platform
