// What the fuzz targets share: a model machine booted once per process and put back between
// inputs, and a check that stops the run with a message when an invariant breaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/emulated/machine.h"

namespace fuzz {

// Prints "invariant broken: <what>" and aborts, so that libFuzzer saves the input as a crash.
[[noreturn]] void Broken(std::string_view what);

#define FUZZ_CHECK(condition, what)         \
  do {                                      \
    if (!(condition)) ::fuzz::Broken(what); \
  } while (0)

// The folder the targets write their inputs to.
inline constexpr char kScratchFolder[] = "C:\\FUZZ";

// One input's use of the model machine. The first one boots a fresh machine below a new temporary
// folder (removed at exit); a `config` other than the one booted last boots it again with that
// configuration, which the target keeps alive for the whole run. The destructor puts the machine
// back as booted: registry, faults, short names, and the files written through PutFile gone.
// Undoing within the input keeps its allocations and frees in balance, so libFuzzer's leak check
// runs only when something really stays behind.
class MachineRun {
 public:
  explicit MachineRun(const emu::Config* config = nullptr);
  ~MachineRun();
  MachineRun(const MachineRun&) = delete;
  MachineRun& operator=(const MachineRun&) = delete;

  // Writes a file on the machine; aborts when the machine refuses (the harness is broken then).
  void PutFile(std::string_view windows_path, std::string_view bytes);

 private:
  std::vector<std::string> written_;
};

// Boots the machine again with its current configuration: besides what a MachineRun puts back,
// this drops the desktop's state (windows, the message log, loaded fonts). Files stay.
void Reboot();

// The registry as the last boot left it.
const std::vector<winrules::regfile::Key>& BootedRegistry();

}  // namespace fuzz
