// The exports of the library linked into the Linux command, over the model machine.
#include "cli/exports.h"

#include "module/exports.h"

namespace ardentix::cli {

const Exports* LibraryExports() {
  static constexpr Exports kLinked{
      ::DoReg,       ::UndoReg,     ::RegisterFolvan,          ::UnregisterFolvan,
      ::GetFolder,   ::Internal007, ::Internal010,             ::Internal012,
      ::CheckApplicationsActive,    ::InstallOfficeSupport,    ::Internal015};
  return &kLinked;
}

}  // namespace ardentix::cli
