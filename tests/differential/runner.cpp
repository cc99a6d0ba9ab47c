// Differential runner: generates cases from a seed (each case from its own seed and index, so any
// case can be rerun alone), executes them through the platform seam and prints a canonical
// transcript. The same program runs natively over the model machine and under Windows; the two
// transcripts are compared line by line (compare.py), inputs being identical on both sides.
//
// Transcript: "#INDEX FAMILY" opens a case; every other line is "INPUTS -> RESULTS". Buffers are
// shown up to two bytes past what the call reported (capped at the size given), with bytes the
// call did not touch as "~"; "guard=hit" means a byte past the size given was written.
//
// Usage: ardentix_differential SEED COUNT [FAMILY,...]
//        (families: profile, registry, write, files, script; all by default, taken in turn)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "differential/host.h"
#include "module/exports.h"
#include "platform/platform.h"

namespace differential {
namespace {

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::LONG;

// Every buffer is filled with this byte before a call; Escape prints it as '~', so bytes the call
// left alone stand out.
constexpr char kPoison = '\xAA';
// Extra poisoned bytes past the size a call is told, checked by Buffer::Show.
constexpr DWORD kGuard = 4;
// Every file and folder of a run goes below this folder. Main creates it first and removes it at
// the end, which only works once it is empty.
const char* const kScratch = "C:\\ArdentixDiff";
// Below HKEY_CURRENT_USER; each case works in its own subkey named by CaseName.
const char* const kBaseKey = "Software\\ArdentixDiff";

// splitmix64: the same numbers on every compiler and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Adds a fixed increment to the state and scrambles the sum. The same seed gives the same
  // sequence on both builds, which both transcripts rely on.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  // True for `percent` of the 100 outcomes of Below(100); for example, Chance(20) holds for 0..19.
  bool Chance(int percent) { return Below(100) < static_cast<std::size_t>(percent); }
  // `items` must not be empty, since Below(0) would take a remainder by zero.
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }

 private:
  std::uint64_t state_;
};

// The poison byte is tested first, so it always prints as '~'. A real '~' becomes \x7e and so
// cannot be mistaken for it. A backslash is doubled, '"' and non-printable bytes become \xNN, and
// other printable ASCII stays as is. For example, a"b prints as a\x22b.
std::string Escape(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == static_cast<unsigned char>(kPoison)) {
      out += '~';
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '~') {
      out += "\\x7e";
    } else if (c >= 0x20 && c < 0x7F && c != '"') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string Quote(const char* text) {
  // A null text prints as a bare "-", so null and "" (printed as "") stay apart.
  return text == nullptr ? "-" : "\"" + Escape(text) + "\"";
}

// Long names and lines come up often enough to show size limits; they print in short form.
std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// A buffer of `n` bytes plus a guard, all poisoned.
struct Buffer {
  // `size` is what the call is told; `bytes` is that many plus kGuard, all poison.
  explicit Buffer(DWORD n) : size(n), bytes(n + kGuard, kPoison) {}
  char* data() { return bytes.data(); }
  // The bytes up to two past `reported` (at most `size`), and whether the guard was written.
  std::string Show(std::size_t reported) const {
    // Two bytes past the reported count show the NUL or NULs a call writes after it, capped at
    // `size`. With size 8: reported 3 shows 5 bytes, and reported 10 shows 8.
    std::size_t shown = std::min<std::size_t>(size, reported + 2);
    std::string out = "\"" + Escape(std::string_view(bytes).substr(0, shown)) + "\"";
    // The guard bytes are checked separately from what is shown.
    for (std::size_t i = size; i < bytes.size(); ++i) {
      if (bytes[i] != kPoison) return out + " guard=hit";
    }
    return out;
  }
  DWORD size;
  std::string bytes;
};

// Gathers one case's lines; Flush writes them together after the case, so each case reaches
// standard output whole.
class Transcript {
 public:
  void Line(const std::string& inputs, const std::string& results) {
    text_ += inputs;
    text_ += " -> ";
    text_ += results;
    text_ += '\n';
  }
  void Open(std::size_t index, const char* family) {
    text_ += "#" + std::to_string(index) + " " + family + "\n";
  }
  void Flush() {
    // Written as raw bytes: Escape already turned every control byte into text, and BinaryStdout
    // stops newline translation.
    std::fwrite(text_.data(), 1, text_.size(), stdout);
    text_.clear();
  }

 private:
  std::string text_;
};

std::string Num(std::uint64_t n) { return std::to_string(n); }

// ---------------------------------------------------------------------------------------------
// Profile files: generated text, read in every form with buffers around the fit.

const std::vector<std::string> kSectionNames = {
    "First", "first", "FIRST", "Sec", " Sp ace ", "a]b", "x[y", "", "S;c", "#h", "two words"};
// Includes an empty name, names with comment characters, quotes, brackets and spaces, and names
// that differ only in case.
const std::vector<std::string> kKeyNames = {
    "k", "K", "k2", "k x", "k  x", "\"q\"", "", ";c", "#h", " k ", "kk", "[b]"};
// Values with quotes at one or both ends, spaces, a tab, an '=' and a ';', so every edge of the
// value parsing is met.
const std::vector<std::string> kValues = {
    "v", " v ", "\"v\"", "'v'", "\"v'", "\"", "'", "\"a\"b\"", "a=b", "", "x;y", "  ",
    "\" s \"", "''", "\"\"", "v\tw"};

// Six of the nine outcomes are variants; cases 6 to 8 all give the plain "[name]".
std::string HeaderLine(Random& rng, const std::string& name) {
  switch (rng.Below(9)) {
    case 0: return " [" + name + "] ";
    case 1: return "[" + name + "] junk";
    case 2: return "[" + name + "]]";
    case 3: return "[" + name;            // unclosed
    case 4: return "[" + name + "]x]";
    case 5: return "\t[" + name + "]";
    default: return "[" + name + "]";
  }
}

std::string ValueText(Random& rng) {
  // In 4 draws of 100, a run of 'L' replaces a listed value: 300 bytes half the time, 1100
  // otherwise.
  if (rng.Chance(4)) return Repeat('L', rng.Chance(50) ? 300 : 1100);
  return rng.Pick(kValues);
}

// Key and value are drawn before the form, so the random stream advances the same way whichever
// form is chosen. Cases 6 to 9 give the plain key=value.
std::string EntryLine(Random& rng) {
  const std::string& key = rng.Pick(kKeyNames);
  std::string value = ValueText(rng);
  switch (rng.Below(10)) {
    case 0: return " " + key + " = " + value;
    case 1: return key;  // no '='
    case 2: return "; " + key + "=" + value;
    case 3: return "=" + value;
    case 4: return "\t" + key + "\t=" + value;
    case 5: return "";
    default: return key + "=" + value;
  }
}

// A profile file: some lines, the line breaks of one kind or mixed.
std::string ProfileText(Random& rng) {
  std::vector<std::string> lines;
  // A line before any header, one time in five.
  if (rng.Chance(20)) lines.push_back(EntryLine(rng));  // before any section
  std::size_t sections = 1 + rng.Below(4);
  for (std::size_t s = 0; s < sections; ++s) {
    lines.push_back(HeaderLine(rng, rng.Pick(kSectionNames)));
    std::size_t entries = rng.Below(5);
    for (std::size_t e = 0; e < entries; ++e) lines.push_back(EntryLine(rng));
  }
  static const std::vector<std::string> kBreaks = {"\r\n", "\n", "\r"};
  std::size_t kind = rng.Below(5);  // 0-2: one kind; otherwise mixed, CRLF most often
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    // Only the last line can go without a break, in 15 of 100 files.
    if (i + 1 == lines.size() && rng.Chance(15)) break;  // no break after the last line
    // In a mixed file, each break is "\r\n" half the time, and otherwise any of the three kinds,
    // "\r\n" included.
    text += kind < 3 ? kBreaks[kind] : (rng.Chance(50) ? std::string("\r\n") : rng.Pick(kBreaks));
  }
  return text;
}

// Files and reads that show each listed profile difference in every run (the first profile
// cases of a run; random reads follow them).
struct PinnedRead {
  const char* section;
  const char* key;
  DWORD n;
};
// A fixed file text and the reads made on it, each with the default "def".
struct PinnedProfile {
  const char* text;
  std::vector<PinnedRead> reads;
};
// A null section or key asks for the list of names. The n=8 and n=2 reads give buffers just around
// the result's fit.
const std::vector<PinnedProfile> kPinnedProfiles = {
    {"[a]b]\r\nk=1\r\n", {{nullptr, nullptr, 4096}, {"a", "k", 4096}}},
    {"k=before\r\n[s]\r\nk=1\r\n", {{"", "k", 4096}}},
    {"[s]\r\nk=1\r\n[open\r\nj=2\r\n", {{nullptr, nullptr, 4096}, {"s", nullptr, 4096}}},
    {"[s]\r\nkey1=1\r\nkey2=2\r\n", {{"s", nullptr, 8}}},
    {"[s]\r\n;c=1\r\n", {{"s", ";c", 4096}}},
    {"[s]\r\n=v\r\n", {{"s", nullptr, 4096}, {"s", "", 4096}}},
    {"[s]\r\nk=\"v\"\r\n", {{"s", "k", 2}}},
    {"[s]\r\nk\r\nK=v\r\n", {{"s", "k", 4096}}},
};

// Gives the call exactly n bytes (plus the guard), then prints the return and the bytes up to two
// past it.
DWORD ReadOnce(Transcript& out, const char* section, const char* key, const char* def, DWORD n,
               const std::string& file) {
  Buffer buffer(n);
  DWORD ret =
      platform::GetPrivateProfileString(section, key, def, buffer.data(), n, file.c_str());
  out.Line("read sec=" + Quote(section) + " key=" + Quote(key) + " def=" + Quote(def) +
               " n=" + Num(n),
           Num(ret) + " " + buffer.Show(ret));
  return ret;
}

// Reads with a generous buffer, then with sizes around the fit (and tiny ones).
void ReadAround(Transcript& out, Random& rng, const char* section, const char* key,
                const char* def, const std::string& file) {
  DWORD ret = ReadOnce(out, section, key, def, 4096, file);
  bool list = section == nullptr || key == nullptr;
  // A single value needs its NUL, so ret + 1. A list (null section or key) also ends with a second
  // NUL, so ret + 2. For a value read returning 5, fit is 6 and the sizes are 6, 5, 4, 0, 1, 2, 3
  // and 7.
  DWORD fit = ret + (list ? 2 : 1);
  // fit is at least 1, so fit - 1 cannot wrap; fit - 2 is replaced by 0 when fit is below 2.
  std::vector<DWORD> sizes = {fit, fit - 1, fit >= 2 ? fit - 2 : 0, 0, 1, 2, 3, fit + 1};
  // One to three more reads, each size picked from the list, so a size can repeat.
  std::size_t count = 1 + rng.Below(3);
  for (std::size_t i = 0; i < count; ++i) ReadOnce(out, section, key, def, rng.Pick(sizes), file);
}

const char* PickDefault(Random& rng) {
  // Includes nullptr, so a null default is read as well as an empty one.
  static const char* const kDefaults[] = {"def", "", "d", nullptr};
  return kDefaults[rng.Below(4)];
}

// The run's seed names its files and keys, so that runs of different seeds can share a machine.
std::uint64_t run_seed = 0;

// Seed 7, case 3 gives "7-c3", the same name in this case's file, folder and key.
std::string CaseName(std::size_t index) { return Num(run_seed) + "-c" + Num(index); }

// For example, "C:\ArdentixDiff\7-c3.ini".
std::string ScratchFile(std::size_t index, const char* suffix) {
  return std::string(kScratch) + "\\" + CaseName(index) + suffix;
}

void ProfileCase(Transcript& out, Random& rng, std::size_t index, const std::string& text,
                 const std::vector<PinnedRead>& pinned_reads) {
  // The same name serves every read and the final delete.
  std::string file = ScratchFile(index, ".ini");
  // A failed write is printed but does not stop the case; the reads still run.
  out.Line("file " + Quote(text.c_str()), PutFile(file, text) ? "ok" : "failed");
  // The pinned reads come first, at fixed sizes, before any random ones.
  for (const PinnedRead& read : pinned_reads) {
    ReadOnce(out, read.section, read.key, "def", read.n, file);
  }
  // Next come the section list, one or two key lists, and two to four value reads, each with a
  // size sweep.
  ReadAround(out, rng, nullptr, nullptr, PickDefault(rng), file);
  std::size_t lists = 1 + rng.Below(2);
  for (std::size_t i = 0; i < lists; ++i) {
    ReadAround(out, rng, rng.Pick(kSectionNames).c_str(), nullptr, PickDefault(rng), file);
  }
  std::size_t values = 2 + rng.Below(3);
  for (std::size_t i = 0; i < values; ++i) {
    ReadAround(out, rng, rng.Pick(kSectionNames).c_str(), rng.Pick(kKeyNames).c_str(),
               PickDefault(rng), file);
  }
  out.Line("delete", platform::DeleteFile(file.c_str()) ? "ok" : "failed");
}

// ---------------------------------------------------------------------------------------------
// Registry operation sequences on handles in four slots (slot 0 is the case's own key).

const std::vector<std::string> kRegKeyNames = {
    "a", "A", "a b", "a\\", "a\\b", "A\\B\\", "", "\\a", "a\\\\b", "x.y", "b", ".", "..",
    "L255", "L256"};
// "" names the key's default value.
const std::vector<std::string> kRegValueNames = {"", "v", "V", "v w", "x"};

std::string RegName(const std::string& name) {
  // The two placeholders become 255 and 256 'n' characters, to meet the key-name length limit;
  // other names pass through unchanged.
  if (name == "L255") return Repeat('n', 255);
  if (name == "L256") return Repeat('n', 256);
  return name;
}

std::string ShowName(const std::string& name) {
  // A name over 40 characters prints unquoted as <length x first character>; for example, 255 'n'
  // characters print as <255xn>.
  if (name.size() > 40) return "<" + Num(name.size()) + "x" + name.substr(0, 1) + ">";
  return Quote(name.c_str());
}

// Four registry handles; an alias slot holds a handle that another slot already held when it was
// stored.
struct Slots {
  HKEY key[4] = {nullptr, nullptr, nullptr, nullptr};
  bool alias[4] = {false, false, false, false};  // the same handle as another slot
  // Closing a handle also forgets the slots that hold the same handle.
  void Close(std::size_t s) {
    HKEY handle = key[s];
    if (handle == nullptr) return;
    if (!alias[s]) {
      platform::RegCloseKey(handle);
      for (std::size_t other = 0; other < 4; ++other) {
        if (key[other] == handle) {
          key[other] = nullptr;
          alias[other] = false;
        }
      }
    }
    key[s] = nullptr;
    alias[s] = false;
  }
};

void QueryAround(Transcript& out, Random& rng, HKEY key, const std::string& where,
                 const std::string& name) {
  // The type is preset to a marker, so that a call that leaves it alone shows 43690 (0xAAAA).
  DWORD type = 0xAAAA;
  DWORD size = 0;
  // With no data buffer and a size of 0, the call only reports the type and the size needed.
  LONG ret = platform::RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size);
  out.Line("query " + where + " " + ShowName(name) + " size-only",
           Num(ret) + (ret == platform::ERROR_SUCCESS
                           ? " type=" + Num(type) + " size=" + Num(size) : std::string()));
  if (ret != platform::ERROR_SUCCESS) return;
  // Sizes around the reported one, plus 0 and a spare 64. The size > 0 test keeps size - 1 from
  // wrapping.
  std::vector<DWORD> sizes = {size, size + 1, size > 0 ? size - 1 : 0, 0, 64};
  std::size_t count = 1 + rng.Below(2);
  for (std::size_t i = 0; i < count; ++i) {
    DWORD n = rng.Pick(sizes);
    Buffer buffer(n);
    // Tells the call n, and gets back the size written or needed.
    DWORD got = n;
    type = 0xAAAA;
    ret = platform::RegQueryValueEx(key, name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(buffer.data()), &got);
    out.Line("query " + where + " " + ShowName(name) + " n=" + Num(n),
             Num(ret) + " type=" + Num(type) + " size=" + Num(got) + " " +
                 buffer.Show(std::min(got, n)));
  }
}

void SetValue(Transcript& out, Random& rng, HKEY key, const std::string& where) {
  const std::string& name = rng.Pick(kRegValueNames);
  std::string data;
  DWORD type;
  DWORD size;
  // REG_SZ for outcomes 0 and 1, so half of the writes are text.
  switch (rng.Below(4)) {
    case 0:
    case 1: {
      type = platform::REG_SZ;
      static const std::vector<std::string> kTexts = {"text", "", "a b", "x\\y"};
      data = rng.Pick(kTexts);
      std::size_t how = rng.Below(3);  // with its NUL, without it, or an empty size
      // For "text", the size is 5 with the NUL, 4 without it, or 0.
      size = static_cast<DWORD>(how == 0 ? data.size() + 1 : how == 1 ? data.size() : 0);
      // The NUL is appended after the size is taken, so the data always ends in one, whatever size
      // the call is told.
      data.push_back('\0');
      break;
    }
    case 2:
      type = platform::REG_DWORD;
      data = std::string("\x01\x02\x03\x04", 4);
      size = 4;
      break;
    default:
      type = platform::REG_BINARY;
      // Zero to five of the six fixed bytes.
      size = static_cast<DWORD>(rng.Below(6));
      data = std::string("\x00\xff\x10\x7f\x80\x01", 6);
      break;
  }
  LONG ret = platform::RegSetValueEx(key, name.c_str(), 0, type,
                                     reinterpret_cast<const BYTE*>(data.data()), size);
  // Only the first `size` bytes are printed, which is what the call was given.
  out.Line("setex " + where + " " + ShowName(name) + " type=" + Num(type) + " size=" + Num(size) +
               " data=" + Quote(data.substr(0, size).c_str()),
           Num(ret));
}

// The keys below `key`, with each listed value name, depth first in enumeration order.
void DumpTree(Transcript& out, HKEY key, const std::string& path, int depth) {
  // Each listed value name is queried with 512 bytes; names the key does not have are left out of
  // the dump.
  for (const std::string& name : kRegValueNames) {
    Buffer buffer(512);
    DWORD type = 0;
    DWORD size = 512;
    LONG ret = platform::RegQueryValueEx(key, name.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (ret == platform::ERROR_FILE_NOT_FOUND) continue;
    out.Line("dump " + Quote(path.c_str()) + " value " + ShowName(name),
             Num(ret) + " type=" + Num(type) + " size=" + Num(size) + " " + buffer.Show(size));
  }
  // Values are still shown at depth 9, but its subkeys are not listed.
  if (depth > 8) return;
  // Indexes are walked until a failure. ERROR_NO_MORE_ITEMS is the normal end; any other code is
  // printed.
  for (DWORD i = 0;; ++i) {
    char name[512];
    LONG ret = platform::RegEnumKey(key, i, name, sizeof name);
    if (ret != platform::ERROR_SUCCESS) {
      if (ret != platform::ERROR_NO_MORE_ITEMS) out.Line("dump enum " + Num(i), Num(ret));
      break;
    }
    std::string child_path = path + "\\" + name;
    out.Line("dump key", ShowName(child_path));
    HKEY child = nullptr;
    // A child that cannot be opened keeps its "dump key" line but shows no contents.
    if (platform::RegOpenKey(key, name, &child) == platform::ERROR_SUCCESS) {
      DumpTree(out, child, child_path, depth + 1);
      platform::RegCloseKey(child);
    }
  }
}

// Deletes everything below `key` (subkeys first: a key with subkeys cannot be deleted).
void DeleteTree(HKEY key) {
  // Always enumerates index 0, because each deletion moves the next subkey there. It stops at the
  // first failure to enumerate or delete, so a key that cannot be deleted ends the loop instead of
  // repeating it.
  for (;;) {
    char name[512];
    if (platform::RegEnumKey(key, 0, name, sizeof name) != platform::ERROR_SUCCESS) return;
    HKEY child = nullptr;
    if (platform::RegOpenKey(key, name, &child) == platform::ERROR_SUCCESS) {
      DeleteTree(child);
      platform::RegCloseKey(child);
    }
    if (platform::RegDeleteKey(key, name) != platform::ERROR_SUCCESS) return;
  }
}

// For example, "Software\ArdentixDiff\7-c3" below HKEY_CURRENT_USER.
std::string CaseKeyName(std::size_t index) { return std::string(kBaseKey) + "\\" + CaseName(index); }

void RegistryCase(Transcript& out, Random& rng, std::size_t index) {
  Slots slots;
  LONG ret = platform::RegCreateKey(platform::HKEY_CURRENT_USER, CaseKeyName(index).c_str(),
                                    &slots.key[0]);
  out.Line("base", Num(ret));
  if (ret != platform::ERROR_SUCCESS) return;
  DeleteTree(slots.key[0]);  // what an interrupted run left
  // Six to fifteen operations.
  std::size_t ops = 6 + rng.Below(10);
  for (std::size_t op = 0; op < ops; ++op) {
    std::size_t from = rng.Below(4);
    // Slot 0 is open from here until the end of the case, and no operation writes to it, so it is
    // the fallback for an empty slot.
    if (slots.key[from] == nullptr) from = 0;
    std::string where = "s" + Num(from);
    HKEY key = slots.key[from];
    switch (rng.Below(9)) {
      case 0:
      case 1: {  // create or open into another slot
        bool create = rng.Chance(60);
        // Only slots 1 to 3 take results, so the case's own key is never replaced.
        std::size_t to = 1 + rng.Below(3);
        std::string name = RegName(rng.Pick(kRegKeyNames));
        HKEY result = nullptr;
        ret = create ? platform::RegCreateKey(key, name.c_str(), &result)
                     : platform::RegOpenKey(key, name.c_str(), &result);
        std::string shown = Num(ret);
        if (ret == platform::ERROR_SUCCESS) {
          bool same = false;
          // Whether the call returned a handle that some slot already holds.
          for (std::size_t s = 0; s < 4; ++s) same = same || (slots.key[s] == result);
          shown += same ? " same" : " new";
          // If the target slot already holds this handle, nothing changes. Otherwise the slot's
          // old handle is released first, then the result is stored, marked as an alias when
          // another slot has it.
          if (slots.key[to] == result) {
            // Reopened into its own slot: nothing to close.
          } else {
            slots.Close(to);
            slots.key[to] = result;
            slots.alias[to] = same;
          }
        }
        out.Line(std::string(create ? "create " : "open ") + where + " " + ShowName(name) +
                     " s" + Num(to),
                 shown);
        break;
      }
      case 2:
      case 3:
        SetValue(out, rng, key, where);
        break;
      case 4: {  // RegSetValue: the default value of a subkey, made when missing
        std::string name = RegName(rng.Pick(kRegKeyNames));
        ret = platform::RegSetValue(key, name.c_str(), platform::REG_SZ, "dflt", 1);
        out.Line("setvalue " + where + " " + ShowName(name), Num(ret));
        break;
      }
      case 5:
        QueryAround(out, rng, key, where, rng.Pick(kRegValueNames));
        break;
      case 6: {  // enumerate with a size around the fit
        // Index 0, 1 or 2.
        DWORD i = static_cast<DWORD>(rng.Below(3));
        char name[300];
        std::memset(name, kPoison, sizeof name);
        // The first call, with 300 bytes, learns the name's length; a failure counts as length 0.
        LONG full = platform::RegEnumKey(key, i, name, sizeof name);
        std::size_t len = full == platform::ERROR_SUCCESS ? std::strlen(name) : 0;
        static const std::vector<int> kDelta = {1, 0, -1};
        // The size is the length plus 1, the length, or the length minus 1, clamped at 0. For a
        // one-character name, that gives 2, 1 or 0.
        DWORD n = static_cast<DWORD>(std::max<long>(0, static_cast<long>(len) + rng.Pick(kDelta)));
        Buffer buffer(n);
        ret = platform::RegEnumKey(key, i, buffer.data(), n);
        out.Line("enum " + where + " " + Num(i) + " n=" + Num(n),
                 Num(ret) + " " + buffer.Show(len));
        break;
      }
      case 7: {
        std::string name = rng.Pick(kRegValueNames);
        out.Line("delvalue " + where + " " + ShowName(name),
                 Num(platform::RegDeleteValue(key, name.c_str())));
        break;
      }
      default: {
        std::string name = RegName(rng.Pick(kRegKeyNames));
        if (name.empty()) name = "b";  // deleting "" would remove the slot's own key
        out.Line("delkey " + where + " " + ShowName(name),
                 Num(platform::RegDeleteKey(key, name.c_str())));
        break;
      }
    }
  }
  // Slots 1 to 3 are released before the dump and deletion. The case key is then deleted by name
  // from its parent, which needs a handle to kBaseKey.
  for (std::size_t s = 1; s < 4; ++s) slots.Close(s);
  DumpTree(out, slots.key[0], "", 0);
  DeleteTree(slots.key[0]);
  slots.Close(0);
  HKEY base = nullptr;
  if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, kBaseKey, &base) == platform::ERROR_SUCCESS) {
    out.Line("cleanup", Num(platform::RegDeleteKey(base, CaseName(index).c_str())));
    platform::RegCloseKey(base);
  }
}

// ---------------------------------------------------------------------------------------------
// Profile writes: a sequence of WritePrivateProfileString calls, then the file's bytes and reads.

void WriteCase(Transcript& out, Random& rng, std::size_t index) {
  std::string file = ScratchFile(index, ".ini");
  // Sixty times in 100 the writes start on a generated file; otherwise there is no file for this
  // case until a write makes one.
  if (rng.Chance(60)) {
    std::string text = ProfileText(rng);
    out.Line("file " + Quote(text.c_str()), PutFile(file, text) ? "ok" : "failed");
  }
  static const std::vector<std::string> kWriteValues = {"v", " v ", "\"q\"", "", "a=b", "w"};
  std::size_t writes = 1 + rng.Below(6);
  for (std::size_t i = 0; i < writes; ++i) {
    const std::string& section = rng.Pick(kSectionNames);
    const std::string& key = rng.Pick(kKeyNames);
    const std::string& value = rng.Pick(kWriteValues);
    // Form 0 passes a null key and form 1 a null value; the other eight forms write the value.
    std::size_t form = rng.Below(10);  // mostly a value; sometimes delete a key or a section
    const char* key_arg = form == 0 ? nullptr : key.c_str();
    const char* value_arg = form == 1 ? nullptr : value.c_str();
    platform::BOOL ok = platform::WritePrivateProfileString(section.c_str(), key_arg, value_arg,
                                                            file.c_str());
    out.Line("write sec=" + Quote(section.c_str()) + " key=" + Quote(key_arg) +
                 " value=" + Quote(value_arg),
             ok ? "1" : "0");
  }
  // The raw bytes the writes left, then the same reads as a profile case, with an empty default
  // for the list.
  std::optional<std::string> bytes = GetFile(file);
  out.Line("bytes", bytes ? Quote(bytes->c_str()) : std::string("missing"));
  ReadAround(out, rng, nullptr, nullptr, "", file);
  ReadAround(out, rng, rng.Pick(kSectionNames).c_str(), rng.Pick(kKeyNames).c_str(), "def", file);
  platform::DeleteFile(file.c_str());
}

// ---------------------------------------------------------------------------------------------
// Files and folders below the scratch folder.

const std::vector<std::string> kFileNames = {
    "a.txt", "A.TXT", "long file name.text", "LONG FILE NAME.TEXT", "b", "dir", "Dir",
    "dir\\a.txt", "DIR\\A.TXT", "x.y.z", "verylongname.txt", "missing.txt", "missing\\a.txt"};

// Removes whatever the names made below `root` (nested names first), so that a run left behind
// by an interrupted one does not change the next.
void RemoveNames(const std::string& root) {
  // Pass 0 handles only nested names, so their folders are empty by pass 1, which handles every
  // name. Each name is tried both as a file and as a folder, since it may be either, and failures
  // are ignored.
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& name : kFileNames) {
      if (pass == 0 && name.find('\\') == std::string::npos) continue;
      platform::DeleteFile((root + "\\" + name).c_str());
      platform::RemoveDirectory((root + "\\" + name).c_str());
    }
  }
}

void FilesCase(Transcript& out, Random& rng, std::size_t index) {
  // For example, "C:\ArdentixDiff\f7-c3".
  std::string root = std::string(kScratch) + "\\f" + CaseName(index);
  RemoveNames(root);
  // The root is removed once its contents are gone, so its creation is printed from a fresh start.
  platform::RemoveDirectory(root.c_str());
  out.Line("mkdir root", platform::CreateDirectory(root.c_str(), nullptr) ? "1" : "0");
  auto path = [&](const std::string& name) { return root + "\\" + name; };
  std::size_t ops = 4 + rng.Below(8);
  for (std::size_t op = 0; op < ops; ++op) {
    const std::string& name = rng.Pick(kFileNames);
    std::string full = path(name);
    switch (rng.Below(8)) {
      case 0:
        // Each file holds "data " and its own name, so the final state shows which name a copy
        // came from.
        out.Line("put " + Quote(name.c_str()), PutFile(full, "data " + name) ? "1" : "0");
        break;
      case 1:
        out.Line("mkdir " + Quote(name.c_str()),
                 platform::CreateDirectory(full.c_str(), nullptr) ? "1" : "0");
        break;
      case 2: {
        const std::string& to = rng.Pick(kFileNames);
        platform::BOOL fail_if_exists = rng.Chance(50);
        out.Line("copy " + Quote(name.c_str()) + " " + Quote(to.c_str()) + " " +
                     Num(fail_if_exists),
                 platform::CopyFile(full.c_str(), path(to).c_str(), fail_if_exists) ? "1" : "0");
        break;
      }
      case 3:
        out.Line("delete " + Quote(name.c_str()), platform::DeleteFile(full.c_str()) ? "1" : "0");
        break;
      case 4: {
        static const platform::UINT kStyles[] = {
            platform::OF_EXIST, platform::OF_EXIST | platform::OF_SHARE_DENY_NONE,
            platform::OF_DELETE};
        platform::UINT style = kStyles[rng.Below(3)];
        platform::OFSTRUCT info;
        // Zeroed, so any field the call leaves alone prints as 0.
        std::memset(&info, 0, sizeof info);
        platform::HFILE ret = platform::OpenFile(full.c_str(), &info, style);
        // The handle is printed as an unsigned 32-bit number; the error code is printed whether or
        // not the call failed.
        std::string shown = Num(static_cast<std::uint32_t>(ret)) + " err=" + Num(info.nErrCode);
        if (ret != platform::HFILE_ERROR) {
          std::string got(info.szPathName);
          // The first root.size() characters are dropped, leaving the part below the case folder
          // whenever the path begins with root.
          shown += " path=" + Quote(got.substr(std::min(got.size(), root.size())).c_str());
        }
        out.Line("openfile " + Quote(name.c_str()) + " style=" + Num(style), shown);
        break;
      }
      case 5: {
        platform::WIN32_FIND_DATA data;
        std::memset(&data, 0, sizeof data);
        platform::HANDLE find = platform::FindFirstFile(full.c_str(), &data);
        std::string shown = "none";
        if (find != platform::INVALID_HANDLE_VALUE) {
          shown = "name=" + Quote(data.cFileName) +
                  " dir=" + Num((data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0) +
                  " size=" + Num(data.nFileSizeLow);
          platform::FindClose(find);
        }
        out.Line("find " + Quote(name.c_str()), shown);
        if (find != platform::INVALID_HANDLE_VALUE) {
          // The alternate (short) name comes on a line of its own.
          out.Line("find-short " + Quote(name.c_str()), Quote(data.cAlternateFileName));
        }
        break;
      }
      case 6: {
        char buffer[400];
        std::memset(buffer, kPoison, sizeof buffer);
        DWORD ret = platform::GetShortPathName(full.c_str(), buffer, sizeof buffer);
        // A return of 0, or of 400 or more, gives no text.
        std::string got = ret > 0 && ret < sizeof buffer ? std::string(buffer, ret) : "";
        // Below the case's folder: the scratch folders' own short names are not the case's.
        std::size_t cut = 0;
        // Cuts at the third backslash after the first character. "C:\S\R\a.txt" gives "\a.txt";
        // with fewer than three backslashes, the whole text is shown.
        for (int i = 0; i < 3 && cut != std::string::npos; ++i) cut = got.find('\\', cut + 1);
        std::string below = cut == std::string::npos ? got : got.substr(cut);
        out.Line("short " + Quote(name.c_str()), Num(ret) + " " + Quote(below.c_str()));
        break;
      }
      default:
        out.Line("rmdir " + Quote(name.c_str()),
                 platform::RemoveDirectory(full.c_str()) ? "1" : "0");
        break;
    }
  }
  // The final state: what each name finds, then everything removed.
  for (const std::string& name : kFileNames) {
    // A name GetFile cannot read prints no line.
    std::optional<std::string> bytes = GetFile(path(name));
    if (bytes) out.Line("state " + Quote(name.c_str()), Quote(bytes->c_str()));
  }
  RemoveNames(root);
  out.Line("rmdir root", platform::RemoveDirectory(root.c_str()) ? "1" : "0");
}

// ---------------------------------------------------------------------------------------------
// Registry scripts through the exports: DoReg, a dump of the tree, UndoReg, a dump again.

std::string ScriptText(Random& rng, const std::string& base) {
  static const std::vector<std::string> kSubkeys = {"", "\\a", "\\A", "\\a b", "\\a\\b",
                                                    "\\a\\", "\\x.y", "\\`q`"};
  static const std::vector<std::string> kNames = {"v", "V", "\"q\"", "@", "v w", "", "x", "\"x"};
  static const std::vector<std::string> kTexts = {
      "text", "\"quoted\"", "dword:0000000a", "dword:zz", "dword:", "`x` `%1`", "a\\\\b",
      "$0", "$0sub\\\\f.txt", "", " spaced ", "$", "\"", "dword:FFFFFFFF"};
  std::string text;
  // Every section names a key under the case's own key, so the script's effects stay within it.
  std::string root = "HKEY_CURRENT_USER\\" + base;
  std::size_t sections = 1 + rng.Below(3);
  for (std::size_t i = 0; i < sections; ++i) {
    text += "[" + root + rng.Pick(kSubkeys) + "]\r\n";
    std::size_t entries = rng.Below(5);
    for (std::size_t e = 0; e < entries; ++e) {
      text += rng.Pick(kNames) + "=" + rng.Pick(kTexts) + "\r\n";
    }
  }
  // Thirty times in 100, a section that names no key path is added.
  if (rng.Chance(30)) text += "[Notes]\r\nv=1\r\n";
  // Seventy times in 100, an UNINSTALL section follows, with one to three lines of key path =
  // value name.
  if (rng.Chance(70)) {
    text += "[UNINSTALL]\r\n";
    std::size_t entries = 1 + rng.Below(3);
    for (std::size_t e = 0; e < entries; ++e) {
      static const std::vector<std::string> kUndoNames = {"", "v", "@", "\"q\"", "nosuch"};
      text += root + rng.Pick(kSubkeys) + "=" + rng.Pick(kUndoNames) + "\r\n";
    }
  }
  return text;
}

void ScriptCase(Transcript& out, Random& rng, std::size_t index) {
  std::string base = CaseKeyName(index);
  HKEY key = nullptr;
  out.Line("base", Num(platform::RegCreateKey(platform::HKEY_CURRENT_USER, base.c_str(), &key)));
  // Without the case key nothing more is done, so the script never runs.
  if (key == nullptr) return;
  DeleteTree(key);
  std::string file = ScratchFile(index, ".srg");
  std::string text = ScriptText(rng, base);
  out.Line("script " + Quote(text.c_str()), PutFile(file, text) ? "ok" : "failed");
  std::string path0 = std::string(kScratch) + "\\p0\\";  // need not exist
  ArdentixScriptContext context{path0.c_str(), nullptr};
  // The DoReg flag is 0 or 1; UndoReg is always called with 0.
  int flag = static_cast<int>(rng.Below(2));
  out.Line("doreg flag=" + Num(flag), Num(::DoReg(file.c_str(), &context, flag)));
  // The tree after DoReg, then UndoReg, then the tree again if the key is still there.
  DumpTree(out, key, "", 0);
  out.Line("undoreg", Num(::UndoReg(file.c_str(), &context, 0)));
  platform::RegCloseKey(key);
  // UndoReg may have removed the case's key itself.
  if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, base.c_str(), &key) == platform::ERROR_SUCCESS) {
    DumpTree(out, key, "", 0);
    DeleteTree(key);
    platform::RegCloseKey(key);
  } else {
    out.Line("after undo", "no key");
  }
  // The case key is deleted by name from kBaseKey.
  HKEY parent = nullptr;
  if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, kBaseKey, &parent) == platform::ERROR_SUCCESS) {
    platform::RegDeleteKey(parent, CaseName(index).c_str());
    platform::RegCloseKey(parent);
  }
  platform::DeleteFile(file.c_str());
}

// ---------------------------------------------------------------------------------------------

struct Family {
  const char* name;
  std::function<void(Transcript&, Random&, std::size_t)> run;
};

int Main(int argc, char** argv) {
  // SEED and COUNT are required.
  if (argc < 3) {
    std::fprintf(stderr, "usage: ardentix_differential SEED COUNT [FAMILY,...]\n");
    return 2;
  }
  // Read in base 10; text that is not a number gives 0 without any message.
  std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
  run_seed = seed;
  std::size_t count = std::strtoull(argv[2], nullptr, 10);
  // All five families when none are named.
  std::string wanted = argc > 3 ? argv[3] : "profile,registry,write,files,script";

  // Shared across the profile cases of one run: the first of them take the pinned files in order.
  // With all five families, cases 0, 5, 10 and on are profile cases, so cases 0 to 35 take the
  // eight pinned files.
  std::size_t pinned_profile = 0;
  std::vector<Family> all = {
      {"profile",
       [&](Transcript& out, Random& rng, std::size_t index) {
         if (pinned_profile < kPinnedProfiles.size()) {
           const PinnedProfile& pinned = kPinnedProfiles[pinned_profile++];
           ProfileCase(out, rng, index, pinned.text, pinned.reads);
         } else {
           ProfileCase(out, rng, index, ProfileText(rng), {});
         }
       }},
      {"registry", RegistryCase},
      {"write", WriteCase},
      {"files", FilesCase},
      {"script", ScriptCase},
  };
  std::vector<Family> families;
  for (const Family& family : all) {
    // Both the list and the name are wrapped in commas, so only whole names match: "profile,files"
    // contains ",files," but not ",write,".
    if (("," + wanted + ",").find(std::string(",") + family.name + ",") != std::string::npos) {
      families.push_back(family);
    }
  }
  if (families.empty()) {
    std::fprintf(stderr, "ardentix_differential: no known family in '%s'\n", wanted.c_str());
    return 2;
  }

  std::string error;
  if (!StartMachine(&error)) {
    std::fprintf(stderr, "ardentix_differential: cannot start the machine: %s\n", error.c_str());
    return 1;
  }
  BinaryStdout();
  // The scratch folder and the base key are made once for the whole run; failures are ignored here
  // and show up in the cases' lines.
  platform::CreateDirectory(kScratch, nullptr);
  HKEY base = nullptr;
  platform::RegCreateKey(platform::HKEY_CURRENT_USER, kBaseKey, &base);
  Transcript out;
  for (std::size_t index = 0; index < count; ++index) {
    // The chosen families take turns by index.
    const Family& family = families[index % families.size()];
    // Seeded from the run's seed and the index only, so a case's numbers do not depend on the
    // cases before it.
    Random rng(seed * 0x100000001B3ull + index);
    out.Open(index, family.name);
    family.run(out, rng, index);
    // Each case is written as soon as it is done.
    out.Flush();
  }
  // Only removed if the cases left it empty.
  platform::RemoveDirectory(kScratch);
  if (base != nullptr) {
    platform::RegCloseKey(base);
    HKEY software = nullptr;
    if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, "Software", &software) ==
        platform::ERROR_SUCCESS) {
      // The base key is deleted by name from its parent, after its own handle is closed.
      platform::RegDeleteKey(software, "ArdentixDiff");
      platform::RegCloseKey(software);
    }
  }
  // Everything is written before the model machine goes away.
  std::fflush(stdout);
  StopMachine();
  return 0;
}

}  // namespace
}  // namespace differential

int main(int argc, char** argv) { return differential::Main(argc, argv); }
