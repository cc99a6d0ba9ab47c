// Reading and writing registry contents as REGEDIT4 text, the form the registry editor exports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace winrules::regfile {

// One value line. `data` holds the raw stored bytes (a REG_SZ keeps its terminating NUL);
// the empty name is the key's default value. A deletion (`"name"=-`) has type 0 and no data.
struct Value {
  std::string name;
  std::uint32_t type = 0;
  std::string data;
  bool is_delete = false;

  friend bool operator==(const Value&, const Value&) = default;
};

// One `[path]` section. `path` starts with the spelled-out root name, e.g.
// "HKEY_LOCAL_MACHINE\\Software\\X". A deletion (`[-path]`) carries no values.
struct Key {
  std::string path;
  bool is_delete = false;
  std::vector<Value> values;

  friend bool operator==(const Key&, const Key&) = default;
};

// Whole file text with CRLF line ends, starting "REGEDIT4\r\n\r\n". Value data of any bytes
// survives a Parse of the result, and so do key names: a line break in one is written as two
// backslashes and 'r' or 'n' (a REGEDIT4 path never holds two backslashes in a row), all else as
// it is. The values of a deleted key are not written.
std::string Format(const std::vector<Key>& keys);

struct ParseError {
  int line = 0;  // 1-based
  std::string message;
};

// Parses a whole file; accepts CRLF, LF or CR line ends. On success fills *keys in file order
// and returns true. On the first malformed line returns false, leaves *keys empty and fills
// *error (if not null).
bool Parse(std::string_view text, std::vector<Key>* keys, ParseError* error);

}  // namespace winrules::regfile
