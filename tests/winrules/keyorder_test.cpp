// The one order of key paths: a key's subkeys right after it, names compared as the registry
// enumerates them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "winrules/keyorder.h"

namespace {

TEST(KeyOrder, SubkeysFollowTheirKeyBeforeSiblingsThatShareItsSpelling) {
  const std::vector<std::string> ordered = {
      "HKEY_CURRENT_USER\\Software",
      "HKEY_CURRENT_USER\\Software\\Vendor",
      "HKEY_CURRENT_USER\\Software\\vendor\\App",
      "HKEY_CURRENT_USER\\Software\\Vendor\\App\\Deep",
      "HKEY_CURRENT_USER\\Software\\Vendor 2",
      "HKEY_CURRENT_USER\\Software\\Vendor_",
      "HKEY_CURRENT_USER\\Software\\VendorX",
      "HKEY_CURRENT_USER\\Software\\Zed",
  };
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      SCOPED_TRACE(ordered[i] + " | " + ordered[j]);
      EXPECT_EQ(winrules::KeyPathLess(ordered[i], ordered[j]), i < j);
    }
  }
  // Equal without regard to case: the same key.
  EXPECT_FALSE(winrules::KeyPathLess("HKEY_CURRENT_USER\\SOFTWARE", "HKEY_CURRENT_USER\\software"));
  EXPECT_FALSE(winrules::KeyPathLess("HKEY_CURRENT_USER\\software", "HKEY_CURRENT_USER\\SOFTWARE"));
}

}  // namespace
