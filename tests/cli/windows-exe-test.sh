#!/bin/sh
# ardentix.exe under Wine: the command calls the real library against the real system, and says
# so when asked for a tool that needs the emulated machine. A script run with --path0 and --path4
# writes the values that ardentix writes on the model machine (PATHS_DIR/values.reg), and, when
# the Linux command is given, the same values it writes in the same run.
# usage: windows-exe-test.sh WINE_RUN PREFIX WINEARCH ARDENTIX_EXE PATHS_DIR [ARDENTIX]
set -u

if [ $# -ne 5 ] && [ $# -ne 6 ]; then
  echo "usage: $0 WINE_RUN PREFIX WINEARCH ARDENTIX_EXE PATHS_DIR [ARDENTIX]" >&2
  exit 2
fi
wine_run=$1 prefix=$2 arch=$3 exe=$4 paths=$5 native=${6:-}
. "$(dirname "$0")/common.sh"

# ardentix.exe in place of ardentix, with no machine folder.
run() {
  "$wine_run" "$prefix" "$arch" "$exe" "$@" </dev/null >"$work/raw" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/raw" >"$work/out"
  tr -d '\r' <"$work/err" >"$work/raw" && mv "$work/raw" "$work/err"
}

# A file of this host as Wine names it (drive Z: is the host's root).
wine_path() { printf 'Z:%s\n' "$1" | tr / '\\'; }

expect 0 'C:\windows' get-folder 1
expect 1 'GetFolder returned 0' get-folder G
expect 0 'Internal010 returned 0' internal010
expect 0 'C:\' program-folder
expect 1 'Internal012 returned 0' record-path 'C:\no-such-folder-for-ardentix' 'C:\x'
error_case 2 'not available on Windows' plan doreg x.srg
error_case 2 'not available on Windows' lint x.srg
error_case 2 'unknown command' no-such-command
error_case 2 "unknown option '--trace' for doreg" doreg x.srg --trace
error_case 2 '--path0 given twice' doreg x.srg --path0 A --path0 B
error_case 2 'doreg takes one operand' doreg
expect 0 'install-office-support' help
expect 0 'install-office-support' /?
expect 0 'usage: ardentix doreg SCRIPT [--path0 P] [--path4 P]' doreg --help
expect 0 'ardentix 1.' --version

# $0 and $4: the values ardentix.exe writes, read back with Wine's reg, against those of ardentix.
key='HKCU\Software\Meridane\PathTest'
program='C:\Program Files\Meridane\'
data='D:\Data'
# The value lines of a registry export, in name order.
value_lines() { tr -d '\r' | grep '^"' | sort; }
"$wine_run" "$prefix" "$arch" reg delete "$key" /f >/dev/null 2>&1
for order in path0-first path4-first; do
  if [ "$order" = path0-first ]; then
    set -- --path0 "$program" --path4 "$data"
  else
    set -- --path4 "$data" --path0 "$program"
  fi
  expect 0 'DoReg returned 1' doreg "$(wine_path "$paths/paths.srg")" "$@"
  "$wine_run" "$prefix" "$arch" reg export "$key" "$(wine_path "$work/export.reg")" /y \
    >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$work/export.reg" 2>/dev/null | value_lines >"$work/exe.values"
  "$wine_run" "$prefix" "$arch" reg delete "$key" /f >/dev/null 2>&1
  if diff -u "$paths/values.reg" "$work/exe.values"; then
    pass
  else
    fail "ardentix.exe doreg $* wrote other values than ardentix on the model"
  fi
  if [ -n "$native" ]; then
    "$native" --machine "$work/machine-$order" doreg "$paths/paths.srg" "$@" >/dev/null 2>&1
    "$native" --machine "$work/machine-$order" reg export "$key" 2>/dev/null |
      value_lines >"$work/native.values"
    if diff -u "$work/native.values" "$work/exe.values"; then
      pass
    else
      fail "ardentix.exe and ardentix doreg $* wrote different values"
    fi
  fi
done

finish
