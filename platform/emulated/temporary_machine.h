// A model machine in a folder of its own under the host's temporary folder, removed with
// everything in it when the object goes (or, after EndCleanlyOnSignals, when a signal ends the
// process): the one way the command, the tests, the fuzz targets and the benchmarks make a
// throw-away machine.
#pragma once

#include <string>
#include <string_view>

#include "platform/emulated/machine.h"

namespace emu {

class TemporaryMachine {
 public:
  // Makes an empty folder "ardentix-<purpose>-XXXXXX" under the host's temporary folder; boots
  // nothing. ok() tells whether the folder was made, error() why not.
  explicit TemporaryMachine(std::string_view purpose);
  ~TemporaryMachine();
  TemporaryMachine(const TemporaryMachine&) = delete;
  TemporaryMachine& operator=(const TemporaryMachine&) = delete;

  bool ok() const { return !folder_.empty(); }
  const std::string& error() const { return error_; }
  // The host folder; empty when it could not be made.
  const std::string& folder() const { return folder_; }

  // Starts a fresh machine with `config` in the folder (drive C: emptied first).
  bool Boot(const Config& config, std::string* error);

  // Copies everything in the machine folder `source` into the folder (a private copy to run a
  // command on, writable whatever the source's rights; its lock file stays behind); false with
  // the reason.
  bool CopyFrom(const std::string& source, std::string* error);

  // Keeps the folder on the host when the object goes (the caller takes it over).
  void Release();

 private:
  std::string folder_;
  std::string error_;
  bool released_ = false;
};

}  // namespace emu
