// The command table of both programs, and the help texts and command-line reading made from it.
#include "cli/command_table.h"

#include <iostream>

#include "ardentix_version.h"
#include "cli/help_topics.h"
#include "cli/status.h"

namespace ardentix::cli {
namespace {

constexpr OptionSpec kScriptOptions[] = {
    {"--path0", "P"},
    {"--path4", "P"},
    {"--trace", "", kLinuxBuild},
};
constexpr OptionSpec kFolvanOptions[] = {
    {"--trace", "", kLinuxBuild},
};
constexpr OptionSpec kOfficeOptions[] = {
    {"--running", "CLASS", kLinuxBuild, true},
};
constexpr OptionSpec kCheckAppsOptions[] = {
    {"--running", "CLASS", kLinuxBuild, true},
    {"--answer", "retry|cancel[,...]", kLinuxBuild, true},
};
constexpr OptionSpec kFontOptions[] = {
    {"--substitutes-only", ""},
    {"--font", "FILE", kLinuxBuild, true},
    {"--running", "CLASS", kLinuxBuild, true},
    {"--hung", "CLASS", kLinuxBuild, true},
};
constexpr OptionSpec kLintOptions[] = {
    {"--json", ""},
    {"--path0", "P"},
    {"--path4", "P"},
    {"--code-page", "1251|1252"},
    {"--rules", ""},
};
constexpr OptionSpec kVerifyOptions[] = {
    {"--path0", "P"},
    {"--path4", "P"},
};

constexpr std::string_view kWindowsSynopsis[] = {"windows open CLASS | close CLASS | list"};
constexpr std::string_view kPlanSynopsis[] = {"plan [--json] [--windows x64] COMMAND [ARGS]"};
constexpr std::string_view kMachineSynopsis[] = {"machine new [OPTIONS]", "machine show"};
constexpr std::string_view kRegSynopsis[] = {
    "reg export [KEY] [--format 4|5] [--code-page 1251|1252]",
    "reg import FILE.reg [--code-page 1251|1252]"};

constexpr CommandSpec kCommands[] = {
    {.name = "get-folder",
     .operands = "CODE",
     .min_operands = 1,
     .max_operands = 1,
     .help = "print the folder of a one-character folder code",
     .machine = MachineUse::kReads},
    {.name = "doreg",
     .operands = "SCRIPT",
     .min_operands = 1,
     .max_operands = 1,
     .options = kScriptOptions,
     .help = "apply a registry script; $0 and $4 stand for P\n"
             "(for an empty text when not given); --trace first\n"
             "shows each entry's line and how its texts expand",
     .windows_help = "apply a registry script; $0 and $4 stand for P\n"
                     "(for an empty text when not given)"},
    {.name = "undoreg",
     .operands = "SCRIPT",
     .min_operands = 1,
     .max_operands = 1,
     .options = kScriptOptions,
     .help = "carry out the script's UNINSTALL section"},
    {.name = "register",
     .operands = "FOLDER",
     .min_operands = 1,
     .max_operands = 1,
     .options = kFolvanOptions,
     .help = "apply FOLDER\\FOLVAN.SRG with $0 standing for FOLDER\\"},
    {.name = "unregister",
     .operands = "FOLDER",
     .min_operands = 1,
     .max_operands = 1,
     .options = kFolvanOptions,
     .help = "carry out the UNINSTALL section of FOLDER\\FOLVAN.SRG"},
    {.name = "mkdir",
     .operands = "WINPATH",
     .min_operands = 1,
     .max_operands = 1,
     .help = "create a folder, and its parents, on the machine",
     .builds = kLinuxBuild},
    {.name = "show",
     .help = "print the registry as REGEDIT4 text",
     .builds = kLinuxBuild,
     .machine = MachineUse::kReads},
    {.name = "install-office-support",
     .operands = "[SRC]",
     .max_operands = 1,
     .options = kOfficeOptions,
     .help = "run InstallOfficeSupport with the source folder SRC\n"
             "(holding FVN_OF7.DOT, FVN_OF7.XLA and FVN_OF7.DLL; the\n"
             "host executable's folder when not given); --running\n"
             "opens a window of CLASS (OpusApp for Word, XLMAIN for\n"
             "Excel) for this run only; prints the result and the\n"
             "registry, file and folder changes",
     .windows_help = "install the Word and Excel integration from SRC (or\n"
                     "from this program's folder)"},
    {.name = "windows",
     .help = "open a top-level window of CLASS on the machine, close\n"
             "the last one opened of CLASS, or list the open windows;\n"
             "open windows are kept with the machine",
     .builds = kLinuxBuild,
     .synopsis = kWindowsSynopsis,
     .raw_arguments = true},
    {.name = "check-apps",
     .options = kCheckAppsOptions,
     .help = "run CheckApplicationsActive: while a listed program's\n"
             "window is open it shows its message box, answered in\n"
             "turn by the --answer list or, without one, on the\n"
             "terminal; --running opens a window of CLASS for this\n"
             "run only; prints the result, the messages broadcast\n"
             "and the boxes shown (their text in UTF-8)",
     .windows_help = "ask, while a listed program runs, to close it"},
    {.name = "install-fonts",
     .operands = "LIST",
     .min_operands = 1,
     .max_operands = 1,
     .options = kFontOptions,
     .help = "run Internal007 with the font list LIST (a host file\n"
             "is copied into the machine first); --font copies a\n"
             "host font file into the Fonts folder first; --running\n"
             "opens a window of CLASS, and --hung CLASS one that\n"
             "answers no message, for this run only; prints the\n"
             "result, the WIN.INI entries and files changed, the\n"
             "fonts loaded and the messages broadcast",
     .windows_help = "register the fonts of a font list file"},
    {.name = "program-folder",
     .help = "run Internal015: print the translation program's\n"
             "folder as folvan.ini or folvanhr.ini records it",
     .machine = MachineUse::kReads},
    {.name = "record-path",
     .operands = "FOLDER PATH",
     .min_operands = 2,
     .max_operands = 2,
     .help = "run Internal012: record PATH in FOLDER\\Folvan32.uni;\n"
             "prints the result and the files changed"},
    {.name = "internal010",
     .help = "run Internal010, which does nothing and returns 0",
     .machine = MachineUse::kReads},
    {.name = "lint",
     .operands = "FILE",
     .max_operands = 1,
     .options = kLintOptions,
     .help = "check a registry script of this host without running\n"
             "it; each finding as FILE:LINE: Lnnn error|warning:\n"
             "message, or all as JSON with --json. $0 and $4 stand\n"
             "for P in the length checks; a script named FOLVAN.SRG\n"
             "is checked as register runs it; bytes outside ASCII\n"
             "are shown in the code page given (1252 unless told).\n"
             "lint --rules lists the rules. Exit 1 on an error, 0\n"
             "otherwise",
     .builds = kLinuxBuild,
     .machine = MachineUse::kNone},
    {.name = "log",
     .operands = "FILE [SCRIPT]",
     .min_operands = 1,
     .max_operands = 2,
     .help = "read an install log that Ardentix.dll wrote where the\n"
             "environment variable ARDENTIX_LOG named a file: the\n"
             "failed calls first, each with the entry that failed and\n"
             "the reason, then every call with its lines; with the\n"
             "SCRIPT, each entry's line in it. Exit 1 when a call\n"
             "failed, 0 otherwise",
     .builds = kLinuxBuild,
     .machine = MachineUse::kNone},
    {.name = "plan",
     .help = "run a changing command on a copy of the machine and\n"
             "print what it would change, saving nothing; exit 0\n"
             "nothing would change, 4 something would, 1 the export\n"
             "failed",
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwn,
     .synopsis = kPlanSynopsis,
     .raw_arguments = true},
    {.name = "verify",
     .operands = "SCRIPT",
     .min_operands = 1,
     .max_operands = 1,
     .options = kVerifyOptions,
     .help = "on a copy of the machine: apply, undo, then apply\n"
             "twice; report leftovers, collateral damage, empty keys\n"
             "left and whether a second apply changes anything;\n"
             "exit 1 on leftovers or collateral damage",
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwn},
    {.name = "machine",
     .help = "new makes a fresh machine in DIR: --from FILE.reg\n"
             "(REGEDIT4 or 5.00; --code-page 1251|1252 for 5.00),\n"
             "--windows-dir D, --system-dir D, --temp-dir D,\n"
             "--program-files D, --shell-folder CSIDL=D,\n"
             "--module-file PATH, --office word7|excel7|both,\n"
             "--window CLASS (repeatable), --force (replace one);\n"
             "show prints the machine's folders and open windows",
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwn,
     .synopsis = kMachineSynopsis,
     .raw_arguments = true},
    {.name = "reg",
     .help = "export prints the registry, or one key and its\n"
             "subkeys, as REGEDIT4 text (--format 5: the 5.00 form,\n"
             "UTF-16 LE with a byte-order mark); import merges a\n"
             "REGEDIT4 or 5.00 file (UTF-16 or UTF-8, with [-key]\n"
             "and \"name\"=- deletions) into the registry. A 5.00\n"
             "file's texts are read in --code-page (1252 unless\n"
             "told); a character it lacks is stored as '?' and named",
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwn,
     .synopsis = kRegSynopsis,
     .raw_arguments = true},
    {.name = "help",
     .operands = "[COMMAND|TOPIC]",
     .max_operands = 1,
     .help = "print this text, the help of COMMAND, or a topic of the\n"
             "manual: script (the registry script language), fonts\n"
             "(font lists), files (folvan.ini and Folvan32.uni)",
     .machine = MachineUse::kNone},
};

constexpr std::size_t kHelpColumn = 40;

const OptionSpec* FindOption(const CommandSpec& command, Build build, std::string_view name) {
  for (const OptionSpec& option : command.options) {
    if (option.name == name && (option.builds & build) != 0) return &option;
  }
  return nullptr;
}

std::string_view HelpOf(const CommandSpec& command, Build build) {
  return build == kWindowsBuild && !command.windows_help.empty() ? command.windows_help
                                                                 : command.help;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string OperandCountError(const CommandSpec& command) {
  const std::string name(command.name);
  if (command.max_operands == 0) return name + " takes no operand";
  if (command.min_operands == command.max_operands) {
    return name + (command.max_operands == 1 ? " takes one operand: " : " takes the operands ") +
           std::string(command.operands);
  }
  return name + " takes at most " + (command.max_operands == 1 ? "one operand" : "two operands") +
         ": " + std::string(command.operands);
}

}  // namespace

std::span<const CommandSpec> Commands() { return kCommands; }

const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

bool InBuild(const CommandSpec& command, Build build) { return (command.builds & build) != 0; }

std::vector<std::string> Synopsis(const CommandSpec& command, Build build) {
  if (!command.synopsis.empty()) return {command.synopsis.begin(), command.synopsis.end()};
  std::string line(command.name);
  if (!command.operands.empty()) line += " " + std::string(command.operands);
  for (const OptionSpec& option : command.options) {
    if ((option.builds & build) == 0) continue;
    line += " [" + std::string(option.name);
    if (!option.value.empty()) line += " " + std::string(option.value);
    line += option.repeatable ? "]..." : "]";
  }
  return {line};
}

std::string UsageText(Build build) {
  const bool linux_build = build == kLinuxBuild;
  std::string text =
      linux_build
          ? "usage: ardentix [--machine DIR] COMMAND [ARGS]\n"
            "       ardentix --help | --version\n\n"
            "Calls the library's exports on an emulated Windows machine kept in DIR\n"
            "(default ./ardentix-machine; a fresh machine is made there when DIR is missing or "
            "empty).\n\n"
          : "usage: ardentix COMMAND [ARGS]\n"
            "       ardentix --help | --version\n\n"
            "Calls the exports of Ardentix.dll (in this program's folder) on this Windows "
            "system.\n\n";
  text += "commands:\n";
  std::string elsewhere;
  for (const CommandSpec& command : kCommands) {
    if (!InBuild(command, build)) {
      elsewhere += (elsewhere.empty() ? "" : ", ") + std::string(command.name);
      continue;
    }
    const std::vector<std::string> synopsis = Synopsis(command, build);
    const std::vector<std::string_view> help = Lines(HelpOf(command, build));
    std::size_t first_help = 0;
    for (std::size_t i = 0; i < synopsis.size(); ++i) {
      text += "  " + synopsis[i];
      const bool beside = synopsis.size() == 1 && synopsis[i].size() + 3 <= kHelpColumn;
      if (beside && !help.empty()) {
        text += std::string(kHelpColumn - 2 - synopsis[i].size(), ' ') + std::string(help[0]);
        first_help = 1;
      }
      text += "\n";
    }
    for (std::size_t i = first_help; i < help.size(); ++i) {
      text += std::string(kHelpColumn, ' ') + std::string(help[i]) + "\n";
    }
  }
  if (linux_build) {
    text +=
        "\nSCRIPT, FOLDER and WINPATH are paths on the machine, such as C:\\Folder. A SCRIPT "
        "that does not\nstart with a drive letter and a colon is a file of this host: it is "
        "copied into the machine's\ntemporary folder and run from there. doreg, undoreg, "
        "register and unregister print the export's\nresult and the registry changes it made, "
        "then save the machine.\n";
  } else if (!elsewhere.empty()) {
    text += "\n" + elsewhere +
            " need the emulated machine of the Linux build;\nthey are not available here.\n";
  }
  text += "\nexit status:\n";
  for (const ExitStatusMeaning& status : kExitStatuses) {
    text += "  " + std::to_string(status.status) + "  " + std::string(status.meaning) + "\n";
  }
  return text;
}

std::string CommandHelp(const CommandSpec& command, Build build) {
  std::string text;
  for (const std::string& line : Synopsis(command, build)) {
    text += std::string(build == kLinuxBuild ? "usage: ardentix [--machine DIR] "
                                             : "usage: ardentix ") +
            line + "\n";
  }
  text += "\n";
  for (std::string_view line : Lines(HelpOf(command, build))) {
    text += "  " + std::string(line) + "\n";
  }
  return text;
}

std::optional<std::string> ParsedArguments::Value(std::string_view option) const {
  const auto found = options.find(option);
  if (found == options.end() || found->second.empty()) return std::nullopt;
  return found->second.back();
}

std::vector<std::string> ParsedArguments::Values(std::string_view option) const {
  const auto found = options.find(option);
  return found == options.end() ? std::vector<std::string>() : found->second;
}

std::optional<ParsedArguments> ParseArguments(const CommandSpec& command, Build build,
                                              const std::vector<std::string>& args) {
  ParsedArguments parsed;
  bool operands_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
      UsageError(command.name, "unknown option '" + name + "' for " + std::string(command.name));
      return std::nullopt;
    }
    std::string value;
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
    if (!option->value.empty() && value.empty()) {
      UsageError(command.name, name + " needs a value");
      return std::nullopt;
    }
    std::vector<std::string>& values = parsed.options[name];
    if (!values.empty() && !option->repeatable) {
      UsageError(command.name, name + " given twice");
      return std::nullopt;
    }
    values.push_back(value);
  }
  if (parsed.operands.size() < command.min_operands ||
      parsed.operands.size() > command.max_operands) {
    UsageError(command.name, OperandCountError(command));
    return std::nullopt;
  }
  return parsed;
}

std::optional<GlobalOptions> ParseGlobalOptions(Build build, const std::vector<std::string>& args,
                                                std::size_t* next) {
  GlobalOptions global;
  for (; *next < args.size(); ++*next) {
    const std::string& arg = args[*next];
    if (arg == "--help" || arg == "-h" || (build == kWindowsBuild && arg == "/?")) {
      global.help = true;
    } else if (arg == "--version") {
      global.version = true;
    } else if (build == kLinuxBuild && (arg == "--machine" || arg.rfind("--machine=", 0) == 0)) {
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

// COMMAND --help: anywhere before "--", or first for a command that passes its arguments on
// (plan doreg X --help is doreg's business).
bool AsksForHelp(const CommandSpec& command, Build build, const std::vector<std::string>& args) {
  const std::size_t end = command.raw_arguments && !args.empty() ? 1 : args.size();
  for (std::size_t i = 0; i < end && args[i] != "--"; ++i) {
    if (IsHelpOption(build, args[i])) return true;
  }
  return false;
}

int Print(const std::string& text) {
  std::cout << text;
  return kExitSuccess;
}

}  // namespace

std::optional<int> Prepare(Build build, const std::vector<std::string>& args,
                           Invocation* invocation) {
  std::size_t next = 0;
  const std::optional<GlobalOptions> global = ParseGlobalOptions(build, args, &next);
  if (!global) return kExitUsage;
  if (global->version) return Print(VersionText());
  if (global->help) return Print(UsageText(build));
  if (next >= args.size()) return UsageError("", "no command given");
  const std::string& name = args[next];
  const CommandSpec* command = FindCommand(name);
  if (command == nullptr) return UsageError("", "unknown command '" + name + "'");
  if (!InBuild(*command, build)) {
    return Complain(name + (command->machine == MachineUse::kNone
                                ? " is in the Linux build only; it is not available on Windows"
                                : " needs the emulated machine of the Linux build; it is not "
                                  "available on Windows"),
                    kExitUsage);
  }
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
  if (AsksForHelp(*command, build, rest)) return Print(CommandHelp(*command, build));
  if (command->name == "help") {
    if (rest.empty()) return Print(UsageText(build));
    for (const HelpTopic& manual : kHelpTopics) {
      if (rest.size() == 1 && rest[0] == manual.name) return Print(std::string(manual.text));
    }
    const CommandSpec* topic = FindCommand(rest[0]);
    if (rest.size() > 1 || topic == nullptr || !InBuild(*topic, build)) {
      return UsageError(
          "help", "no command '" + rest[0] + "'" +
                      (rest.size() > 1 ? " (one at a time)"
                                       : " (the manual's topics are script, fonts and files)"));
    }
    return Print(CommandHelp(*topic, build));
  }
  invocation->global = *global;
  invocation->command = command;
  invocation->args = std::move(rest);
  return std::nullopt;
}

}  // namespace ardentix::cli
