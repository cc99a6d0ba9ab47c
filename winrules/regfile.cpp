// Registry files (REGEDIT4 and 5.00): writer and line-oriented reader for keys and values.
#include "winrules/regfile.h"

#include "winrules/ascii.h"
#include "winrules/codepage.h"
#include "winrules/rootkeys.h"

#include <cstddef>
#include <string>
#include <utility>

namespace winrules::regfile {
namespace {

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

constexpr char kVersion5Header[] = "Windows Registry Editor Version 5.00";
constexpr char kUtf16Bom[] = "\xFF\xFE";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// The types whose data a 5.00 file holds as UTF-16 LE text.
bool IsTextType(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// Hex data lines are wrapped so that no line, its trailing backslash included, passes this.
constexpr std::size_t kMaxLineLength = 80;

constexpr char kHexDigits[] = "0123456789abcdef";


bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 1 to 8 hex digits, nothing else.
bool ParseHexNumber(std::string_view digits, std::uint32_t* value) {
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t v = 0;
  for (char c : digits) {
    int d = HexDigitValue(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  *value = v;
  return true;
}

// Key names may hold any byte but the backslash. A line break cannot stand on a key line, so it is
// written as two backslashes and 'r' or 'n': two backslashes in a row name an empty key in a
// REGEDIT4 path and so mean nothing else there.
constexpr char kKeyLineBreakEscape[] = "\\\\";

// ---- Writing ----

void AppendKeyPath(std::string* out, std::string_view path) {
  for (char c : path) {
    if (c == '\r' || c == '\n') {
      out->append(kKeyLineBreakEscape);
      out->push_back(c == '\r' ? 'r' : 'n');
    } else {
      out->push_back(c);
    }
  }
}

void AppendHexByte(std::string* out, unsigned char b) {
  out->push_back(kHexDigits[b >> 4]);
  out->push_back(kHexDigits[b & 0xf]);
}

// Quoted with `\\` and `\"`. Line breaks and NULs have no place on a line, so they get `\r`,
// `\n` and `\0`; only names can hold them, string data with them is written as hex instead.
void AppendQuoted(std::string* out, std::string_view s) {
  out->push_back('"');
  for (char c : s) {
    switch (c) {
      case '\\': out->append("\\\\"); break;
      case '"': out->append("\\\""); break;
      case '\r': out->append("\\r"); break;
      case '\n': out->append("\\n"); break;
      case '\0': out->append("\\0"); break;
      default: out->push_back(c);
    }
  }
  out->push_back('"');
}

// A REG_SZ can be written as "text" only if reading it back yields the same bytes: text, then
// exactly one terminating NUL, and no line break inside.
bool IsPlainString(std::string_view data) {
  if (data.empty() || data.back() != '\0') return false;
  return data.substr(0, data.size() - 1).find_first_of(std::string_view("\0\r\n", 3)) ==
         std::string_view::npos;
}

// Comma-separated bytes; `line_start` is where the current output line began.
void AppendHexList(std::string* out, std::size_t line_start, std::string_view data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    AppendHexByte(out, static_cast<unsigned char>(data[i]));
    if (i + 1 == data.size()) break;
    out->push_back(',');
    // Room is needed for the next "xx," and a backslash.
    if (out->size() - line_start + 4 > kMaxLineLength) {
      out->append("\\\r\n  ");
      line_start = out->size() - 2;
    }
  }
}

// `code_page` 0 writes REGEDIT4 (ANSI bytes as they are); 1251 or 1252 writes the 5.00 form in
// UTF-8, which FormatVersion5 then turns into UTF-16 LE.
void AppendValue(std::string* out, const Value& value, int code_page) {
  auto text = [code_page](std::string_view ansi) {
    return code_page == 0 ? std::string(ansi) : codepage::ToUtf8(ansi, code_page);
  };
  const std::size_t line_start = out->size();
  if (value.name.empty()) {
    out->push_back('@');
  } else {
    AppendQuoted(out, text(value.name));
  }
  out->push_back('=');
  std::string unicode_data;
  std::string_view data = value.data;
  if (value.is_delete) {
    out->push_back('-');
  } else if (value.type == kRegSz && IsPlainString(data)) {
    AppendQuoted(out, text(data.substr(0, data.size() - 1)));
  } else if (value.type == kRegDword && data.size() == 4) {
    out->append("dword:");
    for (int i = 3; i >= 0; --i) AppendHexByte(out, static_cast<unsigned char>(data[i]));
  } else {
    if (code_page != 0 && IsTextType(value.type)) {
      unicode_data = codepage::Utf8ToUtf16Le(text(data));
      data = unicode_data;
    }
    if (value.type == kRegBinary) {
      out->append("hex:");
    } else {
      out->append("hex(");
      bool started = false;
      for (int shift = 28; shift >= 0; shift -= 4) {
        unsigned digit = (value.type >> shift) & 0xf;
        if (digit != 0 || started || shift == 0) {
          out->push_back(kHexDigits[digit]);
          started = true;
        }
      }
      out->append("):");
    }
    AppendHexList(out, line_start, data);
  }
  out->append("\r\n");
}

// ---- Reading ----

// Splits text into lines at CRLF, LF or CR, counting them from 1.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool Next(std::string_view* line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) end = text_.size();
    *line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (end < text_.size() && text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') {
      ++pos_;
    }
    ++number_;
    return true;
  }

  int number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : lines_(text) {}
  // Also takes the 5.00 header; its texts, in UTF-8, become bytes of `code_page`.
  Parser(std::string_view text, int code_page, std::vector<MissingCharacter>* missing,
         SourceLines* where = nullptr)
      : lines_(text), code_page_(code_page), missing_(missing), where_(where) {}

  bool Run(std::vector<Key>* keys);
  const ParseError& error() const { return error_; }
  bool version5() const { return version5_; }

 private:
  bool Fail(int line, std::string message) {
    error_.line = line;
    error_.message = std::move(message);
    return false;
  }

  bool ParseKeyLine(std::string_view s, int line, Key* key);
  bool ParseValueLine(std::string_view s, int line, Value* value);
  bool ParseQuoted(std::string_view* s, int line, std::string* out);
  bool ParseHexData(std::string_view first, int line, std::string* data);
  bool ToCodePage(std::string_view text, int line, std::string* out);

  LineReader lines_;
  ParseError error_;
  int code_page_ = 0;  // 0: REGEDIT4 only
  std::vector<MissingCharacter>* missing_ = nullptr;
  SourceLines* where_ = nullptr;
  bool version5_ = false;
};

// A 5.00 file's UTF-8 text as bytes of the code page; REGEDIT4 text stays as it is.
bool Parser::ToCodePage(std::string_view text, int line, std::string* out) {
  if (!version5_) {
    out->assign(text);
    return true;
  }
  std::string converted;
  std::vector<codepage::MissingCharacter> missing;
  if (!codepage::FromUtf8(text, code_page_, &converted, &missing)) {
    return Fail(line, "text that is not UTF-8 (a 5.00 file is Unicode: save it as UTF-16 or UTF-8)");
  }
  if (missing_ != nullptr) {
    for (const codepage::MissingCharacter& m : missing) missing_->push_back({line, m.point});
  }
  *out = std::move(converted);
  return true;
}

bool Parser::Run(std::vector<Key>* keys) {
  std::string_view line;
  const char* const missing_header =
      code_page_ == 0 ? "missing REGEDIT4 header line"
                      : "missing REGEDIT4 header line (or Windows Registry Editor Version 5.00)";
  if (!lines_.Next(&line)) return Fail(1, missing_header);
  if (line.starts_with(kUtf8Bom)) line.remove_prefix(3);  // tolerate an editor's BOM
  if (code_page_ != 0 && TrimRight(line) == kVersion5Header) {
    version5_ = true;
  } else if (TrimRight(line) != "REGEDIT4") {
    return Fail(1, missing_header);
  }

  while (lines_.Next(&line)) {
    const int n = lines_.number();
    const std::string_view s = TrimRight(TrimLeft(line));
    if (s.empty() || s.front() == ';') continue;
    if (s.front() == '[') {
      Key key;
      if (!ParseKeyLine(s, n, &key)) return false;
      keys->push_back(std::move(key));
      if (where_ != nullptr) {
        where_->keys.push_back(n);
        where_->values.emplace_back();
      }
    } else if (s.front() == '"' || s.front() == '@') {
      if (keys->empty()) return Fail(n, "value line before any key");
      Key& key = keys->back();
      if (key.is_delete) return Fail(n, "value line under a deleted key");
      Value value;
      if (!ParseValueLine(s, n, &value)) return false;
      key.values.push_back(std::move(value));
      if (where_ != nullptr) where_->values.back().push_back(n);
    } else {
      return Fail(n, "unrecognised line");
    }
  }
  return true;
}

// `s` starts with '[' and has no trailing blanks.
bool Parser::ParseKeyLine(std::string_view s, int line, Key* key) {
  // Key names may contain ']', so the last one closes the path.
  const std::size_t close = s.rfind(']');
  if (close == 0 || close == std::string_view::npos) return Fail(line, "missing ']' in key line");
  if (close + 1 != s.size()) return Fail(line, "unexpected text after ']' in key line");
  std::string_view written = s.substr(1, close - 1);
  if (written.starts_with('-')) {
    key->is_delete = true;
    written.remove_prefix(1);
  }
  // The path with its escaped line breaks restored; a separator must follow a name.
  std::string path;
  bool after_name = false;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '\\') {
      path.push_back(written[i]);
      after_name = true;
    } else if (written.substr(i, 3) == "\\\\r" || written.substr(i, 3) == "\\\\n") {
      path.push_back(written[i + 2] == 'r' ? '\r' : '\n');
      after_name = true;
      i += 2;
    } else if (after_name) {
      path.push_back('\\');
      after_name = false;
    } else {
      break;  // an empty name: reported below, after the root
    }
  }
  const std::string root = path.substr(0, path.find('\\'));
  bool known = false;
  known = FindRootKey(root) != nullptr;
  if (!known) return Fail(line, "unknown root key '" + root + "'");
  if (!after_name) return Fail(line, "empty key name in path");
  return ToCodePage(path, line, &key->path);
}

// `s` starts with '"' or '@' and has no trailing blanks.
bool Parser::ParseValueLine(std::string_view s, int line, Value* value) {
  if (s.front() == '@') {
    s.remove_prefix(1);
  } else {
    std::string name;
    if (!ParseQuoted(&s, line, &name) || !ToCodePage(name, line, &value->name)) return false;
  }
  s = TrimLeft(s);
  if (s.empty() || s.front() != '=') return Fail(line, "expected '=' after value name");
  s = TrimLeft(s.substr(1));
  if (s.empty()) return Fail(line, "missing value data");

  if (s == "-") {
    value->is_delete = true;
    return true;
  }
  if (s.front() == '"') {
    std::string text;
    if (!ParseQuoted(&s, line, &text)) return false;
    if (!s.empty()) return Fail(line, "unexpected text after string value");
    if (!ToCodePage(text, line, &value->data)) return false;
    value->data.push_back('\0');
    value->type = kRegSz;
    return true;
  }
  if (StartsWithIgnoringCase(s, "dword:")) {
    std::uint32_t v = 0;
    if (!ParseHexNumber(TrimLeft(s.substr(6)), &v)) {
      return Fail(line, "bad dword value (expected 1 to 8 hex digits)");
    }
    value->type = kRegDword;
    for (int i = 0; i < 4; ++i) value->data.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return true;
  }
  if (StartsWithIgnoringCase(s, "hex:")) {
    value->type = kRegBinary;
    return ParseHexData(s.substr(4), line, &value->data);
  }
  if (StartsWithIgnoringCase(s, "hex(")) {
    const std::size_t close = s.find(')');
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':' ||
        !ParseHexNumber(s.substr(4, close - 4), &value->type)) {
      return Fail(line, "bad hex(type) prefix (expected 1 to 8 hex digits then \"):\")");
    }
    if (!ParseHexData(s.substr(close + 2), line, &value->data)) return false;
    if (!version5_ || !IsTextType(value->type)) return true;
    // A 5.00 file holds these types' text in UTF-16 LE.
    std::string utf8;
    if (!codepage::Utf16LeToUtf8(value->data, &utf8)) {
      return Fail(line, "hex(" + std::string(s.substr(4, close - 4)) +
                            ") data is not UTF-16 LE text (an odd number of bytes or a lone "
                            "surrogate)");
    }
    value->data.clear();
    return ToCodePage(utf8, line, &value->data);
  }
  return Fail(line, "unrecognised value data");
}

// `*s` starts with '"'; on success it is advanced past the closing quote.
bool Parser::ParseQuoted(std::string_view* s, int line, std::string* out) {
  std::size_t i = 1;
  while (true) {
    const std::size_t stop = s->find_first_of("\"\\", i);
    if (stop == std::string_view::npos) return Fail(line, "unterminated string");
    out->append(s->substr(i, stop - i));
    if ((*s)[stop] == '"') {
      s->remove_prefix(stop + 1);
      return true;
    }
    if (stop + 1 >= s->size()) return Fail(line, "unterminated string");
    const char escaped = (*s)[stop + 1];
    switch (escaped) {
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'r': out->push_back('\r'); break;
      case 'n': out->push_back('\n'); break;
      case '0': out->push_back('\0'); break;
      default:
        return Fail(line, std::string("bad escape sequence '\\") + escaped + "'");
    }
    i = stop + 2;
  }
}

// Bytes after "hex:" or "hex(n):", following continuation lines (a trailing backslash joins
// the next line, minus its leading blanks). Errors name the physical line of the bad byte.
bool Parser::ParseHexData(std::string_view first, int line, std::string* data) {
  struct Segment {
    std::size_t offset;  // in `joined`
    int line;
  };
  std::vector<Segment> segments{{0, line}};
  std::string joined;
  std::string_view current = TrimRight(first);
  while (!current.empty() && current.back() == '\\') {
    current.remove_suffix(1);
    joined.append(current);
    std::string_view next;
    if (!lines_.Next(&next)) return Fail(lines_.number(), "hex data continues past end of file");
    segments.push_back({joined.size(), lines_.number()});
    current = TrimRight(TrimLeft(next));
  }
  joined.append(current);

  auto line_at = [&segments](std::size_t offset) {
    int result = segments.front().line;
    for (const Segment& segment : segments) {
      if (segment.offset <= offset) result = segment.line;
    }
    return result;
  };
  auto fail_at = [&](std::size_t start) {
    std::size_t end = joined.find(',', start);
    if (end == std::string::npos) end = joined.size();
    return Fail(line_at(start), "bad hex byte '" +
                                    std::string(TrimRight(std::string_view(joined).substr(
                                        start, end - start))) +
                                    "'");
  };

  data->reserve(joined.size() / 3 + 1);
  std::size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < joined.size() && IsBlank(joined[pos])) ++pos;
  };
  skip_blanks();
  while (pos < joined.size()) {
    const std::size_t start = pos;
    int value = 0;
    while (pos < joined.size() && pos - start < 2 && HexDigitValue(joined[pos]) >= 0) {
      value = value * 16 + HexDigitValue(joined[pos]);
      ++pos;
    }
    const bool no_digits = pos == start;
    skip_blanks();
    if (no_digits || (pos < joined.size() && joined[pos] != ',')) {
      return fail_at(start);
    }
    data->push_back(static_cast<char>(value));
    if (pos == joined.size()) break;
    ++pos;  // the comma; a trailing one is tolerated
    skip_blanks();
  }
  return true;
}

}  // namespace

namespace {

// The text of either form; see AppendValue for `code_page`.
std::string FormatText(const std::vector<Key>& keys, int code_page) {
  std::size_t estimate = 16;
  for (const Key& key : keys) {
    estimate += key.path.size() + 8;
    for (const Value& value : key.values) {
      estimate += value.name.size() + 3 * value.data.size() + 24;
    }
  }
  std::string out;
  out.reserve(estimate);
  out.append(code_page == 0 ? "REGEDIT4" : kVersion5Header);
  out.append("\r\n\r\n");
  for (const Key& key : keys) {
    out.append(key.is_delete ? "[-" : "[");
    AppendKeyPath(&out, code_page == 0 ? key.path : codepage::ToUtf8(key.path, code_page));
    out.append("]\r\n");
    if (!key.is_delete) {
      for (const Value& value : key.values) AppendValue(&out, value, code_page);
    }
    out.append("\r\n");
  }
  return out;
}

}  // namespace

std::string Format(const std::vector<Key>& keys) { return FormatText(keys, 0); }

std::string FormatVersion5(const std::vector<Key>& keys, int code_page) {
  return kUtf16Bom + codepage::Utf8ToUtf16Le(FormatText(keys, code_page));
}

bool Parse(std::string_view text, std::vector<Key>* keys, ParseError* error) {
  keys->clear();
  Parser parser(text);
  if (parser.Run(keys)) return true;
  keys->clear();
  if (error != nullptr) *error = parser.error();
  return false;
}

bool ParseFile(std::string_view file_bytes, int code_page, std::vector<Key>* keys,
               ParseError* error, std::vector<MissingCharacter>* missing, Form* form,
               SourceLines* lines) {
  keys->clear();
  if (missing != nullptr) missing->clear();
  SourceLines where;
  std::string decoded;
  std::string_view text = file_bytes;
  const bool utf16 = file_bytes.starts_with(kUtf16Bom);
  if (utf16) {
    if (!codepage::Utf16LeToUtf8(file_bytes.substr(2), &decoded)) {
      if (error != nullptr) {
        *error = {1, "the file begins with a UTF-16 byte-order mark but is not UTF-16 LE text"};
      }
      return false;
    }
    text = decoded;
  }
  Parser parser(text, code_page, missing, &where);
  const bool ok = parser.Run(keys);
  if (ok && utf16 && !parser.version5()) {
    // REGEDIT4 is ANSI text; a Unicode one would be read with its bytes mixed up.
    keys->clear();
    if (error != nullptr) *error = {1, "a REGEDIT4 file in UTF-16: save it as ANSI text"};
    return false;
  }
  if (!ok) {
    keys->clear();
    if (missing != nullptr) missing->clear();
    if (error != nullptr) *error = parser.error();
    return false;
  }
  if (form != nullptr) *form = parser.version5() ? Form::kVersion5 : Form::kRegedit4;
  if (lines != nullptr) *lines = std::move(where);
  return true;
}

}  // namespace winrules::regfile
