// Test helpers over the model machine: desktop.
#include "support/support.h"
