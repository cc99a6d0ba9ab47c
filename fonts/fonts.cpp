// placeholder
#include "fonts/fonts.h"
namespace fonts {
int Internal007(const char*, int) { return 0; }
}  // namespace fonts
