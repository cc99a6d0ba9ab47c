// The bounded-copy family: each operation where its result (with the NUL) is one byte shorter
// than the buffer, exactly fills it, and is one byte too long; what a refusal leaves behind; and
// that no byte past the buffer is touched.
#include "common/bounded.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/poison.h"
#include "support/support.h"

namespace {

// Every row is sized against this: 6 characters and a NUL are one byte short, 7 fill the buffer
// exactly, and 8 need one byte more than it has.
constexpr std::size_t kSize = 8;  // the buffer under test; a NUL leaves room for 7 characters

// One case of an operation: the text put into the buffer first, the call, and the return value and
// text it must leave.
struct Row {
  const char* name;
  const char* before;  // the buffer's text before the call (nullptr: no NUL in it at all)
  // Called with the buffer and kSize only, so the four bytes past kSize act as a guard the call is
  // never told about.
  std::function<bool(char*, std::size_t)> call;
  bool result;
  std::string after;
};

// Fills kSize + 4 bytes with the poison byte, writes `before` with its NUL, and runs the call on
// kSize bytes. It then compares the text up to the first NUL within kSize, and requires the four
// extra bytes to still be poison.
void Check(const Row& row, support::Where where = support::Where::Here()) {
  const support::CalledFrom trace(where);
  SCOPED_TRACE(row.name);
  char buffer[kSize + 4];
  std::memset(buffer, support::kPoison, sizeof buffer);
  // With no `before`, no NUL is written, so the buffer holds poison only and no terminator.
  if (row.before != nullptr) std::memcpy(buffer, row.before, std::strlen(row.before) + 1);
  EXPECT_EQ(row.call(buffer, kSize), row.result);
  // The length is looked for within kSize only; the rows without a NUL expect all kSize poison
  // bytes, so a buffer without a terminator measures as kSize.
  EXPECT_EQ(support::Show(std::string_view(buffer, bounded::TextLength(buffer, kSize))),
            support::Show(row.after));
  // Show renders the untouched poison guard as "~~~~", so any other text here means a byte past
  // kSize was written.
  EXPECT_EQ(support::Show(std::string_view(buffer + kSize, 4)), "~~~~") << "written past the end";
}

TEST(BoundedTest, CopyFitsUpToTheLastByteAndOtherwiseLeavesTheBuffer) {
  // Each factory binds the text and returns a call of the shape Row::call takes.
  const auto copy = [](const char* text) {
    return [text](char* b, std::size_t s) { return bounded::Copy(b, s, text); };
  };
  // "12345678" with its NUL needs 9 bytes: Copy refuses and leaves "old" as it was, rather than
  // cutting it.
  const Row rows[] = {
      {"length - 1", "old", copy("123456"), true, "123456"},
      {"length", "old", copy("1234567"), true, "1234567"},
      {"length + 1", "old", copy("12345678"), false, "old"},
      {"empty", "old", copy(""), true, ""},
  };
  for (const Row& row : rows) Check(row);
}

TEST(BoundedTest, CopyCutKeepsWhatFitsAndSaysWhetherItWasCut) {
  const auto cut = [](const char* text) {
    return [text](char* b, std::size_t s) { return bounded::CopyCut(b, s, text); };
  };
  // CopyCut keeps the first 7 characters and a NUL, and returns false only when something was
  // dropped.
  const Row rows[] = {
      {"length - 1", "old", cut("123456"), true, "123456"},
      {"length", "old", cut("1234567"), true, "1234567"},
      {"length + 1", "old", cut("12345678"), false, "1234567"},
      {"far too long", "old", cut("1234567890abc"), false, "1234567"},
  };
  for (const Row& row : rows) Check(row);
}

TEST(BoundedTest, AppendFitsUpToTheLastByteAndOtherwiseLeavesTheBuffer) {
  const auto append = [](const char* text) {
    return [text](char* b, std::size_t s) { return bounded::Append(b, s, text); };
  };
  // "abc" + "1234" is 7 characters and fills the buffer, while "abc" + "12345" is 8 and is refused
  // whole. A buffer without a NUL within kSize is refused even for an empty text.
  const Row rows[] = {
      {"length - 1", "abc", append("123"), true, "abc123"},
      {"length", "abc", append("1234"), true, "abc1234"},
      {"length + 1", "abc", append("12345"), false, "abc"},
      {"nothing to a full buffer", "abcdefg", append(""), true, "abcdefg"},
      {"one byte to a full buffer", "abcdefg", append("x"), false, "abcdefg"},
      {"a buffer without a NUL", nullptr, append(""), false, std::string(kSize, support::kPoison)},
  };
  for (const Row& row : rows) Check(row);
}

TEST(BoundedTest, EndWithBackslashAddsOneOnlyWhereMissingAndWhereItFits) {
  const auto end = [](char* b, std::size_t s) { return bounded::EndWithBackslash(b, s); };
  // "C:\WIN" is 6 characters, so its backslash fits as the 7th. "C:\WIND" would need 9 bytes and
  // is left unchanged. A backslash already at the end is kept and counts as success on a full
  // buffer.
  const Row rows[] = {
      {"length - 1", "C:\\WI", end, true, "C:\\WI\\"},
      {"length", "C:\\WIN", end, true, "C:\\WIN\\"},
      {"length + 1", "C:\\WIND", end, false, "C:\\WIND"},
      {"already there, full buffer", "C:\\WIN\\", end, true, "C:\\WIN\\"},
      {"empty text", "", end, true, "\\"},
      {"a forward slash is no backslash", "C:/WIN", end, true, "C:/WIN\\"},
      {"a buffer without a NUL", nullptr, end, false, std::string(kSize, support::kPoison)},
  };
  for (const Row& row : rows) Check(row);
}

TEST(BoundedTest, JoinFitsUpToTheLastByteAndOtherwiseLeavesAnEmptyText) {
  const auto join = [](const char* first, const char* second, const char* third) {
    return [=](char* b, std::size_t s) { return bounded::Join(b, s, {first, second, third}); };
  };
  // Unlike Copy and Append, a refused Join leaves an empty text: "C:" + "\" + "abcde" is 8
  // characters, and "old" is gone.
  const Row rows[] = {
      {"length - 1", "old", join("C:", "\\", "abc"), true, "C:\\abc"},
      {"length", "old", join("C:", "\\", "abcd"), true, "C:\\abcd"},
      {"length + 1", "old", join("C:", "\\", "abcde"), false, ""},
      {"empty parts", "old", join("", "", ""), true, ""},
  };
  for (const Row& row : rows) Check(row);
}

}  // namespace
