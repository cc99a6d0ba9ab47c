// One model machine for the whole benchmark process, in a temporary folder removed at exit.
#include "bench/bench_machine.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "platform/emulated/machine.h"

namespace bench {
namespace {

struct MachineFolder {
  std::string path;
  ~MachineFolder() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
};

MachineFolder& Folder() {
  static MachineFolder folder;
  return folder;
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "bench: %s\n", message.c_str());
  std::exit(2);
}

}  // namespace

const std::vector<winrules::regfile::Key>& BootedRegistry() {
  static const std::vector<winrules::regfile::Key> booted = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ardentix-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a machine folder");
    Folder().path = pattern;
    std::string error;
    if (!emu::Boot(pattern, emu::Config(), &error)) Fail(error);
    return emu::RegistrySnapshot();
  }();
  return booted;
}

void PutFile(const std::string& windows_path, const std::string& bytes) {
  BootedRegistry();
  const std::size_t folder_end = windows_path.rfind('\\');
  if (folder_end != std::string::npos && !emu::CreateFolders(windows_path.substr(0, folder_end))) {
    Fail("cannot make the folder of " + windows_path);
  }
  if (!emu::WriteFile(windows_path, bytes)) Fail("cannot write " + windows_path);
}

}  // namespace bench
