// Reading the registry editor's files into the model machine: for reg import and machine new
// --from.
#pragma once

#include <string>
#include <vector>

#include "winrules/regfile.h"

namespace ardentix::cli {

// Reads the keys of a registry file, REGEDIT4 or 5.00 (its deletions included), for MergeKeys.
// A 5.00 file's texts are stored in `code_page`; each character it lacks is named on stderr.
// kExitMachine after a message when the file cannot be read or is no registry file.
int ReadRegFile(const std::string& host_file, int code_page,
                std::vector<winrules::regfile::Key>* keys);

// Adds keys read from a registry file to the registry.
void MergeKeys(const std::vector<winrules::regfile::Key>& keys);

}  // namespace ardentix::cli
