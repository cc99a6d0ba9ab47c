// The commands of ardentix and ardentix.exe in one table: each command's name, synopsis, help
// text, which build runs it, how it uses the machine and its options. Both programs make their
// --help, COMMAND --help and usage errors from it, and read their command lines through
// ParseArguments; each binds its own handlers. Needs no machine, so it compiles in both builds.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ardentix::cli {

// The builds a command or option is in.
enum Build : unsigned {
  kLinuxBuild = 1,    // ardentix, over the model machine
  kWindowsBuild = 2,  // ardentix.exe, over the real system through Ardentix.dll
  kBothBuilds = 3,
};

enum class MachineUse {
  kNone,     // needs no machine (lint, help)
  kReads,    // reads the machine, changes nothing (show, get-folder)
  kChanges,  // may change the machine, which is saved after it (doreg, windows)
  kOwn,      // opens the machine, or a copy of it, itself, and only reads (plan, verify, reg export)
  kOwnChanges,  // opens the machine itself and changes or makes it (machine new, reg import)
};

struct OptionSpec {
  std::string_view name = {};   // "--path0"
  std::string_view value = {};  // "P" in the synopsis; empty for a flag
  unsigned builds = kBothBuilds;
  bool repeatable = false;  // may be given more than once (shown as "..." in the synopsis)
};

struct CommandSpec {
  std::string_view name = {};
  // The operands after the name in the synopsis ("SCRIPT", "[SRC]"); the options follow.
  std::string_view operands = {};
  std::size_t min_operands = 0;
  std::size_t max_operands = 0;
  std::span<const OptionSpec> options = {};
  // The help text, lines separated by '\n'; `windows_help` replaces it in ardentix.exe where the
  // two differ.
  std::string_view help = {};
  std::string_view windows_help = {};
  unsigned builds = kBothBuilds;
  MachineUse machine = MachineUse::kChanges;
  // Whole synopsis lines (after "ardentix "), where the one made from the above would not help
  // (a long list of options, a command run by another); empty: made from the above.
  std::span<const std::string_view> synopsis = {};
  // The subcommands (machine new, machine show): the first argument names one, and the rest is
  // read against its row, whose name is the whole "machine new".
  std::span<const CommandSpec> subcommands = {};
  // The options end at the first operand, which names a command; it and all after it are that
  // command's, passed on as operands (plan doreg SCRIPT --path0 P).
  bool command_follows = false;
};

// Every command, in the order --help lists them.
std::span<const CommandSpec> Commands();

// The command named `name` (in any build), or null.
const CommandSpec* FindCommand(std::string_view name);

bool InBuild(const CommandSpec& command, Build build);

// The synopsis lines of a command in a build: "doreg SCRIPT [--path0 P] [--path4 P] [--trace]".
std::vector<std::string> Synopsis(const CommandSpec& command, Build build);

// The whole --help text of a program.
std::string UsageText(Build build);

// COMMAND --help: the command's synopsis and help text.
std::string CommandHelp(const CommandSpec& command, Build build);

// A command line read against a command's options: `--opt value`, `--opt=value`, flags, and "--"
// before operands that begin with "--".
struct ParsedArguments {
  std::map<std::string, std::vector<std::string>, std::less<>> options;
  std::vector<std::string> operands;
  // The subcommand's row, for a command with subcommands; else null.
  const CommandSpec* subcommand = nullptr;

  bool Has(std::string_view option) const { return options.find(option) != options.end(); }
  // The value of an option given once; nullopt when not given.
  std::optional<std::string> Value(std::string_view option) const;
  std::vector<std::string> Values(std::string_view option) const;
};

// The subcommand of `command` named `word` (the word after the command's name), or null.
const CommandSpec* FindSubcommand(const CommandSpec& command, std::string_view word);

// How `command` (or the subcommand of it `args` names) uses the machine.
MachineUse MachineUseOf(const CommandSpec& command, const ParsedArguments& args);

// Reads `args` (those after the command name) against `command` in `build`; nullopt after a
// usage error has been printed. Checks the number of operands as well; for a command with
// subcommands, reads the rest against the subcommand's row.
std::optional<ParsedArguments> ParseArguments(const CommandSpec& command, Build build,
                                              const std::vector<std::string>& args);

// The program's global options, before the command name: --machine DIR and --fresh (Linux),
// --help, --version. `next` is left at the command name.
struct GlobalOptions {
  std::optional<std::string> machine;
  bool fresh = false;  // --fresh (Linux): a fresh temporary machine, for commands that only read
  bool help = false;
  bool version = false;
};
// nullopt after a usage error has been printed.
std::optional<GlobalOptions> ParseGlobalOptions(Build build, const std::vector<std::string>& args,
                                                std::size_t* next);

// "ardentix VERSION".
std::string VersionText();

// A command line as both programs first read it: the global options, the command and the
// arguments after its name.
struct Invocation {
  GlobalOptions global;
  const CommandSpec* command = nullptr;
  std::vector<std::string> args;
};

// Does what both programs do before a handler runs: reads the global options; answers --help,
// --version, help [COMMAND] and COMMAND --help (/? too in ardentix.exe) on stdout; refuses an
// unknown command or one of the other build. Returns the exit status when that was all, else
// nullopt with `invocation` filled in.
std::optional<int> Prepare(Build build, const std::vector<std::string>& args,
                           Invocation* invocation);

}  // namespace ardentix::cli
