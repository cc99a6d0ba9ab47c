// ardentix: runs the library's exports against an emulated Windows machine kept in a folder.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/emulated/machine.h"

int main(int argc, char** argv) {
  // An interrupted command removes its temporary machines and never stops half-way through a
  // save.
  emu::EndCleanlyOnSignals();
  return ardentix::cli::RunArguments(std::vector<std::string>(argv + 1, argv + argc));
}
