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
// 2: the command line cannot be used, or the machine or the library cannot be used.
inline constexpr int kExitUsage = 2;
// plan only: the command would change the machine. It still shares 2 with kExitUsage, so that
// scripts written against plan keep working.
inline constexpr int kExitWouldChange = 2;

// The exit status table of --help.
struct ExitStatusMeaning {
  int status;
  std::string_view meaning;
};
inline constexpr ExitStatusMeaning kExitStatuses[] = {
    {kExitSuccess, "the export succeeded (plan: nothing would change)"},
    {kExitFailed, "the export returned failure, or the check found a problem"},
    {kExitUsage, "usage error, or an unusable machine or library (plan: something would change)"},
};

// Prints "ardentix: MESSAGE" and where to read the usage of `command` (the whole program's when
// empty) on stderr; returns kExitUsage.
int UsageError(std::string_view command, std::string_view message);

// Prints "ardentix: MESSAGE" on stderr; returns `status`.
int Complain(std::string_view message, int status);

}  // namespace ardentix::cli
