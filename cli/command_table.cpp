// The command table of both programs, and the help texts made from it (the command line is read
// against it in command_line.cpp).
#include "cli/command_table.h"

#include "cli/status.h"

namespace ardentix::cli {
namespace {

// Holds every command of the tool as constant CommandSpec records, each pointing at constant
// OptionSpec arrays, an optional synopsis and, for grouped commands, a subcommand table, and turns
// them into text. Synopsis builds usage lines from a command's name, operands and the options of
// one build, recursing into subcommands. UsageText lays those lines and each command's help into a
// two-column listing. CommandHelp prints a single command's usage and help. All tables have static
// storage, so the spans and string views handed out stay valid for the whole run.
constexpr OptionSpec kScriptOptions[] = {
    {"--path0", "P"},
    {"--path4", "P"},
    {"--trace", "", kLinuxBuild},
    {"--json", ""},
    {"--code-page", "1251|1252"},
};
// Used by register and unregister, whose $0 comes from the FOLDER operand, so unlike
// kScriptOptions there is no --path0 or --path4 here.
constexpr OptionSpec kFolvanOptions[] = {
    {"--trace", "", kLinuxBuild},
    {"--json", ""},
    {"--code-page", "1251|1252"},
};
// show reads the registry only; it takes no path or trace options.
constexpr OptionSpec kShowOptions[] = {
    {"--json", ""},
    {"--code-page", "1251|1252"},
};
// get-folder only prints a folder, so --json is its single option.
constexpr OptionSpec kGetFolderOptions[] = {
    {"--json", ""},
};
// Both options carry kLinuxBuild explicitly, so on Linux Synopsis renders this as "[--running
// CLASS]... [--json]", where the trailing "..." comes from the true repeatable flag.
constexpr OptionSpec kOfficeOptions[] = {
    {"--running", "CLASS", kLinuxBuild, true},
    {"--json", "", kLinuxBuild},
};
// The --answer value lists several answers in one argument, and the true flag also lets --answer
// itself be repeated.
constexpr OptionSpec kCheckAppsOptions[] = {
    {"--running", "CLASS", kLinuxBuild, true},
    {"--answer", "retry|cancel|close:CLASS[,...]", kLinuxBuild, true},
    {"--json", "", kLinuxBuild},
};
// One shared array for every command whose only option is --json; several commands and subcommands
// point at it.
constexpr OptionSpec kJsonOption[] = {
    {"--json", "", kLinuxBuild},
};
// --font, --running and --hung are repeatable, so Synopsis shows each as "[... ]...".
constexpr OptionSpec kFontOptions[] = {
    {"--substitutes-only", ""},
    {"--font", "FILE", kLinuxBuild, true},
    {"--running", "CLASS", kLinuxBuild, true},
    {"--hung", "CLASS", kLinuxBuild, true},
    {"--json", "", kLinuxBuild},
    {"--code-page", "1251|1252", kLinuxBuild},
};
// --format json and --json both ask for JSON output, as the lint help text says; --rules takes no
// value.
constexpr OptionSpec kLintOptions[] = {
    {"--format", "text|gcc|json"},
    {"--json", ""},
    {"--path0", "P"},
    {"--path4", "P"},
    {"--code-page", "1251|1252"},
    {"--rules", ""},
};
// Unlike doreg, verify has --strict, which lets lint errors and warnings stop the run.
constexpr OptionSpec kVerifyOptions[] = {
    {"--path0", "P"},
    {"--path4", "P"},
    {"--json", ""},
    {"--strict", ""},
    {"--code-page", "1251|1252"},
};

// Options of the test command; --junit and --filter take a value, --update and --json do not.
constexpr OptionSpec kTestOptions[] = {
    {"--filter", "NAME"},
    {"--json", ""},
    {"--junit", "FILE"},
    {"--update", ""},
};
// --to picks the direction of the conversion, and --format only matters for a .reg output.
constexpr OptionSpec kConvertOptions[] = {
    {"--to", "script|reg"},
    {"--output", "FILE"},
    {"--force", ""},
    {"--path0", "P"},
    {"--path4", "P"},
    {"--code-page", "1251|1252"},
    {"--format", "4|5"},
    {"--fresh", ""},
};

// These entries carry no build argument; plan uses kPlanSynopsis, so they are never filtered by
// build when its usage line is built.
constexpr OptionSpec kPlanOptions[] = {
    {"--json", ""},
    {"--trace", ""},
    {"--strict", ""},
    {"--windows", "x64|x86"},
    {"--code-page", "1251|1252"},
};
// A fixed synopsis is needed because plan has command_follows set: its options must come before
// COMMAND. The generated line would put them after the operands.
constexpr std::string_view kPlanSynopsis[] = {
    "plan [--json] [--trace] [--strict] [--windows x64|x86] [--code-page 1251|1252] COMMAND [ARGS]"};

// --shell-folder and --window are repeatable in both builds (kBothBuilds), because a machine can
// have many shell folders and open windows.
constexpr OptionSpec kMachineNewOptions[] = {
    {"--from", "FILE.reg"},
    {"--code-page", "1251|1252"},
    {"--windows-dir", "D"},
    {"--system-dir", "D"},
    {"--temp-dir", "D"},
    {"--program-files", "D"},
    {"--shell-folder", "CSIDL=D", kBothBuilds, true},
    {"--module-file", "PATH"},
    {"--office", "word7|excel7|both"},
    {"--window", "CLASS", kBothBuilds, true},
    {"--force", ""},
};
// Replaces the eleven-option line Synopsis would build; the machine command's help lists the
// options instead.
constexpr std::string_view kMachineNewSynopsis[] = {"machine new [OPTIONS]"};
// Subcommand names hold the full two-word command. FindCommand only searches kCommands, so it does
// not find these names; they are reached through the parent's subcommands span.
constexpr CommandSpec kMachineSubcommands[] = {
    {.name = "machine new",
     .options = kMachineNewOptions,
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwnChanges,
     .synopsis = kMachineNewSynopsis},
    {.name = "machine show",
     .options = kJsonOption,
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwn},
};

// --format chooses between the REGEDIT4 text form (4) and the 5.00 form (5).
constexpr OptionSpec kRegExportOptions[] = {
    {"--format", "4|5"},
    {"--code-page", "1251|1252"},
};
// --code-page matters only for a 5.00 file's texts, as the reg help says.
constexpr OptionSpec kRegImportOptions[] = {
    {"--code-page", "1251|1252"},
    {"--json", ""},
};
// reg export takes at most one KEY and no minimum; reg import needs exactly one file. Only the
// import changes the machine (kOwnChanges).
constexpr CommandSpec kRegSubcommands[] = {
    {.name = "reg export",
     .operands = "[KEY]",
     .max_operands = 1,
     .options = kRegExportOptions,
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwn},
    {.name = "reg import",
     .operands = "FILE.reg",
     .min_operands = 1,
     .max_operands = 1,
     .options = kRegImportOptions,
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwnChanges},
};

// open and close each take exactly one window CLASS, and they give no machine setting here.
constexpr CommandSpec kWindowsSubcommands[] = {
    {.name = "windows open",
     .operands = "CLASS",
     .min_operands = 1,
     .max_operands = 1,
     .builds = kLinuxBuild},
    {.name = "windows close",
     .operands = "CLASS",
     .min_operands = 1,
     .max_operands = 1,
     .builds = kLinuxBuild},
    // Listing the windows changes nothing, so it works on a read-only machine too.
    {.name = "windows list",
     .options = kJsonOption,
     .builds = kLinuxBuild,
     .machine = MachineUse::kReads},
};

// The order of this table is the order UsageText lists commands in. The help field is the Linux
// text; windows_help, when present, replaces it in the Windows build (see HelpOf). A max_operands
// of static_cast<std::size_t>(-1) is the largest size_t, so it puts no upper limit on the operand
// count.
constexpr CommandSpec kCommands[] = {
    {.name = "get-folder",
     .operands = "CODE",
     .min_operands = 1,
     .max_operands = 1,
     .options = kGetFolderOptions,
     .help = "print the folder of a one-character folder code:\n"
             "1 Windows, 2 or 3 system, 5 desktop, 6 Start menu,\n"
             "7 Programs, 8 Startup, 9 Fonts, A documents,\n"
             "B Program Files, C Send To, D templates, E recent\n"
             "documents, F temporary (without its last backslash);\n"
             "letters in either case. Any other character, 0 and 4\n"
             "included, names no folder (exit 1)",
     .machine = MachineUse::kReads},
    {.name = "doreg",
     .operands = "SCRIPT",
     .min_operands = 1,
     .max_operands = 1,
     .options = kScriptOptions,
     .help = "apply a registry script; $0 and $4 stand for P\n"
             "(for an empty text when not given); prints the result\n"
             "and the registry changes, strings quoted and escaped\n"
             "(\\\" and \\\\), bytes outside ASCII decoded in --code-page\n"
             "(1252 unless told; \\xNN where a byte does not decode);\n"
             "--trace first shows each entry's line and how its\n"
             "texts expand, and where a failed run stopped; --json\n"
             "prints it all as JSON",
     .windows_help = "apply a registry script; $0 and $4 stand for P\n"
                     "(for an empty text when not given); prints the result,\n"
                     "what lint says of it (where a failed run stopped and\n"
                     "why) and the changes under the keys the script names,\n"
                     "bytes outside ASCII decoded in --code-page (this\n"
                     "system's ANSI code page unless told, where it is 1251\n"
                     "or 1252); --json prints it all as JSON"},
    {.name = "undoreg",
     .operands = "SCRIPT",
     .min_operands = 1,
     .max_operands = 1,
     .options = kScriptOptions,
     .help = "carry out the script's UNINSTALL section; its\n"
             "report and options are doreg's"},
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
     .options = kShowOptions,
     .help = "print the registry for reading: REGEDIT4 lines with\n"
             "texts decoded in --code-page (1252 unless told), and\n"
             "under each value REGEDIT4 writes in hex (REG_EXPAND_SZ,\n"
             "REG_MULTI_SZ, REG_QWORD) a comment with what it holds;\n"
             "--json lists keys and values as {type, data}; the file\n"
             "to import elsewhere is what reg export writes",
     .builds = kLinuxBuild,
     .machine = MachineUse::kReads},
    {.name = "install-office-support",
     .operands = "[SRC]",
     .max_operands = 1,
     .options = kOfficeOptions,
     .help = "run InstallOfficeSupport with the source folder SRC\n"
             "(holding FVN_OF7.DOT, FVN_OF7.XLA and FVN_OF7.DLL; the\n"
             "host executable's folder when not given). A folder of\n"
             "this host has those files copied into the machine's\n"
             "temporary folder first, which then stands for SRC.\n"
             "--running opens a window of CLASS (OpusApp for Word,\n"
             "XLMAIN for Excel) for this run only. Warns first of\n"
             "surprising effects; prints the result, the reasons\n"
             "for it, and the registry, file and folder changes",
     .windows_help = "install the Word and Excel integration from SRC (or\n"
                     "from this program's folder)"},
    {.name = "windows",
     .help = "open a top-level window of CLASS on the machine, close\n"
             "the last one opened of CLASS, or list the open windows;\n"
             "open windows are kept with the machine",
     .builds = kLinuxBuild,
     .subcommands = kWindowsSubcommands},
    {.name = "check-apps",
     .options = kCheckAppsOptions,
     .help = "run CheckApplicationsActive: while a listed program's\n"
             "window is open it shows its message box, answered in\n"
             "turn by the --answer list (any case) or, without one,\n"
             "on the terminal (end of input: Cancel); close:CLASS\n"
             "before an answer closes a window of CLASS while that\n"
             "box is up, as in close:OpusApp,retry; --running opens\n"
             "a window of CLASS for this run only; prints the\n"
             "result and its reason, the messages broadcast and the\n"
             "boxes shown (their text in UTF-8). The programs it\n"
             "looks for, by window class: another setup\n"
             "(FolvanSetup, DAzadiWindow), the translation program\n"
             "(TFolvanWindow), Word (OpusApp), Excel (XLMAIN),\n"
             "Exchange (Microsoft Exchange 4.0 Viewer), Outlook\n"
             "(rctrl_renwnd32)",
     .windows_help = "ask, while a listed program runs, to close it; the\n"
                     "programs, by window class: another setup\n"
                     "(FolvanSetup, DAzadiWindow), the translation program\n"
                     "(TFolvanWindow), Word (OpusApp), Excel (XLMAIN),\n"
                     "Exchange (Microsoft Exchange 4.0 Viewer), Outlook\n"
                     "(rctrl_renwnd32)"},
    {.name = "install-fonts",
     .operands = "LIST",
     .min_operands = 1,
     .max_operands = 1,
     .options = kFontOptions,
     .help = "run Internal007 with the font list LIST (a host file\n"
             "is copied into the machine first); --font copies a\n"
             "host font file into the Fonts folder first; --running\n"
             "opens a window of CLASS, and --hung CLASS one that\n"
             "answers no message, for this run only. Warns of UTF-8\n"
             "entries; prints the result and its reason (the entry\n"
             "and line that stopped the list), the WIN.INI entries\n"
             "(in the order made, decoded in --code-page) and files\n"
             "changed, the fonts loaded and the messages broadcast",
     .windows_help = "register the fonts of a font list file"},
    {.name = "program-folder",
     .options = kJsonOption,
     .help = "run Internal015: print the translation program's\n"
             "folder as folvan.ini or folvanhr.ini records it, and\n"
             "which files and keys it read",
     .machine = MachineUse::kReads},
    {.name = "record-path",
     .operands = "FOLDER PATH",
     .min_operands = 2,
     .max_operands = 2,
     .options = kJsonOption,
     .help = "run Internal012: record PATH in FOLDER\\Folvan32.uni;\n"
             "prints the result, its reason and the files changed"},
    {.name = "copy-in",
     .operands = "HOST WINPATH",
     .min_operands = 2,
     .max_operands = 2,
     .options = kJsonOption,
     .help = "copy a file of this host to WINPATH on the machine\n"
             "(into it when WINPATH is a folder or ends in \\), or a\n"
             "host folder's files and folders into the folder\n"
             "WINPATH; folders are made as needed",
     .builds = kLinuxBuild},
    {.name = "internal010",
     .options = kJsonOption,
     .help = "run Internal010, which does nothing and returns 0;\n"
             "that 0 is no failure, so the exit status is 0",
     .machine = MachineUse::kReads},
    {.name = "lint",
     .operands = "FILE...",
     .max_operands = static_cast<std::size_t>(-1),
     .options = kLintOptions,
     .help = "check registry scripts of this host without running\n"
             "them; each finding as FILE:LINE:COLUMN: Lnnn\n"
             "error|warning|note: message, then a summary line;\n"
             "--format gcc writes FILE:LINE:COLUMN: error: message\n"
             "[Lnnn], --format json (or --json) all as JSON. $0 and\n"
             "$4 stand for P in the length checks; a script named\n"
             "FOLVAN.SRG is checked as register runs it; bytes\n"
             "outside ASCII are shown in the code page given (1252\n"
             "unless told). A comment line\n"
             "'; lint: disable Lnnn why' turns a rule off for the\n"
             "script, '; lint: disable-next-line Lnnn why' for the\n"
             "next line. lint --rules lists the rules. Exit 1 on an\n"
             "error, 3 when a file cannot be read, 0 otherwise",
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
     .machine = MachineUse::kNone},
    {.name = "plan",
     .operands = "COMMAND [ARGS]",
     .max_operands = static_cast<std::size_t>(-1),
     .options = kPlanOptions,
     .help = "run a changing command on a copy of the machine and\n"
             "print what it would change, saving nothing, ending with\n"
             "a summary (2 keys to create, 7 values to add, 1 to\n"
             "change, 2 to delete); a script's lint findings come\n"
             "first (--strict: its errors and warnings stop the run,\n"
             "exit 1); --trace shows each script entry\n"
             "and how it expands; --windows x64 lists the writes a\n"
             "32-bit library makes elsewhere on 64-bit Windows;\n"
             "--json prints it all as JSON. Exit 0 nothing would\n"
             "change, 4 something would, 1 the export failed, 2 a\n"
             "command line it cannot use, 3 no usable machine",
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwn,
     .synopsis = kPlanSynopsis,
     .command_follows = true},
    {.name = "verify",
     .operands = "SCRIPT",
     .min_operands = 1,
     .max_operands = 1,
     .options = kVerifyOptions,
     .help = "on a copy of the machine as it is now (the script\n"
             "applied or not): apply, undo, then apply twice; report\n"
             "values the script finds already applied, leftovers\n"
             "(what it writes and the undo keeps), collateral damage\n"
             "(data there before, not the script's own, that the\n"
             "apply or undo destroyed), empty keys left and whether\n"
             "a second apply changes anything, after the script's\n"
             "lint findings (--strict: its errors and warnings stop\n"
             "the run, exit 1); --json prints it as JSON. Exit 1 on\n"
             "leftovers, collateral damage or a failed export",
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
     .subcommands = kMachineSubcommands},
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
     .subcommands = kRegSubcommands},
    {.name = "convert",
     .operands = "FILE",
     .min_operands = 1,
     .max_operands = 1,
     .options = kConvertOptions,
     .help = "turn a .reg file (REGEDIT4 or 5.00) into a registry\n"
             "script with an UNINSTALL section, the machine's folders\n"
             "(and --path0, --path4) written as macros; what a script\n"
             "cannot express is listed with its line (exit 1). --to\n"
             "reg turns a script into FILE.reg and FILE-undo.reg: what\n"
             "DoReg and UndoReg do on a copy of the machine. Writes\n"
             "next to FILE (FILE.srg) or to --output (- for stdout,\n"
             "a script only: --to reg writes two files), never over\n"
             "a file without --force; --fresh uses a fresh\n"
             "machine instead of the one in DIR",
     .builds = kLinuxBuild,
     .machine = MachineUse::kOwn},
    {.name = "test",
     .operands = "[FILE|DIR]...",
     .max_operands = static_cast<std::size_t>(-1),
     .options = kTestOptions,
     .help = "play setup scenarios (TOML files; a folder: the .toml\n"
             "files below it; none: those below this folder), each\n"
             "on a fresh temporary machine, and check what each step\n"
             "left;\n"
             "one line per scenario, for a failure the step, what was\n"
             "expected and a diff. --filter runs the scenarios whose\n"
             "name holds NAME, --junit writes a JUnit XML report,\n"
             "--update rewrites the golden .reg files that differ and\n"
             "names them. ardentix help scenarios describes the files.\n"
             "Exit 0 all passed, 1 one failed (or none ran), 3 one\n"
             "could not be read or run",
     .windows_help = "play setup scenarios (TOML files; a folder: the .toml\n"
                     "files below it; none: those below this folder) on this\n"
                     "system, one after another, and check what each step\n"
                     "left. Meant for a Wine prefix or a throwaway Windows:\n"
                     "the keys, files and folders a scenario names are\n"
                     "compared, and put back as they were when it ends; the\n"
                     "fonts loaded and golden files (made on the model\n"
                     "machine) are not checked. Options, output and exit\n"
                     "status as the Linux command's. ardentix help scenarios\n"
                     "describes the files",
     .machine = MachineUse::kNone},
    {.name = "help",
     .operands = "[COMMAND|TOPIC]",
     .max_operands = 1,
     .help = "print this text, the help of COMMAND, or a topic of the\n"
             "manual: script (the registry script language), fonts\n"
             "(font lists), files (folvan.ini and Folvan32.uni),\n"
             "scenarios (the files ardentix test plays)",
     .machine = MachineUse::kNone},
};

// Help text starts at this column. Synopsis lines are indented two spaces, so a synopsis of up to
// 37 characters still leaves at least one space before its help.
constexpr std::size_t kHelpColumn = 40;

// Picks the text shown for a command in the given build.
std::string_view HelpOf(const CommandSpec& command, Build build) {
  // The Windows text is chosen only when the build is kWindowsBuild and the command has one; for
  // example, show has no windows_help, so both builds print its help.
  return build == kWindowsBuild && !command.windows_help.empty() ? command.windows_help
                                                                 : command.help;
}

// Splits help text into lines without copying. The views point into the static help literals, so
// they outlive the call.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Stopping when text is empty means a trailing newline adds no empty last line: "a\nb" gives
  // {"a","b"} and "a\n" gives {"a"}. Empty text gives no lines.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    // With no newline left, substr(0, npos) took the rest of the text, and that was the last line.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// The span covers only top-level commands, not the subcommand tables.
std::span<const CommandSpec> Commands() { return kCommands; }

// A linear search over the top-level table; the first command with this exact, case-sensitive name
// wins, and nullptr means no such command.
const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// builds is a bit mask, so a command in several builds passes for each of them.
bool InBuild(const CommandSpec& command, Build build) { return (command.builds & build) != 0; }

// Returns one or more usage lines; several lines arise only for a command with subcommands.
std::vector<std::string> Synopsis(const CommandSpec& command, Build build) {
  // A fixed synopsis is copied as given, with no build filtering of options.
  if (!command.synopsis.empty()) return {command.synopsis.begin(), command.synopsis.end()};
  // A grouped command gets one line per subcommand, each built by this same function. For reg
  // these are the export and import lines, with the subcommand names already holding "reg".
  if (!command.subcommands.empty()) {
    std::vector<std::string> lines;
    for (const CommandSpec& subcommand : command.subcommands) {
      for (std::string& line : Synopsis(subcommand, build)) lines.push_back(std::move(line));
    }
    return lines;
  }
  // Builds "name operands [opt VALUE]..." in table order, as in "install-office-support [SRC]
  // [--running CLASS]... [--json]" on Linux.
  std::string line(command.name);
  if (!command.operands.empty()) line += " " + std::string(command.operands);
  for (const OptionSpec& option : command.options) {
    // An option not offered in this build is left out of the line; the command itself may still be
    // listed.
    if ((option.builds & build) == 0) continue;
    line += " [" + std::string(option.name);
    // Flags with no value, such as --json, show just their name in brackets.
    if (!option.value.empty()) line += " " + std::string(option.value);
    // A repeatable option gets "..." after its bracket, as in "[--running CLASS]...".
    line += option.repeatable ? "]..." : "]";
  }
  return {line};
}

// Builds the full --help text: a build-specific preamble, every command with its help in two
// columns, a build-specific footnote, then the exit statuses.
std::string UsageText(Build build) {
  // Only the Linux build gets the emulated-machine preamble and footnote; any other build value
  // takes the Windows texts.
  const bool linux_build = build == kLinuxBuild;
  std::string text =
      linux_build
          ? "usage: ardentix [--machine DIR | --fresh] COMMAND [ARGS]\n"
            "       ardentix --help | --version\n\n"
            "Calls the library's exports on an emulated Windows machine kept in DIR\n"
            "(default ./ardentix-machine). A command that changes the machine makes a fresh one\n"
            "there when DIR is missing or empty, and holds it alone while it runs; a command that\n"
            "only reads needs one made before (ardentix machine new), or --fresh: a fresh\n"
            "temporary machine, removed afterwards.\n\n"
          : "usage: ardentix COMMAND [ARGS]\n"
            "       ardentix --help | --version\n\n"
            "Calls the exports of Ardentix.dll (in this program's folder) on this Windows "
            "system.\n\n";
  // Each command is listed in the order of kCommands.
  text += "commands:\n";
  // Collects the names of commands this build lacks, comma-separated, so the Windows build can
  // name them at the end.
  std::string elsewhere;
  for (const CommandSpec& command : kCommands) {
    if (!InBuild(command, build)) {
      // The separator is added only after the first name, giving "a, b, c" with no leading comma.
      elsewhere += (elsewhere.empty() ? "" : ", ") + std::string(command.name);
      continue;
    }
    // Both lists are built for this build, so the option filter and the windows_help choice match
    // what CommandHelp shows.
    const std::vector<std::string> synopsis = Synopsis(command, build);
    const std::vector<std::string_view> help = Lines(HelpOf(command, build));
    // Index of the first help line still to print, which becomes 1 once the first line sits beside
    // the synopsis.
    std::size_t first_help = 0;
    for (std::size_t i = 0; i < synopsis.size(); ++i) {
      text += "  " + synopsis[i];
      // Help may share the line only when there is a single synopsis line of at most 37
      // characters. A command with subcommands always gets its help below all of its synopsis
      // lines.
      const bool beside = synopsis.size() == 1 && synopsis[i].size() + 3 <= kHelpColumn;
      if (beside && !help.empty()) {
        // Pads so the help starts at column 40. For "internal010 [--json]" (20 characters) that is
        // 40 - 2 - 20 = 18 spaces after the two-space indent.
        text += std::string(kHelpColumn - 2 - synopsis[i].size(), ' ') + std::string(help[0]);
        first_help = 1;
      }
      text += "\n";
    }
    // The rest of the help, or all of it when nothing fit beside the synopsis, is indented a full
    // 40 columns.
    for (std::size_t i = first_help; i < help.size(); ++i) {
      text += std::string(kHelpColumn, ' ') + std::string(help[i]) + "\n";
    }
  }
  // The Linux footnote explains host versus machine paths; it is printed whether or not any
  // command was left out.
  if (linux_build) {
    text +=
        "\nSCRIPT, FOLDER and WINPATH are paths on the machine, such as C:\\Folder. A SCRIPT "
        "that does not\nstart with a drive letter and a colon is a file of this host: it is "
        "copied into the machine's\ntemporary folder and run from there. doreg, undoreg, "
        "register and unregister print the export's\nresult and the registry changes it made, "
        "then save the machine.\n";
  } else if (!elsewhere.empty()) {
    // Only reached outside the Linux build, and only when some command was skipped above.
    text += "\n" + elsewhere +
            " need the emulated machine of the Linux build;\nthey are not available here.\n";
  }
  text += "\nexit status:\n";
  // Each exit status and its meaning come from kExitStatuses in status.h, one per line.
  for (const ExitStatusMeaning& status : kExitStatuses) {
    text += "  " + std::to_string(status.status) + "  " + std::string(status.meaning) + "\n";
  }
  return text;
}

// Prints one command's help for "help COMMAND"; the caller must pass a top-level command, whose
// subcommands come out as separate usage lines.
std::string CommandHelp(const CommandSpec& command, Build build) {
  std::string text;
  for (const std::string& line : Synopsis(command, build)) {
    // The Linux prefix names --machine DIR only, while the general usage line also offers --fresh.
    text += std::string(build == kLinuxBuild ? "usage: ardentix [--machine DIR] "
                                             : "usage: ardentix ") +
            line + "\n";
  }
  // A blank line separates the usage lines from the help text.
  text += "\n";
  // Help lines are indented two spaces here, not set at kHelpColumn as in UsageText.
  for (std::string_view line : Lines(HelpOf(command, build))) {
    text += "  " + std::string(line) + "\n";
  }
  return text;
}

}  // namespace ardentix::cli
