// Test helpers with one implementation per build: the model machine natively, the real system
// under Wine. Tests set up state through these and then call the seam and the exports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace support {

// True over the model machine (tests that only it can run skip elsewhere, saying why).
bool IsEmulated();

// A folder of the machine that belongs to the tests, emptied by FreshMachine.
std::string ScratchDir();

// Natively: a new model machine with its default folders. Under Wine: empties the scratch folder
// and removes the tests' registry keys; the system's own state stays.
void FreshMachine();

bool WriteFile(const std::string& windows_path, std::string_view bytes);
std::optional<std::string> ReadFile(const std::string& windows_path);
bool MakeFolder(const std::string& windows_path);

// Registry handles still open that the tests did not open themselves (always 0 under Wine,
// where they cannot be counted).
int OpenKeyHandles();

}  // namespace support

#define SKIP_UNLESS_EMULATED()                                                    \
  do {                                                                            \
    if (!support::IsEmulated()) GTEST_SKIP() << "needs the model machine";        \
  } while (0)

#include <gtest/gtest.h>

namespace support {

// A fresh machine for each test, and no registry handle left open after it.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshMachine(); }
  void TearDown() override { EXPECT_EQ(OpenKeyHandles(), 0) << "a registry key was left open"; }
};

}  // namespace support
