// Lint comments (L026): "; lint: disable L019, L006 -- why" for the whole script, or
// "; lint: disable-next-line L021 -- why" for the next line that is neither blank nor a comment.
// The reader takes any line that begins with ';' for a comment, so the engine never sees them.
#pragma once

#include "cli/lint/linter.h"

namespace ardentix::lint {

// Reads the script's lint comments into lint.disables, complaining of those it cannot follow.
void ReadDisables(Lint& lint);

// Drops the findings the comments disable, complains of disables that disable nothing, and adds
// the complaints to the findings.
void ApplyDisables(Lint& lint);

}  // namespace ardentix::lint
