// Setup services: the running-application check and the install-path bookkeeping.
#pragma once

#include <cstddef>

namespace setup {

constexpr std::size_t kMessageTextSize = 256;  // the composed message of the check
constexpr std::size_t kSetupPathSize = 260;    // composed paths and values read

// Holds setup back, asking to close it, while a listed program runs: 1 when none runs, 0 when
// the user did not choose Retry.
int CheckApplicationsActive();

// Writes the folder of the installed translation program (or "C:\") into the caller's 260-byte
// buffer; always 1.
int Internal015(char* folder);
// Records `path` under [Setup] Path= in the folder's "Folvan32.uni": 1 written, 0 not.
int Internal012(const char* folder, const char* path);
// Does nothing: 0.
int Internal010();

}  // namespace setup
