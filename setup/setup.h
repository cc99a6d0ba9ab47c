// Setup services: the running-application check and the install-path bookkeeping.
#pragma once

#include <cstddef>

namespace setup {

constexpr std::size_t kMessageTextSize = 256;  // the composed message of the check
constexpr std::size_t kSetupPathSize = 260;    // composed paths and values read

// Holds setup back, asking to close it, while a listed program runs: 1 when none runs, 0 when
// the user did not choose Retry.
int CheckApplicationsActive();

// Writes the folder of the installed translation program (or "C:\" when none is recorded, or the
// record's path would not fit) into the caller's 260-byte buffer: 1, or 0 for a null buffer.
int Internal015(char* folder);
// Records `path` under [Setup] Path= in the folder's "Folvan32.uni": 1 written, 0 not (also for a
// null argument, or a folder too long for the file's 260-byte path, when nothing is written).
int Internal012(const char* folder, const char* path);
// Does nothing: 0.
int Internal010();

}  // namespace setup
