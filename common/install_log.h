// The install log: an opt-in record of what the exports do, for the day a setup fails on a
// machine nobody else can look at. The environment variable ARDENTIX_LOG names the file; without
// it nothing is opened and nothing else changes. Every line is appended whole by one write to a
// file opened for appending, so two setups writing at once never split a line; a log that cannot
// be opened or written is dropped silently and never changes a result.
//
// A line: "2026-12-13 01:02:03.456 [4242] EVENT FIELD FIELD ...", ended by CR LF. A field is a
// bare word, or NAME=VALUE where VALUE is a number, a bare word, null, or a text in double quotes
// with the escapes of kEscapes and \xNN for other control bytes; bytes from 0x80 up are written
// as they are (the system code page). A text cut to fit is followed by "..." after its quote.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace installlog {

inline constexpr char kVariable[] = "ARDENTIX_LOG";

// One line with its CR LF, and the most one text field may take escaped: the longest line
// (an entry's section, name and text, each cut to the field's size) still fits.
constexpr std::size_t kLineSize = 4096;
constexpr std::size_t kFieldSize = 1000;

// A byte and the letter that follows the backslash for it in a quoted text (writer and reader).
struct Escape {
  char raw;
  char letter;
};
inline constexpr Escape kEscapes[] = {
    {'\\', '\\'}, {'"', '"'}, {'\r', 'r'}, {'\n', 'n'}, {'\t', 't'}};

// The log of one export call: the file named by the variable is opened when the export is
// entered and closed when it returns. A session inside another (an export the library calls
// itself) adds nothing.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  bool owner_ = false;
};

// True while a session has the log open: hooks that cost anything look first.
bool On();

// One line, written whole when it goes out of scope. Does nothing while no log is open.
class Line {
 public:
  explicit Line(const char* event);
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  Line& Word(const char* word);
  // NAME="TEXT" (null when `text` is null); the bytes of `length` when given.
  Line& Text(const char* name, const char* text);
  Line& Bytes(const char* name, const char* bytes, std::size_t length);
  Line& Number(const char* name, long long value);
  Line& Hex(const char* name, unsigned long value);
  Line& Bare(const char* name, const char* word);
  // status=N, a Win32 status or a call's result.
  Line& Status(long status) { return Number("status", status); }
  // rule=Lnnn reason="TITLE": a script rule in lint's words.
  Line& Rule(const char* id);

 private:
  void Put(char c);
  void Put(const char* text);
  void PutNumber(unsigned long long value, int min_digits = 1);

  bool on_;
  bool full_ = false;
  std::size_t length_ = 0;
  char buffer_[kLineSize];
};

// Notes the text a context macro ("$0" or "$4") stands for, once per session.
void NoteContext(char macro, const char* text);

}  // namespace installlog
