// Font installation with real font files in the Fonts folder: fonts loaded, WIN.INI entries,
// ".FOT" files, and where a font list stops.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fonts/fonts.h"
#include "module/exports.h"
#include "support/poison.h"
#include "support/support.h"
#include "winrules/fontres.h"

namespace {

constexpr char kMissing[] = "\x01missing";

// The test's fonts and WIN.INI entries, removed again after each test: under Wine they live in
// the prefix's Windows folder.
const char* const kFontFiles[] = {"ArdentixTestPlain.ttf", "ArdentixTestTrue.ttf",
                                  "ArdentixTest.Dots.v2.ttf", "ArdentixTestBare"};
const char* const kMadeFiles[] = {"ArdentixTestTrue.FOT", "ArdentixTest.Dots.v2.FOT",
                                  "ArdentixTestBare.FOT"};
const char* const kFontNames[] = {"Ardentix Test Plain", "Ardentix Test True",
                                  "Ardentix Test Second", "Ardentix Test Dots",
                                  "Ardentix Test Bare", "Ardentix Test Slash"};
const char* const kSubstituteNames[] = {"Ardentix Test Cyr,204", "Ardentix Test Other,204",
                                        "Ardentix Test Last,204"};

std::string InFonts(const std::string& name) { return support::FontsDir() + "\\" + name; }

// A WIN.INI entry, or nullopt when there is none.
std::optional<std::string> WinIni(const char* section, const std::string& key) {
  std::string value(2048, '\0');
  platform::GetPrivateProfileString(section, key.c_str(), kMissing, value.data(),
                                    static_cast<platform::DWORD>(value.size()), "win.ini");
  value.resize(std::strlen(value.c_str()));
  if (value == kMissing) return std::nullopt;
  return value;
}

class FontTest : public support::MachineTest {
 protected:
  void SetUp() override {
    support::MachineTest::SetUp();
    CleanUp();
    list_ = support::ScratchDir() + "\\fonts.inf";
  }
  void TearDown() override {
    CleanUp();
    support::MachineTest::TearDown();
  }

  static void CleanUp() {
    for (const char* name : kMadeFiles) {
      platform::RemoveFontResource(InFonts(name).c_str());
      support::DeleteFile(InFonts(name));
    }
    for (const char* name : kFontFiles) {
      platform::RemoveFontResource(InFonts(name).c_str());
      support::DeleteFile(InFonts(name));
    }
    for (const char* name : kFontNames) platform::WriteProfileString("Fonts", name, nullptr);
    for (const char* name : kSubstituteNames) {
      platform::WriteProfileString("FontSubstitutes", name, nullptr);
    }
  }

  void PutFonts(std::initializer_list<const char*> names,
                support::Where where = support::Where::Here()) {
    const support::CalledFrom trace(where);
    for (const char* name : names) ASSERT_TRUE(support::PutFontFile(InFonts(name)));
  }
  int Install(const std::string& text, int flag, support::Where where = support::Where::Here()) {
    const support::CalledFrom trace(where);
    EXPECT_TRUE(support::WriteFile(list_, text));
    return ::Internal007(list_.c_str(), flag);
  }

  std::string list_;
};

constexpr char kFullList[] =
    "[Fonts]\r\n"
    "ArdentixTestPlain.ttf=Ardentix Test Plain\r\n"
    "[TrueTypes]\r\n"
    "C:\\Elsewhere\\ArdentixTestTrue.ttf=Ardentix Test True\r\n"
    "[FontSubstitutes]\r\n"
    "Ardentix Test Cyr,204=Ardentix Test Plain,204\r\n"
    "Ardentix Test Other,204=Ardentix Test True\r\n"
    "[Other]\r\n"
    "ArdentixTestBare=Ardentix Test Bare\r\n";

TEST_F(FontTest, FontsAndTrueTypesAreLoadedListedAndAnnouncedAndSubstitutesCopied) {
  PutFonts({"ArdentixTestPlain.ttf", "ArdentixTestTrue.ttf", "ArdentixTestBare"});

  // A second run installs the same fonts again: the ".FOT" is made anew.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Install(kFullList, 0), 1);
    EXPECT_EQ(WinIni("Fonts", "Ardentix Test Plain"), "ArdentixTestPlain.ttf");
    // The key as read, folder and all, although the file is taken from the Fonts folder.
    EXPECT_EQ(WinIni("Fonts", "Ardentix Test True"), "C:\\Elsewhere\\ArdentixTestTrue.ttf");
    // The name as written: the file test alone would ignore its case.
    EXPECT_EQ(support::EntryName(InFonts("ArdentixTestTrue.FOT")), "ArdentixTestTrue.FOT");
    // Not hidden: every program sees the font, not only the setup that loaded it.
    const std::optional<std::string> resource = support::ReadFile(InFonts("ArdentixTestTrue.FOT"));
    ASSERT_TRUE(resource.has_value());
    const std::optional<winrules::fontres::FontResource> made = winrules::fontres::Parse(*resource);
    ASSERT_TRUE(made.has_value());
    EXPECT_FALSE(made->hidden);
    EXPECT_EQ(made->font_file, "ArdentixTestTrue.ttf");
    EXPECT_EQ(WinIni("FontSubstitutes", "Ardentix Test Cyr,204"), "Ardentix Test Plain,204");
    EXPECT_EQ(WinIni("FontSubstitutes", "Ardentix Test Other,204"), "Ardentix Test True");
    // Other sections are not read.
    EXPECT_EQ(WinIni("Fonts", "Ardentix Test Bare"), std::nullopt);
  }
}

// Each font is unloaded before it is loaded, so a font listed twice, or installed by a second
// run, stays loaded once: one removal unloads it and a second one finds nothing.
TEST_F(FontTest, FontInstalledAgainIsLoadedOnce) {
  struct Row {
    const char* name;
    std::string list;
    const char* loaded;  // the file loaded, in the Fonts folder
  } rows[] = {
      {"plain font listed twice",
       "[Fonts]\r\nArdentixTestPlain.ttf=Ardentix Test Plain\r\n"
       "D:\\Old\\ArdentixTestPlain.ttf=Ardentix Test Second\r\n",
       "ArdentixTestPlain.ttf"},
      {"TrueType font listed twice",
       "[TrueTypes]\r\nArdentixTestTrue.ttf=Ardentix Test True\r\n"
       "D:\\Old\\ArdentixTestTrue.ttf=Ardentix Test Second\r\n",
       "ArdentixTestTrue.FOT"},
  };
  EMULATION_ONLY(
      "Wine keeps one copy of a face it already has (the test font is the host's), so its loads "
      "cannot be counted by removing them");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PutFonts({"ArdentixTestPlain.ttf", "ArdentixTestTrue.ttf"});
    for (int run = 1; run <= 2; ++run) ASSERT_EQ(Install(row.list, 0), 1) << "run " << run;
    EXPECT_NE(platform::RemoveFontResource(InFonts(row.loaded).c_str()), 0) << "not loaded";
    EXPECT_EQ(platform::RemoveFontResource(InFonts(row.loaded).c_str()), 0) << "loaded twice";
    CleanUp();
  }
}

TEST_F(FontTest, ListStopsAtTheFirstFailureAndKeepsWhatCameBefore) {
  struct Row {
    const char* name;
    std::string list;
    int flag;
    int result;
    std::vector<std::string> listed;      // "Fonts" entries present afterwards
    std::vector<std::string> not_listed;  // "Fonts" entries absent afterwards
    std::vector<std::string> substitutes;     // present
    std::vector<std::string> no_substitutes;  // absent
  } rows[] = {
      {"an empty value in Fonts",
       "[Fonts]\r\nArdentixTestPlain.ttf=Ardentix Test Plain\r\nArdentixTestBare=\r\n"
       "ArdentixTest.Dots.v2.ttf=Ardentix Test Dots\r\n"
       "[TrueTypes]\r\nArdentixTestTrue.ttf=Ardentix Test True\r\n"
       "[FontSubstitutes]\r\nArdentix Test Cyr,204=x\r\n",
       0, 0, {"Ardentix Test Plain"}, {"Ardentix Test Dots", "Ardentix Test True"}, {},
       {"Ardentix Test Cyr,204"}},
      {"a font missing from Fonts",
       "[Fonts]\r\nArdentixTestPlain.ttf=Ardentix Test Plain\r\n"
       "ArdentixTestMissing.ttf=Ardentix Test Second\r\n"
       "[TrueTypes]\r\nArdentixTestTrue.ttf=Ardentix Test True\r\n"
       "[FontSubstitutes]\r\nArdentix Test Cyr,204=x\r\n",
       0, 0, {"Ardentix Test Plain"}, {"Ardentix Test Second", "Ardentix Test True"}, {},
       {"Ardentix Test Cyr,204"}},
      {"a font missing from TrueTypes",
       "[Fonts]\r\nArdentixTestPlain.ttf=Ardentix Test Plain\r\n"
       "[TrueTypes]\r\nArdentixTestMissing.ttf=Ardentix Test Second\r\n"
       "ArdentixTestTrue.ttf=Ardentix Test True\r\n"
       "[FontSubstitutes]\r\nArdentix Test Cyr,204=x\r\n",
       0, 0, {"Ardentix Test Plain"}, {"Ardentix Test Second", "Ardentix Test True"}, {},
       {"Ardentix Test Cyr,204"}},
      {"an empty substitute",
       "[FontSubstitutes]\r\nArdentix Test Cyr,204=x\r\nArdentix Test Other,204=\r\n"
       "Ardentix Test Last,204=y\r\n",
       0, 0, {}, {}, {"Ardentix Test Cyr,204"},
       {"Ardentix Test Other,204", "Ardentix Test Last,204"}},
      {"substitutes only", "[FontSubstitutes]\r\nArdentix Test Cyr,204=x\r\n", 0, 1, {}, {},
       {"Ardentix Test Cyr,204"}, {}},
      {"the flag leaves the fonts alone", kFullList, 1, 1, {},
       {"Ardentix Test Plain", "Ardentix Test True"},
       {"Ardentix Test Cyr,204", "Ardentix Test Other,204"}, {}},
      {"any non-zero flag", kFullList, -1, 1, {}, {"Ardentix Test Plain", "Ardentix Test True"},
       {"Ardentix Test Cyr,204"}, {}},
      {"empty sections", "[Fonts]\r\n[TrueTypes]\r\n[FontSubstitutes]\r\n", 0, 1, {}, {}, {}, {}},
  };
  PutFonts({"ArdentixTestPlain.ttf", "ArdentixTestTrue.ttf", "ArdentixTest.Dots.v2.ttf",
            "ArdentixTestBare"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Install(row.list, row.flag), row.result);
    for (const std::string& name : row.listed) {
      EXPECT_NE(WinIni("Fonts", name), std::nullopt) << name;
    }
    for (const std::string& name : row.not_listed) {
      EXPECT_EQ(WinIni("Fonts", name), std::nullopt) << name;
    }
    for (const std::string& name : row.substitutes) {
      EXPECT_NE(WinIni("FontSubstitutes", name), std::nullopt) << name;
    }
    for (const std::string& name : row.no_substitutes) {
      EXPECT_EQ(WinIni("FontSubstitutes", name), std::nullopt) << name;
    }
    // Nothing of TrueTypes was reached, or it failed before its ".FOT" was made.
    EXPECT_FALSE(support::FileExists(InFonts("ArdentixTestTrue.FOT")));
    CleanUp();
    PutFonts({"ArdentixTestPlain.ttf", "ArdentixTestTrue.ttf", "ArdentixTest.Dots.v2.ttf",
              "ArdentixTestBare"});
  }
}

TEST_F(FontTest, MissingListChangesNothing) {
  const std::string missing = support::ScratchDir() + "\\missing.inf";
  EXPECT_EQ(::Internal007(missing.c_str(), 0), 1);
  // Without a list the profile reader would read WIN.INI itself.
  EXPECT_EQ(::Internal007(nullptr, 0), 0);
}

TEST_F(FontTest, FileNameIsTakenFromTheKey) {
  struct Row {
    const char* key;
    int true_type;
    const char* made;  // the ".FOT" made, or null
  } rows[] = {
      {"ArdentixTest.Dots.v2.ttf", 1, "ArdentixTest.Dots.v2.FOT"},
      {"D:\\Old\\Fonts/ArdentixTestPlain.ttf", 0, nullptr},
      {"D:ArdentixTestPlain.ttf", 0, nullptr},
      {"ArdentixTestBare", 0, nullptr},
      {"..\\ArdentixTestBare", 1, "ArdentixTestBare.FOT"},
  };
  PutFonts({"ArdentixTestPlain.ttf", "ArdentixTest.Dots.v2.ttf", "ArdentixTestBare"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(fonts::InstallFontEntry(row.key, "Ardentix Test Slash", row.true_type), 1);
    EXPECT_EQ(WinIni("Fonts", "Ardentix Test Slash"), row.key);
    if (row.made != nullptr) {
      EXPECT_EQ(support::EntryName(InFonts(row.made)), row.made);
    }
  }
}

TEST_F(FontTest, KeysAndListsPastTheirBuffersFailWithoutEffect) {
  PutFonts({"ArdentixTestPlain.ttf"});
  // "D:\", the folder, "\ArdentixTestPlain.ttf": a key of `length` characters.
  const auto key_of = [](std::size_t length) {
    return "D:\\" + std::string(length - 3 - 22, 'k') + "\\ArdentixTestPlain.ttf";
  };
  struct Row {
    const char* name;
    std::string key;
    int true_type;
  } rows[] = {
      // The key fits its 260-byte copy, but the path built from it does not.
      {"a file name of 259 characters", std::string(259 - 4, 'n') + ".ttf", 0},
      {"a TrueType file name of 259 characters", std::string(259 - 4, 'n') + ".ttf", 1},
      {"a key of 260 characters", key_of(260), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fonts::InstallFontEntry(row.key.c_str(), "Ardentix Test Plain", row.true_type), 0);
    EXPECT_EQ(WinIni("Fonts", "Ardentix Test Plain"), std::nullopt);
  }
  // The folder is dropped, so the longest key whose file name is short still installs.
  EXPECT_EQ(fonts::InstallFontEntry(key_of(259).c_str(), "Ardentix Test Plain", 0), 1);
  EXPECT_EQ(WinIni("Fonts", "Ardentix Test Plain"), key_of(259));
  platform::WriteProfileString("Fonts", "Ardentix Test Plain", nullptr);

  // Key names past the 32,768-byte list: the section is refused before any entry is handled.
  std::string list = "[Fonts]\r\nArdentixTestPlain.ttf=Ardentix Test Plain\r\n";
  for (int i = 0; i < 400; ++i) list += std::string(90, 'f') + std::to_string(i) + "=x\r\n";
  EXPECT_EQ(Install(list, 0), 0);
  EXPECT_EQ(WinIni("Fonts", "Ardentix Test Plain"), std::nullopt);
}

TEST_F(FontTest, LongValueIsCutTo1023Characters) {
  PutFonts({"ArdentixTestPlain.ttf"});
  const std::string name = "Ardentix Test Plain " + std::string(1100, 'v');
  ASSERT_EQ(Install("[Fonts]\r\nArdentixTestPlain.ttf=" + name + "\r\n", 0), 1);
  const std::string cut = name.substr(0, 1023);
  EXPECT_EQ(WinIni("Fonts", cut), "ArdentixTestPlain.ttf");
  EXPECT_EQ(WinIni("Fonts", name), std::nullopt);
  platform::WriteProfileString("Fonts", cut.c_str(), nullptr);
}

TEST(AppendBackslashTest, AddsOneWhereMissingAndOnlyWhereItFits) {
  struct Row {
    std::string path;
    std::size_t size;
    bool result;
    std::string after;
  } rows[] = {
      {"", 8, true, ""},
      {"C:\\", 8, true, "C:\\"},
      {"C:\\WIN", 8, true, "C:\\WIN\\"},
      {"C:\\WIND", 8, false, "C:\\WIND"},  // 7 characters fill a buffer of 8
      {"C:/WIN", 8, true, "C:/WIN\\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    char buffer[16];
    std::memset(buffer, support::kPoison, sizeof buffer);
    std::memcpy(buffer, row.path.c_str(), row.path.size() + 1);
    EXPECT_EQ(fonts::AppendBackslash(buffer, row.size), row.result);
    EXPECT_EQ(std::string(buffer), row.after);
    EXPECT_EQ(buffer[row.size], support::kPoison);
  }
}

}  // namespace
