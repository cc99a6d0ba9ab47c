// placeholder
#include "setup/setup.h"
namespace setup {
int Internal015(char*) { return 0; }
int Internal012(const char*, const char*) { return 0; }
int Internal010() { return 0; }
}  // namespace setup
