// Script application and undo: drives a registry script against the registry.
#include <cstring>

#include "common/bounded.h"
#include "common/events.h"
#include "regscript/regscript.h"
#include "winrules/ascii.h"
#include "winrules/rootkeys.h"

namespace regscript {
namespace {

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;

// A heap block that is freed on every way out of the scope that owns it.
class HeapBlock {
 public:
  explicit HeapBlock(std::size_t size)
      : data_(static_cast<char*>(platform::HeapAlloc(size))), size_(size) {}
  ~HeapBlock() { platform::HeapFree(data_); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;

  char* get() const { return data_; }
  DWORD size() const { return static_cast<DWORD>(size_); }

 private:
  char* data_;
  std::size_t size_;
};

// Reads a list of names (sections, or entries of `section`) into `block`. The last two bytes are
// cleared first: a reader that cuts the list may not write the second terminating NUL.
bool ReadNameList(const char* section, const char* script_path, const HeapBlock& block) {
  if (block.get() == nullptr) return false;
  block.get()[0] = '\0';
  block.get()[block.size() - 2] = '\0';
  block.get()[block.size() - 1] = '\0';
  const platform::DWORD length =
      platform::GetPrivateProfileString(section, nullptr, "", block.get(), block.size(), script_path);
  // The reader cuts a list that does not fit and returns the size less two; its last name is then
  // not whole, and applying it would write under a name the script does not hold. A list that
  // just fits comes back the same way, so the names may take at most the size less three bytes.
  return length < block.size() - 2;
}

const char* NextName(const char* name) { return name + std::strlen(name) + 1; }

// The key path of a section or "UNINSTALL" entry name. A name without a backslash after its
// root key name names no subkey; the engine fails such an entry rather than guess.
bool ExpandKeyPath(const char* subkey, const ScriptContext* context, char* key_path) {
  return subkey != nullptr && ExpandMacros(subkey, context, key_path);
}

// StripQuotes, then ExpandMacros: the path of a value name and of data through a 512-byte buffer.
bool StripAndExpand(const char* text, const ScriptContext* context, char* out) {
  char stripped[kTextBufferSize];
  return StripQuotes(text, stripped) && ExpandMacros(stripped, context, out);
}

// The engine's events (common/events.h). Each names what it records.

// The full name of a predefined root key (its table's names are literals, so NUL-terminated).
const char* RootName(HKEY root) {
  for (const winrules::RootKey& known : winrules::kRootKeys) {
    if (platform::PredefinedKey(known.handle) == root) return known.name.data();
  }
  return "?";
}

// A text operation of `role` ("key path", "value name", "data") failed: why, in lint's words.
int LogTextFailure(const char* role) {
  const TextFailure& failure = LastTextFailure();
  events::Emit<events::Kind::kFailText>(failure.rule, role, failure.why, failure.macro);
  return 0;
}

// A failure in lint's words (its rule) when a rule names it (else null), or in its own.
int LogFailure(const char* rule, const char* why) {
  events::Emit<events::Kind::kFail>(rule, why);
  return 0;
}

// A registry call that failed the entry, with its Win32 status.
int LogCallFailure(const char* call, platform::LONG status, const char* why) {
  events::Emit<events::Kind::kFailCall>(call, status, why);
  return 0;
}

void LogCall(const char* call, platform::LONG status) {
  events::Emit<events::Kind::kRegCall>(call, status);
}

// The list of names could not be read whole: no block, or names past what it holds.
int LogListFailure(const HeapBlock& block) {
  return block.get() == nullptr
             ? LogFailure(nullptr, "a heap block for the list of names cannot be allocated")
             : LogFailure("L008", "the names need more than the 32,765 bytes the list holds");
}

int DeleteKeyTreeBelow(HKEY key) {
  char name[kSubkeyNameSize];
  char previous[kSubkeyNameSize] = "";
  bool deleted_one = false;
  while (platform::RegEnumKey(key, 0, name, kSubkeyNameSize) == platform::ERROR_SUCCESS) {
    // A subkey that cannot be opened counts as deleted but stays first: stop rather than loop.
    if (deleted_one && std::strcmp(name, previous) == 0) {
      events::Emit<events::Kind::kFailSubkey>(name, "the subkey cannot be opened");
      return 0;
    }
    if (DeleteKeyTree(key, name) == 0) return 0;
    bounded::Copy(previous, sizeof previous, name);  // both 512 bytes: always fits
    deleted_one = true;
  }
  return 1;
}

}  // namespace

int DoReg(const char* script_path, const ScriptContext* context, int /*flag*/) {
  if (script_path == nullptr) return 0;
  HeapBlock sections(kListBlockSize);
  if (!ReadNameList(nullptr, script_path, sections)) return LogListFailure(sections);
  if (sections.get()[0] == '\0') {
    events::Emit<events::Kind::kNote>("the script has no sections (or does not exist)");
  }
  for (const char* section = sections.get(); *section != '\0'; section = NextName(section)) {
    if (ApplyScriptSection(section, script_path, context) == 0) return 0;
  }
  return 1;
}

int ApplyScriptSection(const char* section, const char* script_path, const ScriptContext* context) {
  HeapBlock names(kListBlockSize);
  if (!ReadNameList(section, script_path, names)) {
    // A cut list matters only where its entries would be written. A section that names no root
    // key is passed over entry by entry anyway, so its length does not stop the script;
    // "UNINSTALL" keeps the refusal, since undoing the script would read that same cut list.
    const char* subkey = nullptr;
    const bool passed_over = names.get() != nullptr && ParseRootKey(section, &subkey) == nullptr &&
                             !winrules::EqualsIgnoringCase(section, kUninstallSection);
    if (passed_over) return 1;
    events::Emit<events::Kind::kSection>(section);
    return LogListFailure(names);
  }
  for (const char* name = names.get(); *name != '\0'; name = NextName(name)) {
    HeapBlock text(kEntryTextBlockSize);
    if (text.get() == nullptr) {
      events::Emit<events::Kind::kEntryNamed>(section, name);
      return LogFailure(nullptr, "a heap block for the entry's text cannot be allocated");
    }
    text.get()[0] = '\0';
    platform::GetPrivateProfileString(section, name, "", text.get(), text.size(), script_path);
    if (ApplyScriptEntry(section, name, text.get(), context) == 0) return 0;
  }
  return 1;
}

int ApplyScriptEntry(const char* section, const char* entry_name, const char* entry_text,
                     const ScriptContext* context) {
  const char* subkey = nullptr;
  const HKEY root = ParseRootKey(section, &subkey);
  // A section that names no root key is passed over, entry by entry.
  if (root == nullptr) {
    events::Emit<events::Kind::kEntryPassedOver>(section, entry_name, entry_text);
    return 1;
  }
  events::Emit<events::Kind::kEntry>(section, entry_name, entry_text);

  char key_path[kTextBufferSize];
  char value_name[kTextBufferSize];
  char data[kTextBufferSize];
  if (subkey == nullptr) return LogFailure("L003", "the section names no key below its root");
  if (!ExpandKeyPath(subkey, context, key_path)) return LogTextFailure("key path");
  if (!StripAndExpand(entry_name, context, value_name)) return LogTextFailure("value name");
  if (!StripAndExpand(entry_text, context, data)) return LogTextFailure("data");

  if (std::strcmp(value_name, "@") == 0) {
    const auto size = static_cast<DWORD>(std::strlen(data) + 1);
    events::Emit<events::Kind::kWriteDefault>(RootName(root), key_path, data);
    const platform::LONG status =
        platform::RegSetValue(root, key_path, platform::REG_SZ, data, size);
    LogCall("RegSetValue", status);
    if (status != platform::ERROR_SUCCESS) {
      return LogCallFailure("RegSetValue", status, "the default value cannot be written");
    }
    return 1;
  }

  const ValueData value = ConvertValueData(data);
  if (value.type == platform::REG_DWORD) {
    // The stored bytes, least significant first.
    const unsigned long number = value.bytes[0] | value.bytes[1] << 8 | value.bytes[2] << 16 |
                                 static_cast<unsigned long>(value.bytes[3]) << 24;
    events::Emit<events::Kind::kWriteDword>(RootName(root), key_path, value_name, number);
  } else {
    events::Emit<events::Kind::kWrite>(RootName(root), key_path, value_name, data);
  }
  HKEY key = nullptr;
  const platform::LONG created = platform::RegCreateKey(root, key_path, &key);
  LogCall("RegCreateKey", created);
  if (created != platform::ERROR_SUCCESS) {
    return LogCallFailure("RegCreateKey", created, "the key cannot be created");
  }
  const platform::LONG status =
      platform::RegSetValueEx(key, value_name, 0, value.type, value.bytes, value.size);
  LogCall("RegSetValueEx", status);
  platform::RegFlushKey(key);
  platform::RegCloseKey(key);
  if (status != platform::ERROR_SUCCESS) {
    return LogCallFailure("RegSetValueEx", status, "the value cannot be written");
  }
  return 1;
}

int UndoReg(const char* script_path, const ScriptContext* context, int /*flag*/) {
  if (script_path == nullptr) return 0;
  HeapBlock names(kListBlockSize);
  if (!ReadNameList(kUninstallSection, script_path, names)) return LogListFailure(names);
  if (names.get()[0] == '\0') {
    events::Emit<events::Kind::kNote>("the script has no UNINSTALL entries (or does not exist)");
  }
  for (const char* name = names.get(); *name != '\0'; name = NextName(name)) {
    if (UndoScriptEntry(script_path, name, context) == 0) return 0;
  }
  return 1;
}

int UndoScriptEntry(const char* script_path, const char* entry_name, const ScriptContext* context) {
  // The entry's text is read only after its key path: the line that names it comes later.
  events::Emit<events::Kind::kEntryNamed>(kUninstallSection, entry_name);
  const char* subkey = nullptr;
  const HKEY root = ParseRootKey(entry_name, &subkey);
  if (root == nullptr) return LogFailure("L001", "the name begins with no root key name");

  char expanded[kTextBufferSize];
  char key_path[kTextBufferSize];
  if (subkey == nullptr) return LogFailure("L003", "the name names no key below its root");
  if (!ExpandKeyPath(subkey, context, expanded)) return LogTextFailure("key path");
  if (!StripQuotes(expanded, key_path)) return LogTextFailure("key path");
  // An empty path names the root key itself, whose contents the engine never deletes.
  if (key_path[0] == '\0') return LogFailure("L014", "the key path is empty: it names the root key");

  char text[kUninstallTextSize];
  text[0] = '\0';
  platform::GetPrivateProfileString(kUninstallSection, entry_name, "", text, sizeof text,
                                    script_path);
  char value_name[kTextBufferSize];
  if (!StripAndExpand(text, context, value_name)) {
    events::Emit<events::Kind::kText>(text);
    return LogTextFailure("value name");
  }

  if (value_name[0] == '\0') {
    events::Emit<events::Kind::kDeleteTree>(text, RootName(root), key_path);
    return DeleteKeyTree(root, key_path);
  }

  events::Emit<events::Kind::kDeleteValue>(text, RootName(root), key_path, value_name);
  HKEY key = nullptr;
  const platform::LONG opened = platform::RegOpenKey(root, key_path, &key);
  LogCall("RegOpenKey", opened);
  if (opened == platform::ERROR_SUCCESS) {
    // Not looked at: a value that is not there, or stays, does not fail the entry.
    const platform::LONG deleted = platform::RegDeleteValue(key, value_name);
    LogCall("RegDeleteValue", deleted);
    platform::RegCloseKey(key);
  }
  return 1;
}

int DeleteKeyTree(HKEY parent, const char* path) {
  HKEY key = nullptr;
  const platform::LONG opened = platform::RegOpenKey(parent, path, &key);
  if (opened != platform::ERROR_SUCCESS) {
    // Nothing there is nothing to delete.
    events::Emit<events::Kind::kRegCallKey>("RegOpenKey", path, opened);
    return 1;
  }
  const int below = DeleteKeyTreeBelow(key);
  platform::RegCloseKey(key);
  if (below == 0) return 0;
  const platform::LONG status = platform::RegDeleteKey(parent, path);
  events::Emit<events::Kind::kRegCallKey>("RegDeleteKey", path, status);
  if (status != platform::ERROR_SUCCESS) {
    return LogCallFailure("RegDeleteKey", status, "the key cannot be deleted");
  }
  return 1;
}

namespace {

// Builds "<folder>\FOLVAN.SRG" and the context whose path0 is the folder with its backslash.
bool FolvanScript(const char* folder, char* folder_path, char* script_path) {
  if (folder == nullptr || folder[0] == '\0') return false;
  // The folder with its backslash may take at most 249 characters: the name and NUL follow it.
  return bounded::Copy(folder_path, kPathBufferSize, folder) &&
         bounded::EndWithBackslash(folder_path, kPathBufferSize) &&
         bounded::Join(script_path, kPathBufferSize, {folder_path, kFolvanScriptName});
}

}  // namespace

int RegisterFolvan(const char* folder) {
  char folder_path[kPathBufferSize];
  char script_path[kPathBufferSize];
  if (!FolvanScript(folder, folder_path, script_path)) return 0;
  const ScriptContext context{folder_path, nullptr};
  return DoReg(script_path, &context, 1);
}

int UnregisterFolvan(const char* folder) {
  char folder_path[kPathBufferSize];
  char script_path[kPathBufferSize];
  if (!FolvanScript(folder, folder_path, script_path)) return 0;
  const ScriptContext context{folder_path, nullptr};
  return UndoReg(script_path, &context, 1);
}

}  // namespace regscript
