// The system the exports run against, as the command's handlers see it: the model machine in the
// Linux build, this system in the Windows build. The build picks the definitions
// (system_model.cpp or system_win32.cpp); this is the one place where the two programs differ,
// so that both run the same handlers and report what the export met.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/report.h"
#include "cli/script_keys.h"
#include "include/ardentix.h"
#include "winrules/regfile.h"

namespace ardentix::cli {

// The file's bytes; nullopt when it is missing or cannot be read (a folder included).
std::optional<std::string> ReadMachineFile(const std::string& path);

// A file named on the command line (a script, a font list) as the library is to be handed it:
// on the model machine a host file is first copied into its temporary folder (said on stdout);
// on this system, its full path. nullopt after an error message (`what` names it: "script").
std::optional<std::string> HandOver(const std::string& path, const std::string& what);

// A folder named on the command line as the Office installer's source (SRC): a folder on the
// system as it is; on the model machine, a host folder's three files are first copied into the
// machine's temporary folder, which then stands for it (said on stdout). nullopt after an error
// message, the exit status in *status.
std::optional<std::string> HandOverFolder(const std::string& source, int* status);

// The registry compared before and after an export: the model machine's whole registry; on this
// system, the keys `named` gives, each with all below it and the keys above it (values only).
std::vector<winrules::regfile::Key> ReadRegistry(
    const std::function<std::vector<ScriptKey>()>& named);

// The files compared before and after an export: the model machine's whole tree; on this system
// the files named and those directly in `folders`.
FileTree ReadFiles(const std::vector<std::string>& files, const std::vector<std::string>& folders);

// Whether a path names a folder, or a file, on the system.
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);

// The Windows folder, without a trailing backslash; nullopt when the system does not give it.
std::optional<std::string> WindowsFolder();

// Keeps what a command changed: the model machine is saved; this system keeps its own. false
// after an error message.
bool KeepChanges();

// The trace of a registry-changing export (the model machine only: --trace): the entries in the
// order the engine reads them, as they expand before the run ...
std::string TraceBefore(const std::string& script, const ArdentixScriptContext& context,
                        bool undo);
// ... and after it: `traced_before` for a run that returned 1; for a 0, the trace with the entry
// it stopped at marked, found by replaying from `before`, the registry the run started from.
std::string TraceRun(const std::string& script, const ArdentixScriptContext& context, bool undo,
                     int result, const std::vector<winrules::regfile::Key>& before,
                     const std::string& traced_before);

// What a run did outside the registry and the files, as the model machine records it: the
// messages broadcast, the message boxes shown and the fonts loaded, each a list under its key
// (cli/report.h); nothing on this system, which keeps no such record.
Json RunRecords();

// A setup service's run (check-apps, install-fonts): on the model machine, the windows opened for
// it (--running, --hung), host fonts copied into its Fonts folder (--font) and the answers its
// message boxes get (--answer, else asked on a terminal), and then what it recorded. This system
// takes none of those options and records nothing of its own.
class SetupRun {
 public:
  SetupRun();
  ~SetupRun();  // closes the windows opened for the run
  SetupRun(const SetupRun&) = delete;
  SetupRun& operator=(const SetupRun&) = delete;
  // Sets the run up from the command's options; false after an error message, the exit status
  // in *status.
  bool Prepare(const ParsedArguments& parsed, int* status);
  // Why CheckApplicationsActive returned `result`, from the boxes it showed where they are seen.
  std::string CheckAppsReason(int result) const;
  // What the run did that the registry and the files do not show: the fonts loaded (`fonts`),
  // the messages broadcast, the message boxes shown (`boxes`).
  std::string Describe(bool fonts, bool boxes) const;
  // Why a font file that is there cannot be loaded (the model's own test; empty when it can).
  std::string FontFault(const std::string& file) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ardentix::cli
