// Test helpers over the real system: files.
#include "support/support.h"
#include "support/support_internal.h"

namespace support::internal {
void ResetFiles() {}
}  // namespace support::internal
