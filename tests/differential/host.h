// What the differential runner needs besides the seam: a machine to run on and whole-file
// writes and reads of its paths (the seam has no plain file writes). One implementation per build.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace differential {

// Natively: boots a throw-away model machine. Under Windows: nothing to do (the real machine).
bool StartMachine(std::string* error);
// Natively: removes the model machine's folder.
void StopMachine();

bool PutFile(const std::string& windows_path, std::string_view bytes);
std::optional<std::string> GetFile(const std::string& windows_path);

// Standard output takes bytes as written (no newline translation).
void BinaryStdout();

}  // namespace differential
