// The install log: an opt-in record of what the exports do, for the day a setup fails on a
// machine nobody else can look at. It is one sink of the engine's events (common/events.h): each
// record becomes one line. The environment variable ARDENTIX_LOG names the file; without it
// nothing is opened and nothing else changes. Every line is appended whole by one write to a file
// opened for appending, so two setups writing at once never split a line; a log that cannot be
// opened or written is dropped silently and never changes a result.
//
// A line: "2026-12-13 01:02:03.456 [4242] EVENT FIELD FIELD ...", ended by CR LF. A field is a
// bare word, or NAME=VALUE where VALUE is a number, a bare word, null, or a text in double quotes
// with the escapes of kEscapes and \xNN for other control bytes; bytes from 0x80 up are written
// as they are (the system code page). A text cut to fit is followed by "..." after its quote.
// EVENT and its fields are the record's kind and fields, written as the kind's shape says.
#pragma once

#include <cstddef>

#include "common/events.h"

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

// Opens the file ARDENTIX_LOG names, for appending; false when it is not set or cannot be opened.
bool Open();
void Close();
bool IsOpen();

// Appends the record's line, stamped with the local time and the process id. A write that fails
// closes the log for the rest of the call.
void Write(const events::Record& record);

// The record's line without its stamp and CR LF ("EVENT FIELDS"), into `line` (`size` bytes, the
// NUL included); a line cut to fit ends in "...". Returns its length.
std::size_t Format(const events::Record& record, char* line, std::size_t size);

}  // namespace installlog
