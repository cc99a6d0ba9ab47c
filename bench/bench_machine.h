// One model machine for the whole benchmark process, in a temporary folder removed at exit.
#pragma once

#include <string>
#include <vector>

#include "winrules/regfile.h"

namespace bench {

// Boots the machine on first use. Later calls return the same registry snapshot: the registry as
// booted, to put back between timed runs.
const std::vector<winrules::regfile::Key>& BootedRegistry();

// Writes `bytes` to a file of the machine (folders made as needed); aborts when it cannot.
void PutFile(const std::string& windows_path, const std::string& bytes);

}  // namespace bench
