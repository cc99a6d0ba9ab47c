// placeholder
#include "setup/setup.h"
namespace setup {
int CheckApplicationsActive() { return 0; }
}  // namespace setup
