// Reading and writing registry contents as the registry editor's files: REGEDIT4 text in the ANSI
// code page, and the "Windows Registry Editor Version 5.00" form in Unicode.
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

// The two forms of a registry file.
enum class Form { kRegedit4, kVersion5 };

// A character of a 5.00 file that the code page has no byte for: it is stored as '?'.
struct MissingCharacter {
  int line = 0;  // 1-based
  std::uint32_t point = 0;

  friend bool operator==(const MissingCharacter&, const MissingCharacter&) = default;
};

// Parses a whole file of either form. REGEDIT4 is read as Parse reads it (ANSI bytes, kept as
// they are). A 5.00 file is read in UTF-16 LE after a byte-order mark, as the registry editor
// writes it, or else as UTF-8 (an optional byte-order mark dropped), which ASCII is too; its key
// names, value names and strings, and the data of hex(1), hex(2) and hex(7) values (UTF-16 LE
// there), become bytes of `code_page` (1251 or 1252). Each character the code page lacks goes to
// *missing (when not null) with its line. On the first line it cannot read, returns false with
// *error filled as Parse does; *form (when not null) tells which form was read.
// Where each key and value stands, for messages that name the line: keys[i] is the line of the
// i-th key's `[...]`, values[i][j] that of its j-th value (the first line of one that continues).
struct SourceLines {
  std::vector<int> keys;
  std::vector<std::vector<int>> values;
};
bool ParseFile(std::string_view file_bytes, int code_page, std::vector<Key>* keys,
               ParseError* error, std::vector<MissingCharacter>* missing, Form* form,
               SourceLines* lines = nullptr);

// The 5.00 form as the registry editor writes it: UTF-16 LE after a byte-order mark, CRLF line
// ends, the header "Windows Registry Editor Version 5.00". The keys' ANSI texts are read in
// `code_page`; the data of REG_SZ values written as hex(1), and of hex(2) and hex(7) values, is
// written in UTF-16 LE. ParseFile of the result gives the keys back.
std::string FormatVersion5(const std::vector<Key>& keys, int code_page);

}  // namespace winrules::regfile
