// Reading a command line against the command table: the global options, a command's options
// and operands (its subcommand's, for a command with subcommands), and what both programs do
// before a handler runs (help, --version, usage errors).
#include <algorithm>
#include <iostream>

#include "ardentix_version.h"
#include "cli/command_table.h"
#include "cli/help_topics.h"
#include "cli/status.h"

namespace ardentix::cli {
namespace {

// A name matches only when this build's bit is set in the option's builds mask, so an option of
// the other build counts as absent here; ParseArguments tells the two cases apart afterwards.
const OptionSpec* FindOption(const CommandSpec& command, Build build, std::string_view name) {
  for (const OptionSpec& option : command.options) {
    if (option.name == name && (option.builds & build) != 0) return &option;
  }
  return nullptr;
}

// The message follows the shape of the allowed range: no operands at all, an exact count, or a
// range, where the number given decides between too few and too many.
std::string OperandCountError(const CommandSpec& command, std::size_t given) {
  const std::string name(command.name);
  if (command.max_operands == 0) {
    // show lists the whole registry; the way to one key is worth saying.
    return name + " takes no operand" + (name == "show" ? " (to see one key: reg export KEY)" : "");
  }
  if (command.min_operands == command.max_operands) {
    return name + (command.max_operands == 1 ? " takes one operand: " : " takes the operands ") +
           std::string(command.operands);
  }
  if (given < command.min_operands) {
    return name + " needs at least " + (command.min_operands == 1 ? "one operand" : "two operands") +
           ": " + std::string(command.operands);
  }
  return name + " takes at most " + (command.max_operands == 1 ? "one operand" : "two operands") +
         ": " + std::string(command.operands);
}

}  // namespace

// The last value given wins. The result is nullopt when the option was absent; a flag that was
// given yields an empty string, since ParseArguments stores one for it.
std::optional<std::string> ParsedArguments::Value(std::string_view option) const {
  const auto found = options.find(option);
  if (found == options.end() || found->second.empty()) return std::nullopt;
  return found->second.back();
}

// Every value in the order given, or an empty vector when the option was absent.
std::vector<std::string> ParsedArguments::Values(std::string_view option) const {
  const auto found = options.find(option);
  return found == options.end() ? std::vector<std::string>() : found->second;
}

// A subcommand's name starts with its parent's name plus one separator character. With the parent
// "machine", "machine new" gives substr(8) == "new". The size check keeps substr in range.
const CommandSpec* FindSubcommand(const CommandSpec& command, std::string_view word) {
  for (const CommandSpec& subcommand : command.subcommands) {
    const std::string_view name = subcommand.name;
    if (name.size() > command.name.size() && name.substr(command.name.size() + 1) == word) {
      return &subcommand;
    }
  }
  return nullptr;
}

// When a subcommand was parsed, its machine use overrides the parent's.
MachineUse MachineUseOf(const CommandSpec& command, const ParsedArguments& args) {
  return args.subcommand != nullptr ? args.subcommand->machine : command.machine;
}

std::optional<ParsedArguments> ParseArguments(const CommandSpec& command, Build build,
                                              const std::vector<std::string>& args) {
  if (!command.subcommands.empty()) {
    // The subcommand must be the first word. Nothing else on the line is searched for it.
    const CommandSpec* subcommand = args.empty() ? nullptr : FindSubcommand(command, args[0]);
    if (subcommand == nullptr) {
      std::string words;
      // Builds a list such as "new DIR, list or drop", joining with commas and putting "or" before
      // the last name, each name followed by its operands when it has any.
      for (std::size_t i = 0; i < command.subcommands.size(); ++i) {
        const CommandSpec& other = command.subcommands[i];
        words += (i == 0 ? "" : i + 1 == command.subcommands.size() ? " or " : ", ") +
                 std::string(other.name.substr(command.name.size() + 1)) +
                 (other.operands.empty() ? "" : " " + std::string(other.operands));
      }
      UsageError(command.name, std::string(command.name) + " takes " + words +
                                   (args.empty() ? "" : ", not '" + args[0] + "'"));
      return std::nullopt;
    }
    // An option of another subcommand is named with the one it belongs to.
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
      const std::string name = args[i].substr(0, args[i].find('='));
      // Only words starting with "--" that the chosen subcommand lacks are checked against the
      // other subcommands. The scan stops at "--", because later words are operands.
      if (!name.starts_with("--") || FindOption(*subcommand, build, name) != nullptr) continue;
      for (const CommandSpec& other : command.subcommands) {
        if (FindOption(other, build, name) != nullptr) {
          UsageError(subcommand->name, name + " is for " + std::string(other.name));
          return std::nullopt;
        }
      }
    }
    // The subcommand word args[0] is dropped; the result records the subcommand so that
    // MachineUseOf and the handler know which one was chosen.
    std::optional<ParsedArguments> parsed =
        ParseArguments(*subcommand, build, {args.begin() + 1, args.end()});
    if (parsed) parsed->subcommand = subcommand;
    return parsed;
  }
  ParsedArguments parsed;
  bool operands_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // For a command_follows command, the first word not starting with "--" begins the planned
    // command. That word and every word after it become operands without being parsed here, so the
    // planned command's own options pass through untouched.
    if (command.command_follows && !operands_only &&
        (arg.size() < 2 || arg.compare(0, 2, "--") != 0)) {
      parsed.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    // After "--", any word without two leading dashes (this includes "-" and "-x") is an operand.
    if (operands_only || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operands_only = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionSpec* option = FindOption(command, build, name);
    if (option == nullptr) {
      // A name that exists in the table but was filtered out by build gets a message naming the
      // build that has it, rather than "unknown option".
      const bool elsewhere =
          std::any_of(command.options.begin(), command.options.end(),
                      [&name](const OptionSpec& candidate) { return candidate.name == name; });
      UsageError(command.name,
                 elsewhere ? name + " of " + std::string(command.name) +
                                 (build == kWindowsBuild
                                      ? " is in the Linux build only, where it acts on the emulated machine"
                                      : " is in the Windows build only")
                           : "unknown option '" + name + "' for " + std::string(command.name));
      return std::nullopt;
    }
    std::string value;
    // A flag (an empty value spec) refuses "=value". A valued option takes the text after '=' or
    // else the next word, which it consumes.
    if (option->value.empty()) {
      if (equals != std::string::npos) {
        UsageError(command.name, name + " takes no value");
        return std::nullopt;
      }
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      UsageError(command.name, name + " needs a value");
      return std::nullopt;
    }
    // "--name=" with nothing after it, or an empty next word, is refused just like a missing
    // value.
    if (!option->value.empty() && value.empty()) {
      UsageError(command.name, name + " needs a value");
      return std::nullopt;
    }
    // operator[] creates the entry, so a flag is recorded as an empty string and its presence
    // shows. A second occurrence is refused unless the option is repeatable.
    std::vector<std::string>& values = parsed.options[name];
    if (!values.empty() && !option->repeatable) {
      UsageError(command.name, name + " given twice");
      return std::nullopt;
    }
    values.push_back(value);
  }
  // Operand counts are checked only once every word has been read. On a mismatch, a likely
  // single-dash typo is reported before the count error.
  if (parsed.operands.size() < command.min_operands ||
      parsed.operands.size() > command.max_operands) {
    // An option written with one dash (-path0) is read as an operand: named as the option meant.
    for (const std::string& operand : parsed.operands) {
      // For the operand "-path0=X", this looks up "--path0". If that option exists, the message
      // suggests "--path0=X".
      if (operand.size() > 2 && operand[0] == '-' && operand[1] != '-' &&
          FindOption(command, build, "-" + operand.substr(0, operand.find('='))) != nullptr) {
        UsageError(command.name, "'" + operand + "' is no option: options start with two dashes, "
                                 "as in -" + operand);
        return std::nullopt;
      }
    }
    UsageError(command.name, OperandCountError(command, parsed.operands.size()));
    return std::nullopt;
  }
  return parsed;
}

// Reads from *next onward and leaves *next at the first word that is not a global option, normally
// the command. On Windows, --fresh and --machine are unknown options here.
std::optional<GlobalOptions> ParseGlobalOptions(Build build, const std::vector<std::string>& args,
                                                std::size_t* next) {
  GlobalOptions global;
  for (; *next < args.size(); ++*next) {
    const std::string& arg = args[*next];
    if (arg == "--help" || arg == "-h" || (build == kWindowsBuild && arg == "/?")) {
      global.help = true;
    } else if (arg == "--version") {
      global.version = true;
    } else if (build == kLinuxBuild && arg == "--fresh") {
      global.fresh = true;
    } else if (build == kLinuxBuild && (arg == "--machine" || arg.rfind("--machine=", 0) == 0)) {
      // The first --machine sets the optional, so a second one is refused.
      if (global.machine) {
        UsageError("", "--machine given twice");
        return std::nullopt;
      }
      if (arg == "--machine") {
        if (*next + 1 >= args.size()) {
          UsageError("", "--machine needs a folder");
          return std::nullopt;
        }
        global.machine = args[++*next];
      } else {
        // 10 is the length of "--machine=": "--machine=/tmp/m" gives "/tmp/m".
        global.machine = arg.substr(10);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      UsageError("", "unknown option '" + arg + "'");
      return std::nullopt;
    } else {
      break;
    }
  }
  return global;
}

std::string VersionText() { return std::string("ardentix ") + ARDENTIX_VERSION_STRING + "\n"; }

namespace {

bool IsHelpOption(Build build, std::string_view arg) {
  return arg == "--help" || arg == "-h" || (build == kWindowsBuild && arg == "/?");
}

// COMMAND --help: anywhere before "--"; for a command with subcommands, first or right after
// the subcommand (machine new --help); for plan, first. The help of the command plan runs is
// answered by HelpOfPlanned.
bool AsksForHelp(const CommandSpec& command, Build build, const std::vector<std::string>& args) {
  // How far to look: the first two words for a command with subcommands (so "machine new --help",
  // with rest ["new", "--help"], matches at index 1), only the first word for command_follows, and
  // otherwise everything up to "--".
  std::size_t end = args.size();
  if (!command.subcommands.empty()) end = std::min<std::size_t>(args.size(), 2);
  if (command.command_follows) end = std::min<std::size_t>(args.size(), 1);
  for (std::size_t i = 0; i < end && args[i] != "--"; ++i) {
    if (IsHelpOption(build, args[i])) return true;
  }
  return false;
}

// plan [OPTIONS] COMMAND ... --help: the command plan would run, when it asks for its help.
const CommandSpec* HelpOfPlanned(const CommandSpec& plan, Build build,
                                 const std::vector<std::string>& args) {
  std::size_t i = 0;
  // Skips plan's own options: a known valued option also consumes its next word. "--x=v" and
  // unknown options count as one word, because the lookup uses the whole word.
  while (i < args.size() && args[i].starts_with("--")) {
    const OptionSpec* option = FindOption(plan, build, args[i]);
    i += option != nullptr && !option->value.empty() ? 2 : 1;
  }
  if (i >= args.size()) return nullptr;
  const CommandSpec* planned = FindCommand(args[i]);
  if (planned == nullptr || !InBuild(*planned, build)) return nullptr;
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      args.end());
  // The planned command's own help rule is applied to the words that follow it.
  return AsksForHelp(*planned, build, rest) ? planned : nullptr;
}

// Takes the global --machine and --fresh out of a command's arguments (before "--"), where
// people put options too: ardentix show --machine DIR. A command with a --fresh of its own keeps
// it. False after a usage error.
bool TakeGlobalOptions(const CommandSpec& command, Build build, std::vector<std::string>* args,
                       GlobalOptions* global) {
  // The Windows build has neither option, so the words stay in place for ParseArguments to judge.
  if (build != kLinuxBuild) return true;
  const bool own_fresh =
      std::any_of(command.options.begin(), command.options.end(),
                  [](const OptionSpec& option) { return option.name == "--fresh"; });
  // Erasing shifts later words down, so i advances only past words that are kept. The "--" test is
  // made again on each pass.
  for (std::size_t i = 0; i < args->size() && (*args)[i] != "--";) {
    const std::string arg = (*args)[i];
    // A command with its own --fresh keeps the word for ParseArguments.
    if (arg == "--fresh" && !own_fresh) {
      global->fresh = true;
      args->erase(args->begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (arg != "--machine" && !arg.starts_with("--machine=")) {
      ++i;
      continue;
    }
    if (global->machine) {
      UsageError("", "--machine given twice");
      return false;
    }
    std::size_t taken = 1;
    if (arg == "--machine") {
      if (i + 1 >= args->size()) {
        UsageError("", "--machine needs a folder");
        return false;
      }
      global->machine = (*args)[i + 1];
      taken = 2;
    } else {
      global->machine = arg.substr(10);
    }
    args->erase(args->begin() + static_cast<std::ptrdiff_t>(i),
                args->begin() + static_cast<std::ptrdiff_t>(i + taken));
  }
  return true;
}

// Returns kExitSuccess, so that Prepare can return a printed answer directly as the exit status.
int Print(const std::string& text) {
  std::cout << text;
  return kExitSuccess;
}

}  // namespace

// Returns an exit status when the line is settled here (version, help, usage error, the help
// command). Otherwise it returns nullopt with invocation filled in for a handler.
std::optional<int> Prepare(Build build, const std::vector<std::string>& args,
                           Invocation* invocation) {
  std::size_t next = 0;
  const std::optional<GlobalOptions> global = ParseGlobalOptions(build, args, &next);
  if (!global) return kExitUsage;
  // --version is answered before --help when both are given.
  if (global->version) return Print(VersionText());
  if (global->help) return Print(UsageText(build));
  if (next >= args.size()) return UsageError("", "no command given");
  const std::string& name = args[next];
  const CommandSpec* command = FindCommand(name);
  if (command == nullptr) {
    // A command word later on the line usually means the operands came first.
    for (std::size_t i = next + 1; i < args.size(); ++i) {
      // "ardentix KEY export" is answered with: the command comes first: 'ardentix export KEY
      // ...'.
      if (FindCommand(args[i]) != nullptr) {
        return UsageError("", "unknown command '" + name + "'; the command comes first: 'ardentix " +
                                  args[i] + " " + name + " ...'");
      }
    }
    return UsageError("", "unknown command '" + name + "'");
  }
  if (!InBuild(*command, build)) {
    // The message is chosen by machine use: a command with kNone is described as Linux-only, any
    // other as needing the emulated machine.
    return Complain(name + (command->machine == MachineUse::kNone
                                ? " is in the Linux build only; it is not available on Windows"
                                : " needs the emulated machine of the Linux build; it is not "
                                  "available on Windows"),
                    kExitUsage);
  }
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
  // Help is answered before TakeGlobalOptions, so a faulty --machine on the same line does not
  // prevent it.
  if (AsksForHelp(*command, build, rest)) return Print(CommandHelp(*command, build));
  // "plan --help" shows plan's own help, because the search for a command_follows command stops at
  // its first word. "plan COMMAND --help" shows the help of COMMAND instead.
  if (command->command_follows) {
    if (const CommandSpec* planned = HelpOfPlanned(*command, build, rest)) {
      return Print(CommandHelp(*planned, build));
    }
  }
  // A copy, so that global options found among the command's words add to those written before the
  // command.
  GlobalOptions options = *global;
  if (!TakeGlobalOptions(*command, build, &rest, &options)) return kExitUsage;
  if (command->name == "help") {
    if (rest.empty()) return Print(UsageText(build));
    // Manual topics are matched before command names. Only a single word is compared.
    for (const HelpTopic& manual : kHelpTopics) {
      if (rest.size() == 1 && rest[0] == manual.name) return Print(std::string(manual.text));
    }
    if (rest.size() > 1) {
      return UsageError("help", "help takes one command or topic at a time, such as: ardentix "
                                "help " + rest[0]);
    }
    const CommandSpec* topic = FindCommand(rest[0]);
    if (topic == nullptr || !InBuild(*topic, build)) {
      return UsageError("help", "no command '" + rest[0] +
                                    "' (the manual's topics are script, fonts, files and scenarios)");
    }
    return Print(CommandHelp(*topic, build));
  }
  // By now rest no longer holds --machine or --fresh; the handler parses it against the command's
  // table.
  invocation->global = options;
  invocation->command = command;
  invocation->args = std::move(rest);
  return std::nullopt;
}
}  // namespace ardentix::cli
