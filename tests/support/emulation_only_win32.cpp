// The suites that run over the model machine alone are not built for Windows; here the win32
// build says what it leaves out, and why.
#include "support/support.h"

namespace {

EMULATION_ONLY_BLOCK(ModelMachine, "the model machine's own interface: boot, config, snapshots")
EMULATION_ONLY_BLOCK(FaultSweeps, "every export under injected faults needs the model's faults")
EMULATION_ONLY_BLOCK(CommandAbuse, "the command runs over a model machine of its own")
EMULATION_ONLY_BLOCK(Lint, "the script checker is part of the command, built natively")

}  // namespace
