// Registry checks for tests, through the seam so they run in both builds.
#include "support/registry_helpers.h"

#include <vector>

namespace support {

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;

// REG_SZ data includes its terminating NUL, so Sz("ab") stores 3 bytes.
StoredValue Sz(const std::string& text) { return {platform::REG_SZ, text + std::string(1, '\0')}; }

StoredValue Dword(std::uint32_t number) {
  std::string bytes;
  // Little-endian, low byte first: 0x01020304 gives the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
  return {platform::REG_DWORD, bytes};
}

// Printable ASCII is shown as it is and every other byte as lowercase \xNN. For example, Sz("a")
// shows its data as "a\x00".
void PrintTo(const StoredValue& value, std::ostream* out) {
  *out << "type " << value.type << ", " << value.data.size() << " bytes \"";
  for (unsigned char c : value.data) {
    if (c >= 0x20 && c < 0x7F) {
      *out << c;
    } else {
      *out << "\\x" << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    }
  }
  *out << '"';
}

bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (platform::RegOpenKey(root, path.c_str(), &key) != platform::ERROR_SUCCESS) return false;
  // Only a key other than root is closed, so a root handle returned unchanged by the open stays
  // usable.
  if (key != root) platform::RegCloseKey(key);
  return true;
}

std::optional<StoredValue> ReadValue(HKEY root, const std::string& path, const std::string& name) {
  HKEY key = nullptr;
  if (platform::RegOpenKey(root, path.c_str(), &key) != platform::ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0;
  DWORD size = 0;
  std::optional<StoredValue> result;
  // The first query passes no buffer and only learns the size. The second query reads into size+1
  // bytes, and the result keeps exactly the size that the second call reports.
  if (platform::RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) ==
      platform::ERROR_SUCCESS) {
    std::vector<BYTE> data(size + 1);
    if (platform::RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size) ==
        platform::ERROR_SUCCESS) {
      result = StoredValue{type, std::string(reinterpret_cast<const char*>(data.data()), size)};
    }
  }
  if (key != root) platform::RegCloseKey(key);
  return result;
}

bool PutValue(HKEY root, const std::string& path, const std::string& name,
              const StoredValue& value) {
  HKEY key = nullptr;
  // RegCreateKey opens the path, creating it when missing. The key is closed whether or not the
  // value was written.
  if (platform::RegCreateKey(root, path.c_str(), &key) != platform::ERROR_SUCCESS) return false;
  const bool ok = platform::RegSetValueEx(key, name.c_str(), 0, value.type,
                                          reinterpret_cast<const BYTE*>(value.data.data()),
                                          static_cast<DWORD>(value.data.size())) ==
                  platform::ERROR_SUCCESS;
  platform::RegCloseKey(key);
  return ok;
}

}  // namespace support
