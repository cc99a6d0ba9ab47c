// The exit statuses of ardentix and ardentix.exe, one meaning each, and the one way a command
// reports a command line it cannot use. Compiled into both programs.
#pragma once

#include <string_view>

namespace ardentix::cli {

// 0: the export succeeded, the check found nothing, or plan: nothing would change.
inline constexpr int kExitSuccess = 0;
// 1: the export returned failure, or the check found a problem (lint errors, verify findings,
// no such key or window).
inline constexpr int kExitFailed = 1;
// 2: the command line cannot be used (an unknown command or option, a missing or extra operand).
inline constexpr int kExitUsage = 2;
// 3: the machine, a host file or the library cannot be used: no machine in the folder given, a
// folder that cannot be read or written, a host file that cannot be read, a broken machine.
inline constexpr int kExitMachine = 3;
// 4: plan only: the command would change the machine.
inline constexpr int kExitWouldChange = 4;

// The exit status table of --help and the README.
struct ExitStatusMeaning {
  int status;
  std::string_view meaning;
};
inline constexpr ExitStatusMeaning kExitStatuses[] = {
    {kExitSuccess, "the export succeeded, or the check found nothing (plan: nothing would change)"},
    {kExitFailed, "the export returned failure, or the check found a problem"},
    {kExitUsage, "the command line cannot be used"},
    {kExitMachine, "the machine, a host file or the library cannot be used"},
    {kExitWouldChange, "plan: the command would change the machine"},
};

// Prints "ardentix: MESSAGE" and where to read the usage of `command` (the whole program's when
// empty) on stderr; returns kExitUsage.
int UsageError(std::string_view command, std::string_view message);

// Prints "ardentix: MESSAGE" on stderr; returns `status`.
int Complain(std::string_view message, int status);

// The code page `option`'s value names, 1251 or 1252; 0 after a usage error of `command` that
// names the value.
int CodePageValue(std::string_view command, std::string_view option, std::string_view value);

}  // namespace ardentix::cli
