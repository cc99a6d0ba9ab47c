#!/bin/sh
# ardentix.exe under Wine: the command calls the real library against the real system, and says
# so when asked for a tool that needs the emulated machine.
# usage: windows-exe-test.sh WINE_RUN PREFIX WINEARCH ARDENTIX_EXE
set -u

if [ $# -ne 4 ]; then
  echo "usage: $0 WINE_RUN PREFIX WINEARCH ARDENTIX_EXE" >&2
  exit 2
fi
wine_run=$1 prefix=$2 arch=$3 exe=$4
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

run() {
  "$wine_run" "$prefix" "$arch" "$exe" "$@" >"$work/raw" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/raw" >"$work/out"
}

# expect STATUS TEXT ARGS...: exits with STATUS and prints (stdout or stderr) a line holding TEXT.
expect() {
  want=$1 text=$2
  shift 2
  run "$@"
  if [ "$status" -eq "$want" ] && grep -qF -- "$text" "$work/out" "$work/err"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: ardentix.exe $* exited $status (expected $want), wanted '$text'"
    sed 's/^/  stdout: /' "$work/out"
    sed 's/^/  stderr: /' "$work/err"
  fi
}

expect 0 'C:\windows' get-folder 1
expect 1 'GetFolder returned 0' get-folder G
expect 0 'Internal010 returned 0' internal010
expect 0 'C:\' program-folder
expect 1 'Internal012 returned 0' record-path 'C:\no-such-folder-for-ardentix' 'C:\x'
expect 2 'not available on Windows' plan doreg x.srg
expect 2 'unknown command' no-such-command
expect 0 'install-office-support' help

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
