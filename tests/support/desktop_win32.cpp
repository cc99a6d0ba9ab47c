// Test helpers over the real system: desktop.
#include "support/support.h"
#include "support/support_internal.h"

namespace support::internal {
void ResetDesktop() {}
}  // namespace support::internal
