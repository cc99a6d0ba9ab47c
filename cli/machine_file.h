// A whole file on the system the exports run against: the model machine (a path on it, such as
// C:\SETUP\A.SRG) in the Linux build, this system in the Windows build. The build picks the
// definition (machine_file_emulated.cpp or machine_file_win32.cpp), so that code shared by both
// programs reads what the export read.
#pragma once

#include <optional>
#include <string>

namespace ardentix::cli {

// The file's bytes; nullopt when it is missing or cannot be read (a folder included).
std::optional<std::string> ReadMachineFile(const std::string& path);

}  // namespace ardentix::cli
