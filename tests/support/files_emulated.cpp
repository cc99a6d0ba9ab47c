// Test helpers over the model machine: files.
#include "support/support.h"
