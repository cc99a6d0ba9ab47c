// The engine's events through a registered sink, in both builds: the sink receives each record
// the install log writes, in the same order, as data (a kind and its fields); it receives them
// just the same with no log at all; and nothing after it is unregistered.
#include <regex>
#include <string>
#include <vector>

#include "common/events.h"
#include "common/install_log.h"
#include "module/exports.h"
#include "support/support.h"

namespace {

// A record copied out of the sink call (its texts are the engine's only during the call).
struct Received {
  events::Kind kind;
  std::vector<std::string> texts;  // the text fields in order, "<null>" for null
  std::vector<long> numbers;       // the number fields in order
  std::string line;                // as the install log writes it, without its stamp
};

void Collect(const events::Record& record, void* context) {
  Received received{record.kind, {}, {}, {}};
  int index = 0;
  for (const char* c = events::ShapeOf(record.kind); *c != '\0'; ++c) {
    if (*c != '%') continue;
    const events::Field& field = record.fields[index++];
    if (events::IsTextDirective(c[1])) {
      received.texts.push_back(field.text != nullptr ? field.text : "<null>");
    } else {
      received.numbers.push_back(field.number);
    }
  }
  EXPECT_EQ(index, record.count);
  char line[installlog::kLineSize];
  installlog::Format(record, line, sizeof line);
  received.line = line;
  static_cast<std::vector<Received>*>(context)->push_back(received);
}

class EventsTest : public support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    platform::SetEnvironmentVariable(installlog::kVariable, nullptr);
    events::SetSink(Collect, &received_);
  }
  void TearDown() override {
    events::SetSink(nullptr, nullptr);
    platform::SetEnvironmentVariable(installlog::kVariable, nullptr);
    MachineTest::TearDown();
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = support::ScratchDir() + "\\" + name;
    EXPECT_TRUE(support::WriteFile(path, text));
    return path;
  }

  // One call of every export, through good entries, failing ones and Office, font and setup
  // steps.
  void RunEveryExport() {
    const std::string script = Write(
        "app.srg",
        "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Events]\r\n"
        "Path=$0bin\r\nLevel=dword:a\r\n@=`Quoted`\r\n"
        "[Notes]\r\nAny=thing\r\n"
        "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Events\\Bad]\r\nBad=cost $G\r\n"
        "[UNINSTALL]\r\nHKEY_CURRENT_USER\\Software\\ArdentixTests\\Events=\r\n");
    EXPECT_EQ(::DoReg(script.c_str(), &context_, 1), 0);
    EXPECT_EQ(::UndoReg(script.c_str(), nullptr, 0), 1);
    EXPECT_EQ(::RegisterFolvan(support::ScratchDir().c_str()), 1);
    EXPECT_EQ(::UnregisterFolvan(nullptr), 0);
    char folder[platform::kMaxPath] = "";
    EXPECT_EQ(::GetFolder('1', folder), 1);
    EXPECT_EQ(::GetFolder('G', folder), 0);
    const platform::HWND word = support::OpenWindow("OpusApp");
    support::AnswerMessageBoxes({platform::IDCANCEL});
    EXPECT_EQ(::InstallOfficeSupport(nullptr), 0);
    EXPECT_EQ(::CheckApplicationsActive(), 0);
    support::CloseWindow(word);
    const std::string list = Write("fonts.ini", "[Fonts]\r\nmissing-font.fon=Missing Font\r\n");
    EXPECT_EQ(::Internal007(list.c_str(), 0), 0);
    EXPECT_EQ(::Internal015(folder), 1);
    EXPECT_EQ(::Internal012(support::ScratchDir().c_str(), "C:\\App"), 1);
    EXPECT_EQ(::Internal010(), 0);
  }

  std::vector<Received> received_;
  std::string path0_ = support::ScratchDir() + "\\Program Files\\App\\";
  ArdentixScriptContext context_{path0_.c_str(), nullptr};
};

TEST_F(EventsTest, SinkReceivesEveryEventTheLogWritesInOrder) {
  const std::string log = support::ScratchDir() + "\\setup-log.txt";
  ASSERT_TRUE(platform::SetEnvironmentVariable(installlog::kVariable, log.c_str()));
  RunEveryExport();
  const std::optional<std::string> text = support::ReadFile(log);
  ASSERT_TRUE(text.has_value());
  std::vector<std::string> logged;
  const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] ([^\r]*)\r\n)");
  for (std::sregex_iterator line(text->begin(), text->end(), stamped), end; line != end; ++line) {
    logged.push_back((*line)[1].str());
  }
  std::vector<std::string> sunk;
  for (const Received& record : received_) sunk.push_back(record.line);
  // Every export's call and return, and the steps between them.
  EXPECT_GT(logged.size(), 40u);
  EXPECT_EQ(sunk, logged);
}

// The records are data: a kind and its fields, the same with the log off.
TEST_F(EventsTest, RecordsCarryTheirFieldsWithNoLog) {
  RunEveryExport();
  EXPECT_FALSE(support::FileExists(support::ScratchDir() + "\\setup-log.txt"));
  const auto find = [&](events::Kind kind, const std::string& first_text) -> const Received* {
    for (const Received& record : received_) {
      if (record.kind == kind && !record.texts.empty() && record.texts[0] == first_text) {
        return &record;
      }
    }
    ADD_FAILURE() << "no record of kind " << static_cast<int>(kind) << " for " << first_text;
    return nullptr;
  };
  using events::Kind;
  const std::string key = "Software\\ArdentixTests\\Events";
  struct Expected {
    Kind kind;
    std::vector<std::string> texts;
    std::vector<long> numbers;
  };
  const Expected expected[] = {
      {Kind::kCallScript, {"DoReg", support::ScratchDir() + "\\app.srg", "given"},
       {1, static_cast<long>(platform::GetACP())}},
      {Kind::kContext, {"$0", path0_}, {}},
      {Kind::kWrite, {"HKEY_CURRENT_USER", key, "Path", path0_ + "bin"}, {}},
      {Kind::kWriteDword, {"HKEY_CURRENT_USER", key, "Level"}, {10}},
      {Kind::kWriteDefault, {"HKEY_CURRENT_USER", key, "\"Quoted\""}, {}},
      {Kind::kEntryPassedOver, {"Notes", "Any", "thing"}, {}},
      {Kind::kFailText, {"L004", "data", "no folder code, or the folder cannot be had", "$G"}, {}},
      {Kind::kReturn, {"DoReg"}, {0}},
      {Kind::kDeleteTree, {"", "HKEY_CURRENT_USER", key}, {}},
      {Kind::kCallCode, {"GetFolder"}, {'1', static_cast<long>(platform::GetACP())}},
      {Kind::kOfficeResult, {"RemoveOlderWordTemplate", "Word is running (a window of class OpusApp)"},
       {0}},
      {Kind::kSetupRunning, {"OpusApp"}, {}},
      {Kind::kEntry, {"Fonts", "missing-font.fon", "Missing Font"}, {}},
      {Kind::kFail, {"<null>", "the font cannot be loaded (not in the Fonts folder?)"}, {}},
  };
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.texts[0]);
    const Received* got = find(want.kind, want.texts[0]);
    if (got == nullptr) continue;
    EXPECT_EQ(got->texts, want.texts);
    EXPECT_EQ(got->numbers, want.numbers);
  }
}

TEST_F(EventsTest, NothingAfterTheSinkIsUnregistered) {
  events::SetSink(nullptr, nullptr);
  EXPECT_FALSE(events::On());
  RunEveryExport();
  EXPECT_TRUE(received_.empty());
}

// A line longer than the buffer given is cut, and says so.
TEST(EventsFormat, LineCutToTheBufferEndsInDots) {
  events::Record record{events::Kind::kNote, 1, {}};
  record.fields[0].text = "the script has no sections";
  char line[16];
  EXPECT_EQ(installlog::Format(record, line, sizeof line), 15u);
  EXPECT_STREQ(line, "note why=\"th...");
  char whole[64];
  installlog::Format(record, whole, sizeof whole);
  EXPECT_STREQ(whole, "note why=\"the script has no sections\"");
}

}  // namespace
