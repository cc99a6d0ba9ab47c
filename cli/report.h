// Readable text for registry contents: value data and the changes between two snapshots, as
// text and as JSON. Every report of the command shows stored bytes through here, so that what
// it shows is what is stored: strings quoted and escaped, bytes outside ASCII decoded in the
// display code page, and bytes that do not decode shown as they are.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/envelope.h"
#include "winrules/regfile.h"

namespace ardentix::cli {

// The ANSI code page the machine's bytes are decoded in for display: 1251 or 1252 (the
// default). Set once from a command's --code-page.
void SetDisplayCodePage(int code_page);
int DisplayCodePage();

// Whether reports are coloured: only when stdout is a terminal and NO_COLOR is unset or empty.
bool UseColour();
// Turns colour off for the rest of the run (for output that is captured, not shown).
void SetColour(bool on);
// `text` in the ANSI colour `code` ("32" green, "31" red, "33" yellow) when UseColour().
std::string Coloured(std::string_view code, std::string_view text);

// While it lives (and was made `on`), what the command prints on stdout is kept instead of
// shown: the lines a text report would give, for a JSON report to carry.
class CapturedOutput {
 public:
  explicit CapturedOutput(bool on);
  ~CapturedOutput() { Stop(); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  // Shows stdout again; what was kept stays in text().
  void Stop();
  std::string text() const { return kept_.str(); }

 private:
  std::ostringstream kept_;
  std::streambuf* saved_ = nullptr;
};

// "1 value", "2 values": `count` with the word for one or for many.
std::string Plural(std::size_t count, std::string_view one, std::string_view many);

// Stored bytes as UTF-8 for display: ASCII as it is, other bytes decoded in the display code
// page, a control character or a byte the code page leaves undefined as \xNN.
std::string DisplayBytes(std::string_view bytes);

// `text` as one word of a shell command line to paste: in single quotes unless it is made only of
// characters no shell treats specially ('C:\Program Files\X', 'it'\''s').
std::string ShellWord(std::string_view text);

// Stored bytes in double quotes, escaped so that they cannot be misread: \" and \\ as REGEDIT4
// writes them, \r \n \t \0, other control characters and bytes that do not decode as \xNN.
std::string QuotedText(std::string_view bytes);

// A value name as reports show it: @ for the default value, else QuotedText.
std::string ValueName(std::string_view name);

// The name of a value type: "REG_SZ", "REG_QWORD", or "type 0x1c" for one without a name.
std::string TypeName(std::uint32_t type);

// A value's type and data on one line: `REG_SZ "text"`, `REG_EXPAND_SZ "%PATH%"`,
// `REG_MULTI_SZ ["a", "b"]`, `REG_DWORD 0x0000000a (10)`, `REG_QWORD 0x...(n)`, or the type's
// name and the bytes in hex for anything else (and for data that does not fit its type).
std::string DescribeData(std::uint32_t type, std::string_view data);

// The changes from `before` to `after`, both snapshots in tree order: one line per key created,
// deleted or changed, each followed by its values added (+), changed (~) or removed (-).
// "no registry changes" when there are none. Key and value names match without regard to case.
std::string DescribeChanges(const std::vector<winrules::regfile::Key>& before,
                            const std::vector<winrules::regfile::Key>& after);

// The number of each kind of change between two snapshots.
struct ChangeCounts {
  std::size_t keys_created = 0;
  std::size_t keys_deleted = 0;
  std::size_t values_added = 0;
  std::size_t values_changed = 0;
  std::size_t values_deleted = 0;

  bool Any() const {
    return keys_created + keys_deleted + values_added + values_changed + values_deleted != 0;
  }
};
ChangeCounts CountChanges(const std::vector<winrules::regfile::Key>& before,
                          const std::vector<winrules::regfile::Key>& after);

// "2 keys to create, 7 values to add, 1 to change, 2 to delete" (and ", 1 key to delete" when
// a key goes).
std::string DescribeCounts(const ChangeCounts& counts);

// The registry for reading: REGEDIT4 text with names and strings decoded for display, and each
// value that REGEDIT4 can only write in hex (REG_EXPAND_SZ, REG_MULTI_SZ, REG_QWORD, a string
// holding a line break) followed by a comment line with its decoded form.
std::string ShowRegistry(const std::vector<winrules::regfile::Key>& keys);

// The changes between two file snapshots (emu::FileSnapshot): one line per folder created or
// removed and per file created, changed or deleted, with its size; "no file changes" when none.
using FileTree = std::map<std::string, std::optional<std::string>>;
std::string DescribeFileChanges(const FileTree& before, const FileTree& after);

// The same changes one by one: `change` is "folder created", "folder removed", "file created",
// "file changed" or "file deleted"; `size` is the file's new size where there is one.
struct FileChange {
  std::string change;
  std::string path;
  std::optional<std::size_t> size;
};
std::vector<FileChange> FileChanges(const FileTree& before, const FileTree& after);

// ---- JSON (the parts of the envelope, cli/envelope.h) ----

// Stored bytes as a JSON string, decoded in the display code page (U+FFFD for a byte it lacks).
Json JsonText(std::string_view bytes);
// The lines of a report as a JSON list of strings: UTF-8 lines as they are, other stored bytes
// decoded in the display code page.
Json JsonLines(std::string_view text);
// A value's type and data: {"type": "REG_SZ", "data": "text"}; data is a string, a list of
// strings (REG_MULTI_SZ) or a number (REG_DWORD, REG_QWORD). "hex" holds the raw bytes where
// they do not decode (then "data" only where a decoded form still says something).
Json JsonData(std::uint32_t type, std::string_view data);
// {"name": ..., "type": ..., "data": ...} (the name "" for the default value).
Json JsonValue(const winrules::regfile::Value& value);
// Each key created, deleted or changed with its values added, changed or removed.
Json JsonRegistryChanges(const std::vector<winrules::regfile::Key>& before,
                         const std::vector<winrules::regfile::Key>& after);
// {"keys_created": n, ...}
Json JsonCounts(const ChangeCounts& counts);
// Each file change: {"change": "file created", "path": ..., "size": n}.
Json JsonFileChanges(const FileTree& before, const FileTree& after);
// The registry as a list of keys with their values.
Json JsonRegistry(const std::vector<winrules::regfile::Key>& keys);
// What a run did outside the registry and the files, from the model machine's logs, each as a
// list: the messages posted or sent ({sent, message, name, reached}), the message boxes shown
// ({caption, text, owner, style, answer}; their texts are the library's, in code page 1251)
// and the fonts loaded ({path, count, hidden}).
Json JsonMessages();
Json JsonBoxes();
Json JsonFonts();

}  // namespace ardentix::cli
