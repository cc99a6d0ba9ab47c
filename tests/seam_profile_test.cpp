// Profile reads, short paths and folder queries of the platform seam, on real files: poisoned
// buffers, exact returns, terminators and the bytes past them. Runs over the model and Win32.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/poison.h"

#include "platform/platform.h"
#include "support/support.h"

namespace {

using namespace std::literals;
using platform::DWORD;

using support::kGuard;
using support::kPoison;
using support::Show;

// Lines joined with CRLF after each.
std::string Lines(std::initializer_list<std::string_view> lines) {
  // Each line, the last one included, gets its own CRLF. An empty list gives an empty string, and
  // the empty line in the fixture becomes a bare CRLF.
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// `written` followed by poison up to `total` bytes.
std::string Expected(std::string_view written, std::size_t total) {
  // Starts with total bytes of poison and overlays the written bytes at the front. Embedded NULs
  // survive because string_view carries its own size: "DEF\0"sv puts four bytes before the poison.
  std::string bytes(total, kPoison);
  bytes.replace(0, written.size(), written);
  return bytes;
}


// One profile read. The buffer keeps the kGuard bytes past n, so a check can see whether the call
// wrote beyond the size it was given.
struct Read {
  DWORD ret;
  std::string buffer;  // n + kGuard bytes
};

// Only n is passed as the size, while n + kGuard bytes are poisoned. A write at or past n
// therefore changes a guard byte. The tests pass a null key to ask for the key list of a section
// and a null section to ask for the section list.
Read Get(const char* section, const char* key, const char* def, DWORD n, const std::string& file) {
  Read read{0, std::string(n + kGuard, kPoison)};
  read.ret =
      platform::GetPrivateProfileString(section, key, def, read.buffer.data(), n, file.c_str());
  return read;
}

// Each line exercises one parsing rule checked by OneValue or WholeLists: blanks and tabs around
// keys and values, quote pairs, comment lines, a line with no '=', empty values, a second spelling
// of k1, a section name padded inside its brackets, a repeated [First] and a section with no keys.
const std::string kFixture = Lines({
    "[First]",
    "k1=v1",
    " k2 = v2 ",
    "k3=  \"quoted\"  ",
    "k4='single'",
    "k5=\"mismatch'",
    "k8=a=b ;c",
    "; comment line=x",
    ";[Hidden]",
    "# hash=y",
    "noequals",
    "",
    "k10=",
    "k11=\"\"",
    "K1=dupcase",
    "k12=\" spaced inside \"",
    "k13=\"a\"b\"",
    "\tk14\t=\ttab\t",
    "long=0123456789",
    "[ Spaced Sect ]",
    "s1=1",
    "[First]",
    "k1=second",
    "knew=x",
    "[second]",
    "k1=v",
    "[empty]",
});

// Every name ends in a NUL and the list ends in one more. That makes 6 + 12 + 6 + 7 + 6 + 1 = 38
// bytes, and the call returns 37, leaving out the last NUL.
constexpr std::string_view kSectionList = "First\0Spaced Sect\0First\0second\0empty\0\0"sv;
// Only the keys of the first [First] are listed, in file order. "noequals" and the ';' lines are
// absent, while "# hash" stays as a key.
constexpr std::string_view kFirstKeys =
    "k1\0k2\0k3\0k4\0k5\0k8\0# hash\0k10\0k11\0K1\0k12\0k13\0k14\0long\0\0"sv;

// SetUp writes kFixture to a file in the scratch folder before each test. file_ names that file
// and is built for each test object.
class SeamProfileTest : public support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The assertion stops the test when the fixture cannot be written, so no case reads a missing
    // file by accident.
    ASSERT_TRUE(support::WriteFile(file_, kFixture));
  }
  const std::string file_ = support::ScratchDir() + "\\fixture.ini";
};

TEST_F(SeamProfileTest, WholeLists) {
  const struct {
    const char* name;
    const char* section;
    std::string_view list;
  } rows[] = {
      // File order; duplicates kept; comments and blanks inside the brackets gone.
      {"sections", nullptr, kSectionList},
      // Comments and lines without '=' are no keys; '#' starts an ordinary key; the keys of the
      // second [First] are not listed.
      {"keys of First", "first", kFirstKeys},
      {"keys of a spaced name", "SPACED sect", "s1\0\0"sv},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // 300 bytes is more than any of these lists needs, so every list comes back whole.
    const Read read = Get(row.section, nullptr, "", 300, file_);
    // The return counts every byte except the final NUL: 37 for the sections, 3 for "s1\0\0".
    EXPECT_EQ(read.ret, row.list.size() - 1);
    // Show is applied to the whole buffer, guard included. Any byte written past the list shows up
    // as a mismatch against the poison.
    EXPECT_EQ(Show(read.buffer), Show(Expected(row.list, read.buffer.size())));
  }
}

TEST_F(SeamProfileTest, OneValue) {
  // The rows show these rules. Section and key names ignore case and the blanks around them, but
  // not a doubled inner blank. One outer pair of matching quotes is stripped, so k13 keeps its
  // middle quote and k5 keeps both. A line without '=' is not a key. The default loses its
  // trailing blanks but keeps its leading ones, and a null default reads as empty.
  const struct {
    const char* section;
    const char* key;
    const char* def;
    std::string_view value;
  } rows[] = {
      {"First", "k1", "DEF", "v1"},
      {"FIRST", "K1", "DEF", "v1"},  // and the first of two spellings of one key wins
      {"first", " k1 ", "DEF", "v1"},
      {"First", "k2", "DEF", "v2"},
      {"First", "k3", "DEF", "quoted"},
      {"First", "k4", "DEF", "single"},
      {"First", "k5", "DEF", "\"mismatch'"},
      {"First", "k8", "DEF", "a=b ;c"},
      {"First", "# hash", "DEF", "y"},
      {"First", "noequals", "DEF", "DEF"},
      {"First", "k10", "DEF", ""},
      {"First", "k11", "DEF", ""},
      {"First", "k12", "DEF", " spaced inside "},
      {"First", "k13", "DEF", "a\"b"},
      {"First", "k14", "DEF", "tab"},
      {"First", "knew", "DEF", "DEF"},  // only the first section of a name is read
      {"Spaced Sect", "s1", "DEF", "1"},
      {" Spaced Sect ", "s1", "DEF", "1"},
      {"Spaced  Sect", "s1", "DEF", "DEF"},
      {"second", "k1", "DEF", "v"},
      {"Missing", "k1", "DEF", "DEF"},
      {"First", "missing", "  padded default  ", "  padded default"},
      {"First", "missing", nullptr, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.section) + "/" + row.key);
    // 60 bytes holds every value and default in the rows, so none of them is cut.
    const Read read = Get(row.section, row.key, row.def, 60, file_);
    // The return is the length without the NUL. For example, "v1" returns 2, and the buffer holds
    // 'v', '1', NUL and then poison.
    EXPECT_EQ(read.ret, row.value.size());
    EXPECT_EQ(Show(read.buffer), Show(Expected(std::string(row.value) + '\0', read.buffer.size())));
  }
}

TEST_F(SeamProfileTest, ValuesAndDefaultsAreCutToTheBuffer) {
  const struct {
    const char* key;
    DWORD n;
    std::string_view value;
  } rows[] = {
      {"long", 11, "0123456789"}, {"long", 10, "012345678"}, {"long", 5, "0123"},
      {"long", 2, "0"},           {"long", 1, ""},           {"missing", 5, "LONG"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " n=" + std::to_string(row.n));
    // "LONGDEFAULT" is returned only for the missing key. It shows that a default is cut by the
    // same rule as a stored value.
    const Read read = Get("First", row.key, "LONGDEFAULT", row.n, file_);
    // A value is cut to n - 1 characters with a NUL at n - 1, and the return is the kept length.
    // With n = 5, "0123456789" becomes "0123", returning 4. With n = 1, only the NUL is written
    // and 0 comes back.
    EXPECT_EQ(read.ret, row.value.size());
    EXPECT_EQ(Show(read.buffer), Show(Expected(std::string(row.value) + '\0', read.buffer.size())));
  }
  // With n of zero the call returns 0 and touches no byte: the expected buffer is poison
  // throughout.
  const Read nothing = Get("First", "long", "DEF", 0, file_);
  EXPECT_EQ(nothing.ret, 0u);
  EXPECT_EQ(Show(nothing.buffer), Show(Expected("", nothing.buffer.size())));
}

// A cut list returns n - 2 with a NUL at n - 2. Windows (2003 on) also writes one at n - 1;
// Wine leaves that byte alone.
void ExpectCutList(const Read& read, DWORD n, std::string_view kept,
                   support::Where where = support::Where::Here()) {
  // Failures inside this helper are reported at the caller's location.
  const support::CalledFrom trace(where);
  // For example, the section list with n = 7 keeps "First", writes a NUL at 5 and returns 5.
  EXPECT_EQ(read.ret, n - 2);
  const std::string common = std::string(kept) + '\0';
  // This guards each row: kept must be exactly n - 2 bytes, or the slices compared below would not
  // line up.
  ASSERT_EQ(common.size(), n - 1);
  EXPECT_EQ(Show(read.buffer.substr(0, n - 1)), Show(common));
  EXPECT_UNLESS_WINE_DIVERGES(read.buffer[n - 1] == '\0',
                              "Wine ends a cut list with a single NUL, the last byte untouched");
  // The guard bytes after the n-byte buffer must still be poison, whatever the last byte holds.
  EXPECT_EQ(Show(read.buffer.substr(n)), Show(std::string(kGuard, kPoison)));
}

TEST_F(SeamProfileTest, ListsCutShort) {
  // The "exact fit" row passes n = 38, the full size of kSectionList, and still gets a cut list of
  // 36 bytes plus a NUL. A list is returned whole only when n exceeds its size. Cuts may land
  // inside a name: with n = 15, "Spaced " is the partial name kept.
  const struct {
    const char* name;
    const char* section;
    DWORD n;
    std::string_view kept;  // before the NUL at n - 2
  } rows[] = {
      {"sections, exact fit counts as cut", nullptr, 38,
       "First\0Spaced Sect\0First\0second\0empty"sv},
      {"sections, inside a name", nullptr, 15, "First\0Spaced "sv},
      {"sections, one name", nullptr, 7, "First"},
      {"sections, nothing", nullptr, 2, ""},
      {"keys, on a name boundary", "First", 20, "k1\0k2\0k3\0k4\0k5\0k8\0"sv},
      {"keys, inside a name", "First", 25, "k1\0k2\0k3\0k4\0k5\0k8\0# has"sv},
      {"keys, one name", "First", 4, "k1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectCutList(Get(row.section, nullptr, "", row.n, file_), row.n, row.kept);
  }
  // One byte more than the list needs and it is whole.
  const Read whole = Get(nullptr, nullptr, "", 39, file_);
  EXPECT_EQ(whole.ret, 37u);
  EXPECT_EQ(Show(whole.buffer), Show(Expected(kSectionList, whole.buffer.size())));
}

TEST_F(SeamProfileTest, NothingToListGivesAnEmptyList) {
  const std::string missing_file = support::ScratchDir() + "\\missing.ini";
  const struct {
    const char* name;
    const char* section;
    const std::string* file;
  } rows[] = {
      {"sections of a missing file", nullptr, &missing_file},
      {"keys of a missing file", "First", &missing_file},
      {"keys of a missing section", "Nowhere", &file_},
      {"keys of a section without any", "empty", &file_},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A missing file, a missing section and a section without keys all give the same empty answer.
    const Read read = Get(row.section, nullptr, "", 60, *row.file);
    EXPECT_EQ(read.ret, 0u);
    // Only the first byte is checked. That byte is what makes the result read as an empty list.
    EXPECT_EQ(read.buffer[0], '\0');
  }
  // A single value read from a missing file still gives the default, with the default's length as
  // the return.
  const Read value = Get("First", "k1", "DEF", 60, missing_file);
  EXPECT_EQ(value.ret, 3u);
  EXPECT_EQ(Show(value.buffer), Show(Expected("DEF\0"sv, value.buffer.size())));
}

TEST_F(SeamProfileTest, LongListsInTheEnginesBlock) {
  constexpr DWORD kBlock = 32768;
  // 2,500 keys of 9 bytes each fit; 3,000 sections of 12 bytes each do not.
  std::string keys_file = "[Many]\r\n";
  std::string key_list;
  // "key%05d" is 8 characters for every i below 2500. With the NUL that is 9 bytes, 22,500 in all,
  // well under kBlock.
  for (int i = 0; i < 2500; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "key%05d", i);
    keys_file += std::string(name) + "=v\r\n";
    key_list += std::string(name) + '\0';
  }
  std::string sections_file;
  std::string section_list;
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    // "Section%04d" is 11 characters plus a NUL, 12 bytes each. Three thousand of them make 36,000
    // bytes, which is more than kBlock.
    std::snprintf(name, sizeof name, "Section%04d", i);
    sections_file += "[" + std::string(name) + "]\r\nk=v\r\n";
    section_list += std::string(name) + '\0';
  }
  const std::string keys_path = support::ScratchDir() + "\\keys.ini";
  const std::string sections_path = support::ScratchDir() + "\\sections.ini";
  ASSERT_TRUE(support::WriteFile(keys_path, keys_file));
  ASSERT_TRUE(support::WriteFile(sections_path, sections_file));

  const Read keys = Get("many", nullptr, "", kBlock, keys_path);
  EXPECT_EQ(keys.ret, key_list.size());
  // Compared with == rather than Show, so a failure reports a boolean and does not print both 32
  // KB buffers.
  EXPECT_TRUE(keys.buffer == Expected(key_list + '\0', keys.buffer.size()));

  const Read sections = Get(nullptr, nullptr, "", kBlock, sections_path);
  // Cut at kBlock - 2 = 32766 bytes: 2730 whole names take 32,760 bytes, and 6 bytes of the next
  // name follow.
  ExpectCutList(sections, kBlock, std::string_view(section_list).substr(0, kBlock - 2));
}

TEST_F(SeamProfileTest, RewrittenFileIsReadAgain) {
  // Same size each time and no pause between: only the contents tell the versions apart.
  const std::string path = support::ScratchDir() + "\\rewritten.ini";
  // Iterating the string gives eight versions, 'a' to 'h'. Each one writes a file of the same
  // length.
  for (char version : std::string("abcdefgh")) {
    SCOPED_TRACE(version);
    const std::string value(4, version);
    ASSERT_TRUE(support::WriteFile(path, "[s]\r\nk=" + value + "\r\n"));
    const Read read = Get("s", "k", "", 16, path);
    EXPECT_EQ(read.ret, 4u);
    // Only the value and its NUL are compared. The four bytes are the one thing that differs
    // between versions.
    EXPECT_EQ(read.buffer.substr(0, 5), value + '\0');
  }
}

// ---------------------------------------------------------------------------------------------

// Each component after the drive is a valid 8.3 name.
bool IsShortPath(const std::string& path) {
  // A blank anywhere in the path rules out every 8.3 component at once.
  if (path.find(' ') != std::string::npos) return false;
  // Scanning starts at the first backslash, so the drive part before it, such as "C:", is never
  // checked.
  std::size_t start = path.find('\\');
  // A trailing backslash ends the loop, because start + 1 then reaches the end of the path.
  while (start != std::string::npos && start + 1 < path.size()) {
    const std::size_t end = path.find('\\', start + 1);
    const std::string name =
        path.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    const std::size_t dot = name.find('.');
    const std::size_t base = dot == std::string::npos ? name.size() : dot;
    const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
    // The base must be 1 to 8 characters, the extension at most 3, with no second dot.
    // "ABCDEFGH.TXT" passes, while "ABCDEFGHI", "A.B.C" and an empty component between two
    // backslashes all fail.
    if (base == 0 || base > 8 || extension > 3 || name.find('.', base + 1) != std::string::npos) {
      return false;
    }
    start = end;
  }
  return true;
}

class SeamShortPathTest : public support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The folder name and the file name both contain blanks, so neither is already an 8.3 name and
    // each has to be shortened.
    ASSERT_TRUE(support::MakeFolder(long_folder_ + "\\sub"));
    ASSERT_TRUE(support::WriteFile(long_folder_ + "\\A Long File Name.txt", "x"));
  }

  // The short form of `path` through a poisoned 300-byte buffer; the return must be its length.
  std::string Short(const std::string& path) {
    std::string buffer(300 + kGuard, kPoison);
    const DWORD ret = platform::GetShortPathName(path.c_str(), buffer.data(), 300);
    // 0 means failure. A return of 300 or more would be the size needed, which means the buffer
    // was too small.
    if (ret == 0 || ret >= 300) {
      ADD_FAILURE() << path << " gave " << ret;
      return {};
    }
    // On success the return is the length without the NUL. The NUL sits at ret, and every byte
    // after it keeps its poison.
    EXPECT_EQ(buffer[ret], '\0');
    EXPECT_EQ(buffer.substr(ret + 1), std::string(300 + kGuard - ret - 1, kPoison));
    return buffer.substr(0, ret);
  }

  const std::string long_folder_ = support::ScratchDir() + "\\Long Folder Name";
};

TEST_F(SeamShortPathTest, ExistingPaths) {
  const std::string folder = Short(long_folder_);
  SCOPED_TRACE(folder);
  // This expects the scratch folder to be on drive C.
  EXPECT_TRUE(folder.starts_with("C:\\"));
  EXPECT_TRUE(IsShortPath(folder));
  // A shorter result shows the long folder name really was replaced by a short one.
  EXPECT_LT(folder.size(), long_folder_.size());

  EXPECT_EQ(Short(long_folder_ + "\\"), folder + "\\");
  // The drive letter keeps the caller's case.
  EXPECT_EQ(Short("c" + long_folder_.substr(1)), "c" + folder.substr(1));
  // A name that already is 8.3 comes back as it is on disk.
  EXPECT_EQ(Short(long_folder_ + "\\SUB"), folder + "\\sub");
  const std::string file = Short(long_folder_ + "\\A Long File Name.txt");
  EXPECT_TRUE(file.starts_with(folder + "\\"));
  // The short name of the file carries its extension in upper case.
  EXPECT_TRUE(file.ends_with(".TXT"));
  EXPECT_TRUE(IsShortPath(file));
  EXPECT_EQ(Short("C:\\"), "C:\\");
}

TEST_F(SeamShortPathTest, MissingPathsGiveZero) {
  for (const std::string& path :
       {long_folder_ + "\\missing", long_folder_ + "\\missing\\", long_folder_ + "\\no\\file.txt",
        support::ScratchDir() + "\\Long Folder Nam", std::string()}) {
    SCOPED_TRACE(path);
    std::string buffer(300, kPoison);
    // Only the return is checked here. The buffer contents after a failure are left unchecked.
    EXPECT_EQ(platform::GetShortPathName(path.c_str(), buffer.data(), 300), 0u);
  }
}

TEST_F(SeamShortPathTest, SmallBufferGetsTheSizeNeededAndNothingElse) {
  const std::string path = long_folder_ + "\\A Long File Name.txt";
  const std::string full = Short(path);
  const auto length = static_cast<DWORD>(full.size());
  // n equal to the length is still too short, because the NUL needs one more byte. All three sizes
  // get length + 1 back, and nothing is written.
  for (DWORD n : {length, DWORD{5}, DWORD{1}}) {
    SCOPED_TRACE(n);
    std::string buffer(n + kGuard, kPoison);
    EXPECT_EQ(platform::GetShortPathName(path.c_str(), buffer.data(), n), length + 1);
    EXPECT_EQ(Show(buffer), Show(std::string(n + kGuard, kPoison)));
  }
  // A null buffer with size zero is the way to ask for the size needed.
  EXPECT_EQ(platform::GetShortPathName(path.c_str(), nullptr, 0), length + 1);
  std::string buffer(length + 1 + kGuard, kPoison);
  // With exactly length + 1 bytes the call succeeds and returns the length, not counting the NUL.
  EXPECT_EQ(platform::GetShortPathName(path.c_str(), buffer.data(), length + 1), length);
  EXPECT_EQ(Show(buffer), Show(Expected(full + '\0', buffer.size())));
}

// ---------------------------------------------------------------------------------------------

TEST(SeamFolderQueries, SizeRules) {
  // No fixture class is used here. FreshMachine prepares the machine directly, since these queries
  // need no files.
  support::FreshMachine();
  const struct {
    const char* name;
    std::function<DWORD(char*, DWORD)> call;
  } rows[] = {
      {"windows", [](char* b, DWORD n) { return platform::GetWindowsDirectory(b, n); }},
      {"system", [](char* b, DWORD n) { return platform::GetSystemDirectory(b, n); }},
      {"temp", [](char* b, DWORD n) { return platform::GetTempPath(n, b); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string full(300, kPoison);
    const DWORD length = row.call(full.data(), 300);
    // More than 3 characters means more than a bare drive root such as "C:\".
    ASSERT_GT(length, 3u);
    ASSERT_LT(length, 300u);
    full.resize(length);
    EXPECT_EQ(full.find('\0'), std::string::npos);
    EXPECT_TRUE(full.substr(1).starts_with(":\\"));
    // Only the temp path ends in a backslash. The Windows and system folders do not.
    EXPECT_EQ(full.back() == '\\', std::string_view(row.name) == "temp") << full;

    // Both sizes are too small. They must follow the same rule as the short path: return length +
    // 1 and leave every byte as poison.
    for (DWORD n : {length, DWORD{3}}) {
      SCOPED_TRACE(n);
      std::string buffer(n + kGuard, kPoison);
      EXPECT_EQ(row.call(buffer.data(), n), length + 1);
      EXPECT_EQ(Show(buffer), Show(std::string(n + kGuard, kPoison)));
    }
    // The last two calls check the null-buffer size query and an exact-room buffer, which returns
    // the length without the NUL.
    EXPECT_EQ(row.call(nullptr, 0), length + 1);
    std::string exact(length + 1 + kGuard, kPoison);
    EXPECT_EQ(row.call(exact.data(), length + 1), length);
    EXPECT_EQ(Show(exact), Show(Expected(full + '\0', exact.size())));
  }
}

}  // namespace
