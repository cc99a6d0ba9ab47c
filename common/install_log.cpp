// The install log: the session that holds the file open during one export call, and the lines.
#include "common/install_log.h"

#include "regscript/script_rules.h"

namespace installlog {
namespace {

using platform::DWORD;
using platform::HANDLE;

// The open log, or INVALID_HANDLE_VALUE. One caller thread at a time, as for every export.
HANDLE g_file = platform::INVALID_HANDLE_VALUE;
bool g_noted_path0 = false;
bool g_noted_path4 = false;

constexpr char kHexDigits[] = "0123456789abcdef";
// The locked byte's offset, 2^62: past the end of any file, within every system's range.
constexpr DWORD kLockOffsetHigh = 0x40000000u;

void CloseLog() {
  if (g_file != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(g_file);
  g_file = platform::INVALID_HANDLE_VALUE;
}

// The letter that escapes `c` in a quoted text, or 0.
char EscapeLetter(char c) {
  for (const Escape& escape : kEscapes) {
    if (escape.raw == c) return escape.letter;
  }
  return 0;
}

}  // namespace

Session::Session() {
  if (g_file != platform::INVALID_HANDLE_VALUE) return;
  char path[platform::kMaxPath];
  const DWORD length = platform::GetEnvironmentVariable(kVariable, path, sizeof path);
  // Not set, empty, or longer than a path can be: no log.
  if (length == 0 || length >= sizeof path) return;
  // Appending (no FILE_WRITE_DATA): each write goes to the end. Read access lets the write be
  // locked against another setup's (see Line's destructor).
  g_file = platform::CreateFile(path, platform::GENERIC_READ | platform::FILE_APPEND_DATA,
                                platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, nullptr,
                                platform::OPEN_ALWAYS, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_file == platform::INVALID_HANDLE_VALUE) return;
  owner_ = true;
  g_noted_path0 = false;
  g_noted_path4 = false;
}

Session::~Session() {
  if (owner_) CloseLog();
}

bool On() { return g_file != platform::INVALID_HANDLE_VALUE; }

Line::Line(const char* event) : on_(On()) {
  if (!on_) return;
  platform::SYSTEMTIME now{};
  platform::GetLocalTime(&now);
  PutNumber(now.wYear, 4);
  Put('-');
  PutNumber(now.wMonth, 2);
  Put('-');
  PutNumber(now.wDay, 2);
  Put(' ');
  PutNumber(now.wHour, 2);
  Put(':');
  PutNumber(now.wMinute, 2);
  Put(':');
  PutNumber(now.wSecond, 2);
  Put('.');
  PutNumber(now.wMilliseconds, 3);
  Put(" [");
  PutNumber(platform::GetCurrentProcessId());
  Put("] ");
  Put(event);
}

Line::~Line() {
  if (!on_ || !On()) return;
  // Room for the CR LF is always kept (Put stops two bytes short); a line cut there says so.
  if (full_) {
    for (std::size_t i = length_ - 3; i < length_; ++i) buffer_[i] = '.';
  }
  buffer_[length_++] = '\r';
  buffer_[length_++] = '\n';
  // Windows appends each write whole; Wine finds the file's end and then writes, so two setups
  // could overwrite each other's lines. A lock on one byte far past any log's end serialises
  // the writers everywhere (the log's own bytes stay unlocked, so readers are never refused).
  platform::OVERLAPPED lock_range{};
  lock_range.OffsetHigh = kLockOffsetHigh;
  const platform::BOOL locked = platform::LockFileEx(g_file, platform::LOCKFILE_EXCLUSIVE_LOCK, 0,
                                                     1, 0, &lock_range);
  DWORD written = 0;
  const platform::BOOL ok =
      platform::WriteFile(g_file, buffer_, static_cast<DWORD>(length_), &written, nullptr);
  if (locked != 0) platform::UnlockFileEx(g_file, 0, 1, 0, &lock_range);
  // A log that cannot be written is dropped for the rest of the call.
  if (ok == 0 || written != length_) CloseLog();
}

void Line::Put(char c) {
  if (length_ + 2 >= kLineSize) {
    full_ = true;
    return;
  }
  buffer_[length_++] = c;
}

void Line::Put(const char* text) {
  while (*text != '\0') Put(*text++);
}

void Line::PutNumber(unsigned long long value, int min_digits) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count < min_digits) digits[count++] = '0';
  while (count > 0) Put(digits[--count]);
}

Line& Line::Word(const char* word) {
  if (!on_) return *this;
  Put(' ');
  Put(word);
  return *this;
}

Line& Line::Text(const char* name, const char* text) {
  if (!on_) return *this;
  if (text == nullptr) return Bare(name, "null");
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return Bytes(name, text, length);
}

Line& Line::Bytes(const char* name, const char* bytes, std::size_t length) {
  if (!on_) return *this;
  Put(' ');
  Put(name);
  Put("=\"");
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
  return *this;
}

Line& Line::Number(const char* name, long long value) {
  if (!on_) return *this;
  Put(' ');
  Put(name);
  Put('=');
  if (value < 0) Put('-');
  PutNumber(value < 0 ? 0ull - static_cast<unsigned long long>(value)
                      : static_cast<unsigned long long>(value));
  return *this;
}

Line& Line::Hex(const char* name, unsigned long value) {
  if (!on_) return *this;
  Put(' ');
  Put(name);
  Put("=0x");
  for (int shift = 28; shift >= 0; shift -= 4) Put(kHexDigits[(value >> shift) & 0xF]);
  return *this;
}

Line& Line::Bare(const char* name, const char* word) {
  if (!on_) return *this;
  Put(' ');
  Put(name);
  Put('=');
  Put(word);
  return *this;
}

Line& Line::Rule(const char* id) {
  if (!on_) return *this;
  Bare("rule", id);
  const char* title = regscript::ScriptRuleTitle(id);
  return title == nullptr ? *this : Text("reason", title);
}

void NoteContext(char macro, const char* text) {
  if (!On()) return;
  bool& noted = macro == '0' ? g_noted_path0 : g_noted_path4;
  if (noted) return;
  noted = true;
  const char name[] = {'$', macro, '\0'};
  Line("context").Word(name).Text("text", text);
}

}  // namespace installlog
