// Commands of ardentix beyond the registry script ones, each group in its own file. A group's
// Run function is handed the command name and its arguments as read against the command table
// (for a command that reads its own, the arguments as operands), on an opened machine; it
// returns nullopt when the name is not one of its commands, else the exit status (cli/status.h).
// The machine is saved after a status other than kExitUsage. Their synopses and help texts are
// in the command table (cli/command_table.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_table.h"
#include "module/exports.h"
#include "platform/emulated/temporary_machine.h"
#include "winrules/ascii.h"

namespace ardentix::cli {

// A path on the machine starts with a drive letter and a colon; anything else names a host file.
inline bool IsMachinePath(const std::string& path) {
  const char drive = winrules::AsciiLower(path.empty() ? '\0' : path[0]);
  return path.size() >= 2 && drive >= 'a' && drive <= 'z' && path[1] == ':';
}



// What lint says about a DoReg or UndoReg run on the opened machine that returned `result`: a
// missing or empty script, a byte-order mark hiding the first section, where a run of 0 stopped
// and why; lint's warnings for the script unless `lint_shown` (they were shown before the run).
// Empty when there is nothing to say.
std::string ExplainScriptRun(const std::string& script, const ArdentixScriptContext& context,
                             bool undo, int result, bool lint_shown = false);


// What lint says of a script before it runs, as plan and verify show it: the findings in lint's
// text form (into the report's findings for JSON). With `strict`, an error or a warning stops the
// run: false after saying so. `named` is the script as the command line names it, `script` where
// the library reads it.
bool ShowLintFindings(const std::string& named, const std::string& script,
                      const ArdentixScriptContext& context, bool json, bool strict);
// plan asks the script commands it runs for lint's findings first.
struct LintBeforeRun {
  bool show = false;
  bool json = false;
  bool strict = false;
};
LintBeforeRun& LintBeforeRuns();

// The script a doreg, undoreg or verify run is to hand the library, named `operand` on the
// command line: handed over (cli/system.h: on this system, as a full path) and checked first, so
// that a run never does nothing silently. nullopt after an error message, with the exit status in
// *status: kExitMachine for a script that is not there or that the profile reader cannot read
// (UTF-16 text).
std::optional<std::string> ScriptToRun(const std::string& operand, int* status);

// For each entry of a registry script on the machine, its line and how its texts expand, as the
// engine will read them (the UNINSTALL section when `undo`). `stopped_at`, from FindStop, marks
// the entry at which a run returned 0 and the entries it did not reach.
std::string TraceScript(const std::string& script, const ArdentixScriptContext& context,
                        bool undo, std::optional<std::size_t> stopped_at = std::nullopt);

// Replays the script's entries one by one on the machine's registry, as the engine runs them;
// the index (in TraceScript's order, passed-over sections not counted) of the first that fails,
// or the number of entries when none does. Changes the registry: restore it after.
std::optional<std::size_t> FindStop(const std::string& script,
                                    const ArdentixScriptContext& context, bool undo);

// What a script's registry sections write, entry by entry: the key as snapshots spell it, the
// value name ("" for the default value), the type and the bytes.
struct ScriptWrite {
  std::string key;
  std::string name;
  std::uint32_t type = 0;
  std::string data;
};
std::vector<ScriptWrite> ScriptWrites(const std::string& script,
                                      const ArdentixScriptContext& context);

// Runs a whole command line (the arguments after the program name), as main does.
int RunArguments(const std::vector<std::string>& args);

// The machine path of a script or list: a host file is first copied into `folder` on the machine
// (made when missing), by default the machine's temporary folder, saying so; nullopt after an
// error message.
std::optional<std::string> FileOnMachine(const std::string& path, const std::string& folder = "");
// Why no file on the machine can take the name `file_name` (a device name Windows keeps, such as
// NUL or CON.TXT); empty when one can.
std::string DeviceNameFault(const std::string& file_name);
// The name a host file or folder called `host_name` takes on the machine, in *name: a UTF-8 name
// in the machine's ANSI code page, as Windows stores names, other bytes as they are. Returns why
// the machine cannot hold it (a character its code page lacks, a device name); empty when it can.
std::string MachineFileName(const std::string& host_name, std::string* name);
// Why the machine can hold nothing at the machine path `path` (a drive other than C:, a name that
// holds ':' or that Windows keeps for a device); empty when it can.
std::string MachinePathFault(const std::string& path);
// The Fonts folder as the shell names it (the folder a script's fonts macro stands for); empty
// when the shell cannot say.
std::string ShellFontsFolder();
// The machine paths (on-disk case, as FileSnapshot lists them) that FileOnMachine wrote.
const std::vector<std::string>& FilesCopiedIn();

// The machine a command runs on (cli/session.cpp). Each int function returns kExitSuccess
// or, after its message, the status to exit with (kExitMachine; kExitUsage for an empty name).
//
// Whether `folder` holds a machine; the message says why not and how to make one.
int CheckMachine(const std::string& folder);
// Opens the machine for a command that only reads it; never makes one.
int OpenToRead(const std::string& folder);
// Opens the machine for a command that changes it, first taking its writer's lock (waiting a
// while for another writer; ARDENTIX_LOCK_WAIT seconds), held until ReleaseMachine or the end of
// the process; a missing or empty folder gets a fresh machine (said on stderr), and nothing is
// left when that fails. `command` names this one to a second writer.
int OpenToChange(const std::string& folder, std::string_view command);
// machine new: a fresh machine with `config` in a missing or empty folder (or, with `replace`,
// in place of the machine there), locked, booted and open; it is removed again unless it is
// saved before ReleaseMachine.
int StartMachine(const std::string& folder, const emu::Config& config, bool replace);
// Saves the machine opened; false after an error message.
bool SaveMachine();
// Gives back the writer's lock (after removing a machine started and not saved).
void ReleaseMachine();
// A fresh machine in `fresh`'s folder (--fresh), saved and open.
int BootTemporary(emu::TemporaryMachine* fresh);
// A private copy of the machine in `folder`, in `copy`'s folder, opened (plan, verify).
int CopyMachine(const std::string& folder, emu::TemporaryMachine* copy);
// A whole file of this host; nullopt with the operating system's reason ("it is a folder" for a
// folder) in `reason`.
std::optional<std::string> ReadHostFile(const std::string& path, std::string* reason);
// How messages name the machine in a folder: "the machine in DIR", or for a temporary folder what
// it stands for ("a fresh temporary machine", "the copy of the machine in DIR").
std::string MachineName(const std::string& folder);

}  // namespace ardentix::cli
