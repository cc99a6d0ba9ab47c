// One model machine for the whole benchmark process, in a temporary folder removed at exit.
#include "bench/bench_machine.h"

#include <cstdio>

#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"

namespace bench {
namespace {

// A function-local static: built on the first call, the same object on every later one, and
// destroyed at normal process exit, so every benchmark shares one machine.
emu::TemporaryMachine& Machine() {
  static emu::TemporaryMachine machine("bench");
  return machine;
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "bench: %s\n", message.c_str());
  std::exit(2);
}

}  // namespace

const std::vector<winrules::regfile::Key>& BootedRegistry() {
  // The lambda runs once, under C++'s one-time static initialization; if Boot fails, Fail exits
  // before any snapshot is stored, so no caller ever receives one.
  static const std::vector<winrules::regfile::Key> booted = [] {
    std::string error;
    if (!Machine().Boot(emu::Config(), &error)) Fail(error);
    return emu::RegistrySnapshot();
  }();
  return booted;
}

void PutFile(const std::string& windows_path, const std::string& bytes) {
  // Called only for its side effect: this boots the machine on the first PutFile, before any file
  // is written.
  BootedRegistry();
  // The folder is everything before the last backslash: "C:\BENCH\e100_s1.srg" gives "C:\BENCH". A
  // path with no backslash makes no folders.
  const std::size_t folder_end = windows_path.rfind('\\');
  if (folder_end != std::string::npos && !emu::CreateFolders(windows_path.substr(0, folder_end))) {
    Fail("cannot make the folder of " + windows_path);
  }
  if (!emu::WriteFile(windows_path, bytes)) Fail("cannot write " + windows_path);
}

}  // namespace bench
