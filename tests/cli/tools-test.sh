#!/bin/sh
# The release engineer's tools: plan, verify, machine and reg, run as processes.
# usage: tools-test.sh ARDENTIX EXAMPLES_DIR FIXTURE_DIR
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 ARDENTIX EXAMPLES_DIR FIXTURE_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
examples=$(absolute "$2")
fixtures=$(absolute "$3")

# expect STATUS TEXT ARGS...: exits with STATUS and prints (on stdout or stderr) a line holding
# TEXT ("" for any).
expect() {
  want=$1 text=$2
  shift 2
  run "$@"
  if [ "$status" -ne "$want" ]; then
    fail "ardentix $* exited $status, expected $want"
  elif [ -n "$text" ] && ! grep -qF -- "$text" "$work/out" "$work/err"; then
    fail "ardentix $* did not print '$text'"
  else
    pass
  fi
}

program='C:\Program Files\Example\'
expect 0 'made a fresh machine' machine new --office both --window XLMAIN
expect 2 'a machine exists' machine new
expect 0 'window              XLMAIN' machine show
expect 0 'Startup-Path' reg export 'HKCU\Software\Microsoft\Word'

# plan: the changes are shown, the machine stays as it was.
run show
cp "$work/out" "$work/before.reg"
expect 0 '' mkdir 'C:\Program Files\Example'
expect 2 'created HKEY_LOCAL_MACHINE\Software\Meridane\Example' \
  plan doreg "$examples/example.srg" --path0 "$program"
# The plan of a script names the line of each entry and how its texts expanded.
expect 2 'HKEY_LOCAL_MACHINE\Software\Meridane\Example "Level" = REG_DWORD 0x0000000a (10)  (dword: read as hexadecimal)' \
  plan doreg "$examples/example.srg" --path0 "$program"
expect 2 'line 12: Dictionary=$0dict\\main.dct' plan doreg "$examples/example.srg" --path0 "$program"
expect 0 'line 30: HKEY_CURRENT_USER\Software\Meridane\Shared=ExamplePath' \
  plan undoreg "$examples/example.srg" --path0 "$program"
expect 2 'HKEY_LOCAL_MACHINE\Software\Meridane\Example -> HKEY_LOCAL_MACHINE\Software\WOW6432Node\Meridane\Example' \
  plan --windows x64 doreg "$examples/example.srg" --path0 "$program"
expect 2 '"key": "HKEY_LOCAL_MACHINE\\Software\\Meridane\\Example", "change": "created"' \
  plan --json doreg "$examples/example.srg" --path0 "$program"
run show
if diff -q "$work/before.reg" "$work/out" >/dev/null; then pass; else fail "plan changed the machine"; fi
expect 0 'the command would change nothing' plan undoreg "$examples/example.srg" --path0 "$program"
printf '[HKEY_CURRENT_USER\\Software\\Failing]\nName=$G\n' >"$work/failing.srg"
expect 1 '' plan doreg "$work/failing.srg"

# verify: the example undoes cleanly; a leaky script leaves a value; a greedy one deletes a
# value that was there before.
expect 0 'no further changes (idempotent)' verify "$examples/example.srg" --path0 "$program"
expect 1 'leftover: value "Kept" of HKEY_CURRENT_USER\Software\Meridane\Leaky' \
  verify "$fixtures/leaky.srg"
expect 0 '+ "Setting"' reg import "$fixtures/before.reg"
expect 1 'collateral: value "Setting" of HKEY_CURRENT_USER\Software\Meridane\Other existed before and was deleted' \
  verify "$fixtures/greedy.srg"

# reg: an export imported into a fresh machine exports the same again.
run reg export
cp "$work/out" "$work/export.reg"
machine=$work/second
expect 0 '' machine new
expect 0 '' reg import "$work/export.reg"
run reg export
if diff -u "$work/export.reg" "$work/out"; then pass; else fail "the export did not survive a round trip"; fi
expect 1 '' reg export 'HKLM\Software\NoSuchKey'
expect 1 '' reg import "$fixtures/leaky.srg"

# Every command answers --help with its own lines.
for command in doreg undoreg register unregister get-folder plan verify machine reg; do
  expect 0 "usage: ardentix [--machine DIR] $command" "$command" --help
done

finish
