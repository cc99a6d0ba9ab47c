// The install log: the file that is open during one export call, and each record's line.
#include "common/install_log.h"

#include "platform/platform.h"
#include "regscript/script_rules.h"

namespace installlog {
namespace {

using platform::DWORD;
using platform::HANDLE;

// The open log, or INVALID_HANDLE_VALUE. One caller thread at a time, as for every export.
HANDLE g_file = platform::INVALID_HANDLE_VALUE;
// The line being written: kept here rather than on the stack of every record.
char g_line[kLineSize];

constexpr char kHexDigits[] = "0123456789abcdef";
// The locked byte's offset, 2^62: past the end of any file, within every system's range.
constexpr DWORD kLockOffsetHigh = 0x40000000u;

// The stamp "2026-12-13 01:02:03.456 ": each part of the local time, its digits and what follows.
struct StampPart {
  platform::WORD platform::SYSTEMTIME::*field;
  int digits;
  char after;
};
constexpr StampPart kStamp[] = {
    {&platform::SYSTEMTIME::wYear, 4, '-'},   {&platform::SYSTEMTIME::wMonth, 2, '-'},
    {&platform::SYSTEMTIME::wDay, 2, ' '},    {&platform::SYSTEMTIME::wHour, 2, ':'},
    {&platform::SYSTEMTIME::wMinute, 2, ':'}, {&platform::SYSTEMTIME::wSecond, 2, '.'},
    {&platform::SYSTEMTIME::wMilliseconds, 3, ' '},
};

// The rules the engine's failures name (regscript/apply.cpp, regscript/text.cpp), with their
// titles from the one rule table: the library carries these titles, not lint's whole table. A
// failure that names another rule is written without its title.
struct EngineRule {
  const char* id;
  const char* title;
};
constexpr EngineRule kEngineRules[] = {
    {"L001", regscript::ScriptRuleTitle("L001")}, {"L003", regscript::ScriptRuleTitle("L003")},
    {"L004", regscript::ScriptRuleTitle("L004")}, {"L008", regscript::ScriptRuleTitle("L008")},
    {"L014", regscript::ScriptRuleTitle("L014")},
};
constexpr bool EveryEngineRuleHasATitle() {
  for (const EngineRule& rule : kEngineRules) {
    if (rule.title == nullptr) return false;
  }
  return true;
}
static_assert(EveryEngineRuleHasATitle());

const char* RuleTitle(const char* id) {
  for (const EngineRule& rule : kEngineRules) {
    int i = 0;
    while (rule.id[i] != '\0' && rule.id[i] == id[i]) ++i;
    if (rule.id[i] == '\0' && id[i] == '\0') return rule.title;
  }
  return nullptr;
}

// The letter that escapes `c` in a quoted text, or 0.
char EscapeLetter(char c) {
  for (const Escape& escape : kEscapes) {
    if (escape.raw == c) return escape.letter;
  }
  return 0;
}

std::size_t Length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Writes a line into a fixed buffer: what does not fit is dropped, and the line then ends in
// "..." over its last three bytes.
class Writer {
 public:
  Writer(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void Put(char c) {
    if (length_ >= capacity_) {
      full_ = true;
      return;
    }
    buffer_[length_++] = c;
  }

  void Put(const char* text) {
    while (*text != '\0') Put(*text++);
  }

  void PutNumber(unsigned long value, int min_digits = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count < min_digits) digits[count++] = '0';
    while (count > 0) Put(digits[--count]);
  }

  // A text in double quotes, escaped; cut at the field's size, with "..." after the quote.
  void PutQuoted(const char* bytes, std::size_t length) {
    Put('"');
    // The field's room, less the closing quote; a byte is written only with its whole escape.
    std::size_t used = 0;
    bool cut = false;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = bytes[i];
      const char letter = EscapeLetter(c);
      const auto byte = static_cast<unsigned char>(c);
      const bool control = byte < 0x20 || byte == 0x7F;
      const std::size_t size = letter != 0 ? 2 : control ? 4 : 1;
      if (used + size > kFieldSize) {
        cut = true;
        break;
      }
      used += size;
      if (letter != 0) {
        Put('\\');
        Put(letter);
      } else if (control) {
        Put("\\x");
        Put(kHexDigits[byte >> 4]);
        Put(kHexDigits[byte & 0xF]);
      } else {
        Put(c);
      }
    }
    Put('"');
    if (cut) Put("...");
  }

  void PutText(const char* text) {
    if (text == nullptr) {
      Put("null");
    } else {
      PutQuoted(text, Length(text));
    }
  }

  void PutRecord(const events::Record& record) {
    int index = 0;
    for (const char* c = events::ShapeOf(record.kind); *c != '\0'; ++c) {
      if (*c == '[') {
        // A part written only when its field holds a text: else passed over, field and all.
        const char* text = record.fields[index].text;
        if (text != nullptr && text[0] != '\0') continue;
        while (*c != ']') ++c;
        ++index;
        continue;
      }
      if (*c == ']') continue;
      if (*c != '%') {
        Put(*c);
        continue;
      }
      const events::Field field = record.fields[index++];
      switch (*++c) {
        case 't':
          PutText(field.text);
          break;
        case 'w':
          Put(field.text != nullptr ? field.text : "null");
          break;
        case 'r': {
          const char* id = field.text != nullptr ? field.text : "";
          Put(id);
          const char* title = RuleTitle(id);
          if (title != nullptr) {
            Put(" reason=");
            PutText(title);
          }
          break;
        }
        case 'n':
          if (field.number < 0) Put('-');
          PutNumber(field.number < 0 ? 0ul - static_cast<unsigned long>(field.number)
                                     : static_cast<unsigned long>(field.number));
          break;
        case 'x':
          Put("0x");
          for (int shift = 28; shift >= 0; shift -= 4) {
            Put(kHexDigits[(static_cast<unsigned long>(field.number) >> shift) & 0xF]);
          }
          break;
        default: {  // 'c'
          const char byte = static_cast<char>(field.number);
          PutQuoted(&byte, 1);
          break;
        }
      }
    }
  }

  // The line's length; a cut line says so in its last three bytes.
  std::size_t Finish() {
    if (full_) {
      for (std::size_t i = length_ - 3; i < length_; ++i) buffer_[i] = '.';
    }
    return length_;
  }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
  bool full_ = false;
};

}  // namespace

bool Open() {
  if (g_file != platform::INVALID_HANDLE_VALUE) return true;
  char path[platform::kMaxPath];
  const DWORD length = platform::GetEnvironmentVariable(kVariable, path, sizeof path);
  // Not set, empty, or longer than a path can be: no log.
  if (length == 0 || length >= sizeof path) return false;
  // Appending (no FILE_WRITE_DATA): each write goes to the end. Read access lets the write be
  // locked against another setup's (see Write).
  g_file = platform::CreateFile(path, platform::GENERIC_READ | platform::FILE_APPEND_DATA,
                                platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, nullptr,
                                platform::OPEN_ALWAYS, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
  return g_file != platform::INVALID_HANDLE_VALUE;
}

void Close() {
  if (g_file != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(g_file);
  g_file = platform::INVALID_HANDLE_VALUE;
}

bool IsOpen() { return g_file != platform::INVALID_HANDLE_VALUE; }

void Write(const events::Record& record) {
  if (!IsOpen()) return;
  // Room for the CR LF is always kept.
  Writer line(g_line, kLineSize - 2);
  platform::SYSTEMTIME now{};
  platform::GetLocalTime(&now);
  for (const StampPart& part : kStamp) {
    line.PutNumber(now.*part.field, part.digits);
    line.Put(part.after);
  }
  line.Put('[');
  line.PutNumber(platform::GetCurrentProcessId());
  line.Put("] ");
  line.PutRecord(record);
  std::size_t length = line.Finish();
  g_line[length++] = '\r';
  g_line[length++] = '\n';
  // Windows appends each write whole; Wine finds the file's end and then writes, so two setups
  // could overwrite each other's lines. A lock on one byte far past any log's end serialises
  // the writers everywhere (the log's own bytes stay unlocked, so readers are never refused).
  platform::OVERLAPPED lock_range{};
  lock_range.OffsetHigh = kLockOffsetHigh;
  const platform::BOOL locked = platform::LockFileEx(g_file, platform::LOCKFILE_EXCLUSIVE_LOCK, 0,
                                                     1, 0, &lock_range);
  DWORD written = 0;
  const platform::BOOL ok =
      platform::WriteFile(g_file, g_line, static_cast<DWORD>(length), &written, nullptr);
  if (locked != 0) platform::UnlockFileEx(g_file, 0, 1, 0, &lock_range);
  // A log that cannot be written is dropped for the rest of the call.
  if (ok == 0 || written != length) Close();
}

std::size_t Format(const events::Record& record, char* line, std::size_t size) {
  Writer writer(line, size - 1);
  writer.PutRecord(record);
  const std::size_t length = writer.Finish();
  line[length] = '\0';
  return length;
}

}  // namespace installlog
