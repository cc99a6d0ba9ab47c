// The differential runner's machine natively: a model machine in a temporary folder.
#include <memory>

#include "platform/emulated/temporary_machine.h"
#include "differential/host.h"

namespace differential {
namespace {
// The single model machine of the run, held from StartMachine until StopMachine resets it.
std::unique_ptr<emu::TemporaryMachine> machine;
}  // namespace

bool StartMachine(std::string* error) {
  machine = std::make_unique<emu::TemporaryMachine>("differential");
  if (!machine->ok()) {
    *error = machine->error();
    return false;
  }
  if (!machine->Boot(emu::Config(), error)) return false;
  // Turned on after the boot, so that the files family's short-name lines have short forms to
  // show.
  emu::SetShortNamesEnabled(true);
  return true;
}

void StopMachine() { machine.reset(); }

bool PutFile(const std::string& windows_path, std::string_view bytes) {
  return emu::WriteFile(windows_path, bytes);
}

std::optional<std::string> GetFile(const std::string& windows_path) {
  return emu::ReadFile(windows_path);
}

void BinaryStdout() {}

}  // namespace differential
