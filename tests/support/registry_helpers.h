// Registry checks for tests, through the seam so they run in both builds.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace support {

struct StoredValue {
  platform::DWORD type;
  std::string data;  // the stored bytes
  bool operator==(const StoredValue&) const = default;
};
void PrintTo(const StoredValue& value, std::ostream* out);

StoredValue Sz(const std::string& text);      // REG_SZ with its NUL
StoredValue Dword(std::uint32_t number);      // REG_DWORD, 4 bytes

bool KeyExists(platform::HKEY root, const std::string& path);
std::optional<StoredValue> ReadValue(platform::HKEY root, const std::string& path,
                                     const std::string& name);
bool PutValue(platform::HKEY root, const std::string& path, const std::string& name,
              const StoredValue& value);
// Deletes a key and everything below it without the engine's own tree deletion, so that test
// isolation does not depend on the code under test: the model's registry calls natively, the
// Win32 API under Wine (one implementation per build, in support_*.cpp).
void DeleteTree(platform::HKEY root, const std::string& path);

}  // namespace support
