// placeholder
#include "office/office.h"
namespace office {
int InstallOfficeSupport(const char*) { return 0; }
}  // namespace office
