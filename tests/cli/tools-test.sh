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

program='C:\Program Files\Example\'
expect 0 'made a fresh machine' machine new --office both --window XLMAIN
error_case 3 'a machine exists' machine new
expect 0 'window              XLMAIN' machine show
expect 0 'Startup-Path' reg export 'HKCU\Software\Microsoft\Word'

# plan: the changes are shown, the machine stays as it was.
run show
cp "$work/out" "$work/before.reg"
expect 0 '' mkdir 'C:\Program Files\Example'
expect 4 'created HKEY_LOCAL_MACHINE\Software\Meridane\Example' \
  plan doreg "$examples/example.srg" --path0 "$program"
# With --trace, the plan of a script names the line of each entry and how its texts expanded.
expect 4 'HKEY_LOCAL_MACHINE\Software\Meridane\Example "Level" = REG_DWORD 0x0000000a (10)  (dword: read as hexadecimal)' \
  plan --trace doreg "$examples/example.srg" --path0 "$program"
expect 4 'line 12: Dictionary=$0dict\\main.dct' plan --trace doreg "$examples/example.srg" --path0 "$program"
# --trace given to the command instead, and the option's value after "=".
expect 4 'line 12: Dictionary=$0dict\\main.dct' plan doreg "$examples/example.srg" --trace \
  --path0="$program"
expect 0 'line 30: HKEY_CURRENT_USER\Software\Meridane\Shared=ExamplePath' \
  plan --trace undoreg "$examples/example.srg" --path0 "$program"
expect 4 'HKEY_LOCAL_MACHINE\Software\Meridane\Example -> HKEY_LOCAL_MACHINE\Software\WOW6432Node\Meridane\Example' \
  plan --windows x64 doreg "$examples/example.srg" --path0 "$program"
json_case 4 '{"key": "HKEY_LOCAL_MACHINE\\Software\\Meridane\\Example", "change": "created"}.items() <=
  r["changes"]["registry"][5].items() and r["command"] == "plan doreg"' \
  plan --json doreg "$examples/example.srg" --path0 "$program"
run show
if diff -q "$work/before.reg" "$work/out" >/dev/null; then pass; else fail "plan changed the machine"; fi
expect 0 'plan: nothing would change' plan undoreg "$examples/example.srg" --path0 "$program"
# The default value is always a string, whether named @ or "@": the plan shows what is written.
printf '[HKEY_CURRENT_USER\\Software\\Default]\n@=dword:1\n"@"=dword:2\n' >"$work/default.srg"
expect 4 'HKEY_CURRENT_USER\Software\Default @ = REG_SZ "dword:1"' plan --trace doreg "$work/default.srg"
expect 4 'HKEY_CURRENT_USER\Software\Default @ = REG_SZ "dword:2"' plan --trace doreg "$work/default.srg"
printf '[HKEY_CURRENT_USER\\Software\\Failing]\nName=$G\n' >"$work/failing.srg"
expect 1 'DoReg returned 0' plan doreg "$work/failing.srg"
# A value written again with the same bytes but another type is changed: DoReg makes an
# expandable string a plain one.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Typed]\r\n"Path"=hex(2):25,54,45,4d,50,25,00\r\n' \
  >"$work/typed.reg"
status_case 0 reg import "$work/typed.reg"
printf '[HKEY_CURRENT_USER\\Software\\Typed]\nPath=%%TEMP%%\n' >"$work/typed.srg"
expect 4 '~ "Path" REG_EXPAND_SZ "%TEMP%" -> REG_SZ "%TEMP%"' plan doreg "$work/typed.srg"
expect 4 'plan: 0 keys to create, 0 values to add, 1 to change, 0 to delete' plan doreg "$work/typed.srg"

# verify: the example undoes cleanly; a leaky script leaves a value; a greedy one deletes a
# value that was there before.
expect 0 'no further changes (idempotent)' verify "$examples/example.srg" --path0 "$program"
expect 1 'leftover: value "Kept" of HKEY_CURRENT_USER\Software\Meridane\Leaky' \
  verify "$fixtures/leaky.srg"
expect 0 '+ "Setting"' reg import "$fixtures/before.reg"
expect 1 'collateral: value "Setting" of HKEY_CURRENT_USER\Software\Meridane\Other existed before and was deleted' \
  verify "$fixtures/greedy.srg"
# An undo that deletes only the deepest key leaves the chain above it: named by its top.
printf '[HKEY_CURRENT_USER\\Software\\Deep\\A\\B]\nV=1\n\n[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\Deep\\A\\B=\n' \
  >"$work/deep.srg"
expect 0 'empty key left: HKEY_CURRENT_USER\Software\Deep (and the empty keys below it)' \
  verify "$work/deep.srg"
expect 0 'verify: the undo removes the values the apply wrote, and leaves the empty keys named above' \
  verify "$work/deep.srg"
# A key deleted with the values below it is named by those values only, whatever siblings
# sort between the key and its subkeys by their spelling ("Vendor 2" before "Vendor\App").
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vendor]\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vendor\\App]\r\n"Kept"="1"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vendor 2]\r\n"Other"="2"\r\n' \
  >"$work/vendor.reg"
status_case 0 reg import "$work/vendor.reg"
printf '[HKEY_CURRENT_USER\\Software\\Vendor\\App]\nX=1\n[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\Vendor=\n' \
  >"$work/vendor.srg"
expect 1 'collateral: value "Kept" of HKEY_CURRENT_USER\Software\Vendor\App existed before and was deleted' \
  verify "$work/vendor.srg"
if grep -q 'collateral: key' "$work/out"; then fail "verify named a key with subkeys as deleted"; else pass; fi

# reg: an export imported into a fresh machine exports the same again.
run reg export
cp "$work/out" "$work/export.reg"
machine=$work/second
expect 0 '' machine new
expect 0 '' reg import "$work/export.reg"
run reg export
if diff -u "$work/export.reg" "$work/out"; then pass; else fail "the export did not survive a round trip"; fi
error_case 1 'no key HKLM\Software\NoSuchKey' reg export 'HKLM\Software\NoSuchKey'
error_case 3 'leaky.srg:1: missing REGEDIT4 header line' reg import "$fixtures/leaky.srg"
# Short root names, HKEY_CLASSES_ROOT among them, name the keys the machine keeps.
expect 0 '[HKEY_LOCAL_MACHINE\Software\Classes]' reg export 'HKCR'
expect 0 '[HKEY_LOCAL_MACHINE\Software\Classes]' reg export 'hkey_classes_root\'

# Usage errors: a short message that names the command's help, nothing on stdout.
error_case 2 "see 'ardentix plan --help'" plan
error_case 2 'plan runs a command that changes the machine, not verify' plan verify x.srg
error_case 2 '--windows takes x64 or x86' plan --windows arm doreg x.srg
error_case 2 'verify takes one operand' verify
error_case 2 "unknown option '--force' for verify" verify x.srg --force
error_case 2 "machine takes new or show, not 'old'" machine old
error_case 2 '--office takes word7, excel7 or both' machine new --office word97
error_case 2 'reg takes export [KEY] or import FILE.reg' reg
error_case 2 'reg import takes one operand: FILE.reg' reg import

# Every command answers --help and help COMMAND with its own lines; the program its version.
for command in doreg undoreg register unregister get-folder plan verify machine reg windows \
  install-fonts check-apps; do
  expect 0 "usage: ardentix [--machine DIR] $command" "$command" --help
  expect 0 "usage: ardentix [--machine DIR] $command" help "$command"
done
expect 0 'install-fonts LIST [--substitutes-only] [--font FILE]... [--running CLASS]... [--hung CLASS]...' --help
error_case 2 "no command 'no-such-command'" help no-such-command
error_case 2 'help takes one command or topic at a time, such as: ardentix help doreg' help doreg undoreg
run --version
if [ "$status" -eq 0 ] && grep -qx 'ardentix [0-9]*\.[0-9]*\.[0-9]*' "$work/out"; then
  pass
else
  fail "--version gave status $status"
fi
# The global option in either form; given without a folder, or twice.
"$ardentix" --machine="$work/machine" reg export 'HKCU\Software\Microsoft\Word' >"$work/out" \
  2>"$work/err"
if [ $? -eq 0 ] && grep -qF 'Startup-Path' "$work/out"; then pass; else fail "--machine=DIR"; fi
for args in '--machine' "--machine $work/machine --machine=$work/machine show"; do
  # shellcheck disable=SC2086 # the words of the case
  "$ardentix" $args </dev/null >"$work/out" 2>"$work/err"
  if [ $? -eq 2 ] && [ ! -s "$work/out" ] && grep -q '^ardentix: --machine' "$work/err"; then
    pass
  else
    fail "ardentix $args"
  fi
done

finish
