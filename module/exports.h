// The library's exports: the public header is their one declaration, so that what callers
// compile against is what the library is built from. The export table itself is
// module/Ardentix.def.
#pragma once

#include "include/ardentix.h"
