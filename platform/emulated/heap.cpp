// The model machine's heap: blocks the seam hands out, counted so a test sees every one not freed.
#include <cstdlib>

#include "platform/emulated/machine.h"
#include "platform/emulated/machine_internal.h"
#include "platform/emulated/machine_state.h"

namespace emu {

// Shell identifier lists (folders.cpp) count here too.
int LiveHeapBlocks() { return internal::Machine().live_blocks; }

}  // namespace emu

namespace platform {

void* HeapAlloc(std::size_t bytes) {
  if (emu::internal::Check("HeapAlloc")) return nullptr;
  void* block = std::malloc(bytes);
  if (block != nullptr) ++emu::internal::Machine().live_blocks;
  return block;
}

void HeapFree(void* block) {
  if (block != nullptr) --emu::internal::Machine().live_blocks;
  std::free(block);
}

}  // namespace platform
