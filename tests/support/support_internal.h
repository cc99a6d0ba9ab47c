// Between the parts of one build's test support: FreshMachine undoes what the other parts made.
#pragma once

namespace support::internal {

// Closes the test windows, stops a message-box helper and forgets the boxes shown.
void ResetDesktop();
// Unlocks locked files and clears read-only marks that the tests set.
void ResetFiles();

}  // namespace support::internal
