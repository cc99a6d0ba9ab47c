// The model machine of the fuzz targets: booted once per process, put back after every input.
#include "fuzz/fuzz_machine.h"

#include <cstdio>
#include <filesystem>

#include "platform/emulated/temporary_machine.h"

namespace fuzz {
namespace {

struct Booted {
  std::string host_root;
  const emu::Config* config = nullptr;      // null: the default configuration
  std::vector<winrules::regfile::Key> registry;  // as Boot left it
};

const emu::Config& DefaultConfig() {
  static const emu::Config* const config = new emu::Config();
  return *config;
}

void Boot(Booted& state, const emu::Config* config) {
  std::string error;
  if (!emu::Boot(state.host_root, config == nullptr ? DefaultConfig() : *config, &error)) {
    Broken("boot: " + error);
  }
  if (!emu::CreateFolders(kScratchFolder)) Broken("cannot make the scratch folder");
  state.config = config;
  state.registry = emu::RegistrySnapshot();
}

// The folder goes when the process ends normally; a crash leaves it (the scripts run the targets
// with TMPDIR inside their build folder).
emu::TemporaryMachine& Folder() {
  static emu::TemporaryMachine folder("fuzz");
  return folder;
}

// Never destroyed: the machine is used until the process ends.
Booted& Machine() {
  static Booted* const booted = [] {
    auto* state = new Booted;
    if (!Folder().ok()) Broken(Folder().error());
    state->host_root = Folder().folder();
    Boot(*state, nullptr);
    return state;
  }();
  return *booted;
}

}  // namespace

void Broken(std::string_view what) {
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

MachineRun::MachineRun(const emu::Config* config) {
  Booted& booted = Machine();
  if (config != booted.config) Boot(booted, config);
}

MachineRun::~MachineRun() {
  emu::ClearFaults();
  emu::SetShortNamesEnabled(true);
  emu::RestoreRegistry(Machine().registry);
  for (const std::string& path : written_) {
    // Rewriting drops the machine's parsed copy of the file before it goes.
    emu::WriteFile(path, "");
    if (const std::optional<std::string> host = emu::HostPath(path)) {
      std::error_code error;
      std::filesystem::remove(*host, error);
    }
  }
}

void MachineRun::PutFile(std::string_view windows_path, std::string_view bytes) {
  if (!emu::WriteFile(windows_path, bytes)) Broken("cannot write " + std::string(windows_path));
  written_.emplace_back(windows_path);
}

void Reboot() {
  Booted& booted = Machine();
  Boot(booted, booted.config);
}

const std::vector<winrules::regfile::Key>& BootedRegistry() { return Machine().registry; }

}  // namespace fuzz
