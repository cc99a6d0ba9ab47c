// Registry calls of the platform seam, checked byte for byte: poisoned buffers, exact sizes,
// terminators and the bytes past them. The same cases run over the model and the real registry.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/poison.h"
#include "support/registry_helpers.h"
#include "support/support.h"

namespace {

using namespace std::literals;
using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::HKEY_CURRENT_USER;
using platform::LONG;
using support::kGuard;
using support::kPoisonByte;

constexpr char kBase[] = "Software\\ArdentixTests";

// Joins kBase and tail with a single backslash. Every key the tests make therefore sits under
// kBase in HKEY_CURRENT_USER.
std::string Under(std::string_view tail) { return std::string(kBase) + "\\" + std::string(tail); }

// `written` followed by poison up to `total` bytes: what a buffer should hold after a call.
std::vector<unsigned char> Expected(std::string_view written, std::size_t total) {
  // written must not be longer than total, since memcpy copies all of it into the poisoned vector.
  std::vector<unsigned char> bytes(total, kPoisonByte);
  std::memcpy(bytes.data(), written.data(), written.size());
  return bytes;
}

// Failures are reported at the caller's location. The handle returned is the caller's to close.
HKEY Create(const std::string& path, support::Where where = support::Where::Here()) {
  const support::CalledFrom trace(where);
  HKEY key = nullptr;
  EXPECT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, path.c_str(), &key), 0) << path;
  return key;
}

class SeamRegistryTest : public support::MachineTest {};

TEST_F(SeamRegistryTest, SetValueCreatesTheMissingKeysAndStoresTheWholeString) {
  // The size argument is ignored: the string and its NUL are stored whatever it says.
  char text[64] = "hello";
  // Sizes 0, 2, 6 and 64 all store the same six bytes, "hello" and its NUL.
  for (DWORD size : {DWORD{0}, DWORD{2}, DWORD{6}, DWORD{sizeof text}}) {
    SCOPED_TRACE(size);
    // Each size gets its own path, so the missing levels "one" and "two" have to be created on
    // every pass.
    const std::string path = Under("set" + std::to_string(size) + "\\one\\two");
    ASSERT_EQ(platform::RegSetValue(HKEY_CURRENT_USER, path.c_str(), platform::REG_SZ, text, size),
              0);
    // The empty value name reads the default value of the key.
    EXPECT_EQ(support::ReadValue(HKEY_CURRENT_USER, path, ""), support::Sz("hello"));
  }

  // An empty or null subkey names the key itself.
  const HKEY key = Create(Under("self"));
  // A null subkey writes the default value of the handle's own key, with no child key created.
  EXPECT_EQ(platform::RegSetValue(key, nullptr, platform::REG_SZ, "null", 0), 0);
  EXPECT_EQ(support::ReadValue(HKEY_CURRENT_USER, Under("self"), ""), support::Sz("null"));
  EXPECT_EQ(platform::RegSetValue(key, "", platform::REG_SZ, "empty", 0), 0);
  EXPECT_EQ(support::ReadValue(HKEY_CURRENT_USER, Under("self"), ""), support::Sz("empty"));
  EXPECT_EQ(platform::RegCloseKey(key), 0);
}

TEST_F(SeamRegistryTest, SetValueNeedsAStringAndThenCreatesNothing) {
  // Four little-endian bytes for the number 1.
  const BYTE dword[4] = {1, 0, 0, 0};
  const struct {
    const char* name;
    DWORD type;
    const char* data;
  } rows[] = {
      {"binary", platform::REG_BINARY, "x"},
      {"dword", platform::REG_DWORD, reinterpret_cast<const char*>(dword)},
      {"expandable string", 2, "x"},
      {"null data", platform::REG_SZ, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row uses the same path. That only works because no row may create anything.
    const std::string path = Under("typed\\child");
    EXPECT_EQ(platform::RegSetValue(HKEY_CURRENT_USER, path.c_str(), row.type, row.data, 4),
              platform::ERROR_INVALID_PARAMETER);
    // The parent "typed" must not exist either, so the type check happens before any key is made.
    EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, Under("typed")));
  }
}

TEST_F(SeamRegistryTest, CreateKeyMakesEveryMissingLevel) {
  HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, Under("a\\b\\c").c_str(), &key), 0);
  EXPECT_NE(key, nullptr);
  // The handle returned is a new one, not the root it was opened from.
  EXPECT_NE(key, HKEY_CURRENT_USER);
  EXPECT_TRUE(support::KeyExists(HKEY_CURRENT_USER, Under("a")));
  EXPECT_TRUE(support::KeyExists(HKEY_CURRENT_USER, Under("a\\b")));
  EXPECT_TRUE(support::KeyExists(HKEY_CURRENT_USER, Under("a\\b\\c")));

  // Through the new handle, relative to it.
  HKEY child = nullptr;
  // The path is taken relative to the new handle. Both missing levels, "d" and "e", are made under
  // "c".
  ASSERT_EQ(platform::RegCreateKey(key, "d\\e", &child), 0);
  EXPECT_TRUE(support::KeyExists(HKEY_CURRENT_USER, Under("a\\b\\c\\d\\e")));

  // An existing key opens again, with its contents.
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, Under("a\\b"), "v", support::Dword(7)));
  HKEY again = nullptr;
  // Created again under a different case, the existing key opens. Its value "v" shows it is the
  // same key and not a new empty one.
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, Under("A\\B").c_str(), &again), 0);
  DWORD size = 0;
  EXPECT_EQ(platform::RegQueryValueEx(again, "v", nullptr, nullptr, nullptr, &size), 0);
  // 4 is the size of the DWORD stored through PutValue.
  EXPECT_EQ(size, 4u);

  HKEY refused = nullptr;
  // A path that starts with a backslash is refused, not treated as rooted.
  EXPECT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, ("\\" + Under("x")).c_str(), &refused),
            platform::ERROR_BAD_PATHNAME);
  for (HKEY open : {key, child, again}) EXPECT_EQ(platform::RegCloseKey(open), 0);
}

TEST_F(SeamRegistryTest, OpenKeyPathRules) {
  // Each key holds its own path as the value "id", so a row can tell which key it opened.
  for (const char* path : {"Alpha", "Alpha\\Beta", "Alpha\\Beta\\Gamma"}) {
    ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, Under(path), "id", support::Sz(path)));
  }
  // The rows show these rules. Case is ignored, a trailing backslash is dropped, and doubled
  // backslashes act as one separator. A leading backslash is a bad path name, and a missing level
  // anywhere in the path gives not found.
  const struct {
    std::string path;
    LONG status;
    const char* id;
  } rows[] = {
      {Under("Alpha\\Beta"), 0, "Alpha\\Beta"},
      {Under("alpha\\BETA"), 0, "Alpha\\Beta"},
      {"SOFTWARE\\ardentixtests\\ALPHA", 0, "Alpha"},
      {Under("Alpha\\Beta\\"), 0, "Alpha\\Beta"},
      {"Software\\\\ArdentixTests\\\\Alpha\\\\Beta\\\\Gamma", 0, "Alpha\\Beta\\Gamma"},
      {"\\" + Under("Alpha"), platform::ERROR_BAD_PATHNAME, nullptr},
      {Under("Missing"), platform::ERROR_FILE_NOT_FOUND, nullptr},
      {Under("Alpha\\Missing\\Gamma"), platform::ERROR_FILE_NOT_FOUND, nullptr},
      {Under("Alpha\\Beta\\Gamma\\Delta"), platform::ERROR_FILE_NOT_FOUND, nullptr},
      // '/', '.' and '..' are ordinary characters of a key name.
      {"Software/ArdentixTests/Alpha", platform::ERROR_FILE_NOT_FOUND, nullptr},
      {Under("Alpha\\.\\Beta"), platform::ERROR_FILE_NOT_FOUND, nullptr},
      {Under("Alpha\\Beta\\..\\Beta"), platform::ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    HKEY key = nullptr;
    ASSERT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, row.path.c_str(), &key), row.status);
    if (row.status != 0) continue;
    // The 32-byte buffer is poisoned first, so the size and bytes returned are all that can make
    // the string match.
    char id[32];
    std::memset(id, kPoisonByte, sizeof id);
    DWORD size = sizeof id;
    // The query asks for "ID" while the value was written as "id". Value names are matched without
    // regard to case.
    EXPECT_EQ(
        platform::RegQueryValueEx(key, "ID", nullptr, nullptr, reinterpret_cast<BYTE*>(id), &size),
        0);
    // The size includes the stored NUL, so the expected string carries one.
    EXPECT_EQ(std::string(id, size), std::string(row.id) + '\0');
    EXPECT_EQ(platform::RegCloseKey(key), 0);
  }
}

TEST_F(SeamRegistryTest, OpenKeyWithoutASubkeyGivesTheSameHandle) {
  HKEY predefined = nullptr;
  // With an empty path from a predefined root, the root handle itself comes back.
  ASSERT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, "", &predefined), 0);
  EXPECT_EQ(predefined, HKEY_CURRENT_USER);

  const HKEY key = Create(kBase);
  // Both the empty subkey and the null subkey are tried, and each must return the same handle.
  for (const char* sub_key : {"", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(sub_key == nullptr ? "null" : "empty");
    HKEY same = nullptr;
    ASSERT_EQ(platform::RegOpenKey(key, sub_key, &same), 0);
    EXPECT_EQ(same, key);
  }
  // So closing that "other" handle closes the first one: a second close finds nothing.
  EXPECT_EQ(platform::RegCloseKey(key), 0);
  EXPECT_EQ(platform::RegCloseKey(key), platform::ERROR_INVALID_HANDLE);
}

TEST_F(SeamRegistryTest, QueryValueBufferRules) {
  // `source` is what the value is set from and `count` the size given; a string counted without
  // its NUL keeps it when the NUL follows in memory, so "X" stands after the strings that must
  // stay without one.
  const struct {
    const char* name;
    DWORD type;
    std::string_view source;
    DWORD count;
    DWORD room;
    LONG status;
    DWORD size;
    std::string_view written;  // the rest of the buffer must keep its poison
  } rows[] = {
      {"string, exact room", platform::REG_SZ, "abcdef\0"sv, 7, 7, 0, 7, "abcdef\0"sv},
      {"string, room to spare", platform::REG_SZ, "abcdef\0"sv, 7, 12, 0, 7, "abcdef\0"sv},
      {"string, one byte short", platform::REG_SZ, "abcdef\0"sv, 7, 6, platform::ERROR_MORE_DATA, 7,
       ""},
      {"string, no room", platform::REG_SZ, "abcdef\0"sv, 7, 0, platform::ERROR_MORE_DATA, 7, ""},
      {"string counted without its NUL", platform::REG_SZ, "abc\0"sv, 3, 8, 0, 4, "abc\0"sv},
      {"string stored without NUL gets one", platform::REG_SZ, "abcX", 3, 8, 0, 3, "abc\0"sv},
      {"string stored without NUL, exact room", platform::REG_SZ, "abcX", 3, 3, 0, 3, "abc"},
      {"expandable string stored without NUL", 2, "abcX", 3, 8, 0, 3, "abc\0"sv},
      {"string of no bytes", platform::REG_SZ, "\0"sv, 0, 8, 0, 0, ""},
      {"binary gets no NUL", platform::REG_BINARY, "abc\0"sv, 3, 8, 0, 3, "abc"},
      {"binary, one byte short", platform::REG_BINARY, "abc", 3, 2, platform::ERROR_MORE_DATA, 3,
       ""},
      {"dword", platform::REG_DWORD, "\x04\x03\x02\x01", 4, 4, 0, 4, "\x04\x03\x02\x01"},
      {"dword of two bytes", platform::REG_DWORD, "\x05\x06", 2, 8, 0, 2, "\x05\x06"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row reopens the same key, and the value "v" is overwritten each time.
    const HKEY key = Create(kBase);
    ASSERT_EQ(platform::RegSetValueEx(key, "v", 0, row.type,
                                      reinterpret_cast<const BYTE*>(row.source.data()), row.count),
              0);
    std::vector<unsigned char> buffer(row.room + kGuard, kPoisonByte);
    // 0xDEAD goes in so the type check can only pass if the call writes the type.
    DWORD type = 0xDEAD;
    // The size goes in as the room available and comes back as the value's size.
    DWORD size = row.room;
    EXPECT_EQ(platform::RegQueryValueEx(key, "v", nullptr, &type, buffer.data(), &size),
              row.status);
    // When the room is short, the call returns ERROR_MORE_DATA with the needed size, such as 7,
    // and leaves the buffer as poison.
    EXPECT_EQ(size, row.size);
    EXPECT_EQ(type, row.type);
    // This whole-buffer comparison is also what catches a NUL written after a string stored
    // without one.
    EXPECT_EQ(buffer, Expected(row.written, buffer.size()));

    // Without a buffer only the size comes back.
    size = 0xDEAD;
    // With no buffer, the call succeeds and reports the size. That size matches the one given back
    // with a buffer, NUL counted or not.
    EXPECT_EQ(platform::RegQueryValueEx(key, "v", nullptr, nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, row.size);
    EXPECT_EQ(platform::RegCloseKey(key), 0);
  }
}

TEST_F(SeamRegistryTest, QueryValueNamesAndArguments) {
  // The default value, set through the empty name, holds "default".
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kBase, "Mixed Case", support::Sz("m")));
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kBase, "", support::Sz("default")));
  HKEY key = nullptr;
  ASSERT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, kBase, &key), 0);
  DWORD size = 0;
  // Size 2 is "m" and its NUL, found under a name in the opposite case.
  EXPECT_EQ(platform::RegQueryValueEx(key, "mIXED cASE", nullptr, nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 2u);
  // A prefix of a value name does not match it.
  EXPECT_EQ(platform::RegQueryValueEx(key, "Mixed", nullptr, nullptr, nullptr, &size),
            platform::ERROR_FILE_NOT_FOUND);
  // The empty and the null name both mean the default value.
  for (const char* name : {"", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name == nullptr ? "null" : "empty");
    EXPECT_EQ(platform::RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size), 0);
    // 8 is "default" plus its NUL.
    EXPECT_EQ(size, 8u);
  }
  BYTE data[4];
  // A data buffer without a size pointer is refused.
  EXPECT_EQ(platform::RegQueryValueEx(key, "Mixed Case", nullptr, nullptr, data, nullptr),
            platform::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(platform::RegCloseKey(key), 0);
}

TEST_F(SeamRegistryTest, EnumKeyListsSubkeysInFoldedOrder) {
  // Folding to lower case puts '_' (0x5F) before the letters; folding to upper would not.
  for (const char* name : {"beta", "Zeta", "_under", "gamma", "Alpha"}) {
    // Each key is created and closed right away. Only its existence matters for the listing.
    EXPECT_EQ(platform::RegCloseKey(Create(Under(name))), 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, kBase, &key), 0);
  // Folded to lower case, the names sort as "_under", "alpha", "beta", "gamma", "zeta".
  const char* const order[] = {"_under", "Alpha", "beta", "gamma", "Zeta"};
  for (DWORD index = 0; index < 5; ++index) {
    SCOPED_TRACE(index);
    // The call is told 16 bytes while the array has kGuard more. Only the name and its NUL may
    // change.
    char name[16 + kGuard];
    std::memset(name, kPoisonByte, sizeof name);
    ASSERT_EQ(platform::RegEnumKey(key, index, name, 16), 0);
    const std::string expected = order[index];
    EXPECT_EQ(std::vector<unsigned char>(name, name + sizeof name),
              Expected(expected + '\0', sizeof name));
  }
  char name[16];
  // Any index at or past the count, 5 or 99 alike, gives ERROR_NO_MORE_ITEMS.
  EXPECT_EQ(platform::RegEnumKey(key, 5, name, sizeof name), platform::ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(platform::RegEnumKey(key, 99, name, sizeof name), platform::ERROR_NO_MORE_ITEMS);

  // "Alpha" (index 1) needs 6 bytes: 5 is refused and leaves the buffer alone, 6 fits.
  const struct {
    DWORD room;
    LONG status;
    std::string_view written;
  } rows[] = {
      {5, platform::ERROR_MORE_DATA, ""}, {6, 0, "Alpha\0"sv}, {1, platform::ERROR_MORE_DATA, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.room);
    std::vector<unsigned char> buffer(row.room + kGuard, kPoisonByte);
    EXPECT_EQ(platform::RegEnumKey(key, 1, reinterpret_cast<char*>(buffer.data()), row.room),
              row.status);
    // A refused call leaves every byte as poison, and a call that fits writes exactly "Alpha" and
    // its NUL.
    EXPECT_EQ(buffer, Expected(row.written, buffer.size()));
  }
  EXPECT_EQ(platform::RegCloseKey(key), 0);
}

TEST_F(SeamRegistryTest, DeleteKeyAndValueStatuses) {
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, Under("parent\\child"), "v", support::Sz("x")));
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, Under("parent"), "v", support::Sz("y")));

  // A key with subkeys stays, and so does everything below it.
  EXPECT_EQ(platform::RegDeleteKey(HKEY_CURRENT_USER, Under("parent").c_str()),
            platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(support::ReadValue(HKEY_CURRENT_USER, Under("parent\\child"), "v"), support::Sz("x"));
  EXPECT_EQ(platform::RegDeleteKey(HKEY_CURRENT_USER, Under("missing").c_str()),
            platform::ERROR_FILE_NOT_FOUND);
  // A missing parent gives the same status as a missing leaf.
  EXPECT_EQ(platform::RegDeleteKey(HKEY_CURRENT_USER, Under("missing\\deeper").c_str()),
            platform::ERROR_FILE_NOT_FOUND);

  // Leaf first, then the parent; names in any case.
  EXPECT_EQ(platform::RegDeleteKey(HKEY_CURRENT_USER, Under("PARENT\\Child").c_str()), 0);
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, Under("parent\\child")));
  EXPECT_EQ(platform::RegDeleteKey(HKEY_CURRENT_USER, Under("parent").c_str()), 0);
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, Under("parent")));

  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, kBase, "Value", support::Sz("x")));
  HKEY key = nullptr;
  ASSERT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, kBase, &key), 0);
  EXPECT_EQ(platform::RegDeleteValue(key, "missing"), platform::ERROR_FILE_NOT_FOUND);
  // The key has no default value, so deleting the empty name finds nothing.
  EXPECT_EQ(platform::RegDeleteValue(key, ""), platform::ERROR_FILE_NOT_FOUND);
  // Value names are matched without regard to case, and a second delete finds nothing.
  EXPECT_EQ(platform::RegDeleteValue(key, "VALUE"), 0);
  EXPECT_EQ(platform::RegDeleteValue(key, "Value"), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(support::ReadValue(HKEY_CURRENT_USER, kBase, "Value"), std::nullopt);
  EXPECT_EQ(platform::RegCloseKey(key), 0);
}

TEST_F(SeamRegistryTest, CloseKeyStatuses) {
  // A handle value that was never opened is rejected.
  EXPECT_EQ(platform::RegCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{0x1234})),
            platform::ERROR_INVALID_HANDLE);
  // Closing a predefined root returns success.
  EXPECT_EQ(platform::RegCloseKey(HKEY_CURRENT_USER), 0);
  EXPECT_EQ(platform::RegCloseKey(platform::HKEY_LOCAL_MACHINE), 0);
  const HKEY key = Create(kBase);
  EXPECT_EQ(platform::RegCloseKey(key), 0);
  // A handle is gone after its first close, so closing it again fails.
  EXPECT_EQ(platform::RegCloseKey(key), platform::ERROR_INVALID_HANDLE);
}

TEST_F(SeamRegistryTest, HandleOfADeletedKey) {
  const HKEY doomed = Create(Under("doomed"));
  const BYTE one[4] = {1, 0, 0, 0};
  // The value is set while the key still exists. The deletion below is done through the root, not
  // through this handle.
  ASSERT_EQ(platform::RegSetValueEx(doomed, "v", 0, platform::REG_DWORD, one, 4), 0);
  ASSERT_EQ(platform::RegDeleteKey(HKEY_CURRENT_USER, Under("doomed").c_str()), 0);

  // Writes, subkey creation and queries through the open handle of a deleted key all give
  // ERROR_KEY_DELETED.
  EXPECT_EQ(platform::RegSetValueEx(doomed, "v", 0, platform::REG_DWORD, one, 4),
            platform::ERROR_KEY_DELETED);
  EXPECT_EQ(platform::RegSetValue(doomed, "", platform::REG_SZ, "x", 0),
            platform::ERROR_KEY_DELETED);
  HKEY child = nullptr;
  EXPECT_EQ(platform::RegCreateKey(doomed, "child", &child), platform::ERROR_KEY_DELETED);
  DWORD size = 0;
  EXPECT_EQ(platform::RegQueryValueEx(doomed, "v", nullptr, nullptr, nullptr, &size),
            platform::ERROR_KEY_DELETED);
  // An empty path hands the handle back without looking at its key.
  HKEY same = nullptr;
  EXPECT_EQ(platform::RegOpenKey(doomed, "", &same), 0);
  EXPECT_EQ(same, doomed);
  // Nothing came back to life, and the handle still closes.
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, Under("doomed")));
  // The handle still closes with success although its key is gone.
  EXPECT_EQ(platform::RegCloseKey(doomed), 0);
}

TEST_F(SeamRegistryTest, ClassesRootIsSoftwareClassesOfTheMachine) {
  const std::string through_machine = "Software\\Classes\\.ardentixseam";
  // Clears any key left over from an earlier run. Its status is ignored because the key may be
  // absent.
  platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, through_machine.c_str());

  // A write through HKEY_CLASSES_ROOT lands under Software\Classes of HKEY_LOCAL_MACHINE.
  ASSERT_EQ(platform::RegSetValue(platform::HKEY_CLASSES_ROOT, ".ardentixseam", platform::REG_SZ,
                                  "seam.file", 0),
            0);
  EXPECT_EQ(support::ReadValue(platform::HKEY_LOCAL_MACHINE, through_machine, ""),
            support::Sz("seam.file"));
  // The other direction: a value put through the machine key reads back through HKEY_CLASSES_ROOT.
  ASSERT_TRUE(
      support::PutValue(platform::HKEY_LOCAL_MACHINE, through_machine, "back", support::Dword(3)));
  EXPECT_EQ(support::ReadValue(platform::HKEY_CLASSES_ROOT, ".ardentixseam", "back"),
            support::Dword(3));

  // Deleting through HKEY_CLASSES_ROOT removes the key under the machine path as well.
  EXPECT_EQ(platform::RegDeleteKey(platform::HKEY_CLASSES_ROOT, ".ardentixseam"), 0);
  EXPECT_FALSE(support::KeyExists(platform::HKEY_LOCAL_MACHINE, through_machine));
}

}  // namespace
