#!/bin/sh
# install-office-support and windows on a machine with Word 7.0 and Excel 7.0: a running Word
# stops the installer; then the template is copied, the add-in registered, the marker written
# and the library copied; golden outputs for each run, and the exit statuses of the errors.
# usage: office-test.sh ARDENTIX GOLDEN_DIR
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 ARDENTIX GOLDEN_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
golden=$(absolute "$2")

# The machine: Word's startup folder with the earlier release's template, the Word 7.0 and
# Excel 7.0 keys, and the three files of the integration in C:\TRANS (written straight into the
# machine's drive C:).
status_case 0 mkdir 'C:\MSOFFICE\WINWORD\STARTUP'
status_case 0 mkdir 'C:\TRANS'
status_case 0 doreg "$golden/office7.srg"
printf 'earlier template' >"$machine/drive_c/MSOFFICE/WINWORD/STARTUP/FVN_WW7.DOT"
printf 'template' >"$machine/drive_c/TRANS/FVN_OF7.DOT"
printf 'add-in' >"$machine/drive_c/TRANS/FVN_OF7.XLA"
printf 'support library' >"$machine/drive_c/TRANS/FVN_OF7.DLL"

# A running Word stops everything before anything changes.
golden_case 0 windows-open.out windows open OpusApp
golden_case 0 windows-list.out windows list
golden_case 1 word-running.out install-office-support 'C:\TRANS'
status_case 0 windows close OpusApp
golden_case 0 windows-none.out windows list

golden_case 0 install.out install-office-support 'C:\TRANS'
golden_case 1 excel-running.out install-office-support 'C:\TRANS' --running XLMAIN
golden_case 0 windows-none.out windows list
golden_case 0 install-again.out install-office-support 'C:\TRANS'
# Without SRC the files are looked for beside the host executable (C:\SETUP\SETUP.EXE here).
# plan gives the same warnings, and changes nothing (the export fails: status 1).
expect 1 'warning: the installed template C:\MSOFFICE\WINWORD\STARTUP\FVN_OF7.DOT is removed before a copy that will fail' \
  plan install-office-support
golden_case 1 no-source.out install-office-support

# A host folder as SRC: its three files are copied into the machine first. The add-in value is
# there but the support library is not: the add-in counts as absent and is registered again.
mkdir "$work/dist"
printf 'template' >"$work/dist/FVN_OF7.DOT"
printf 'add-in' >"$work/dist/fvn_of7.xla"
printf 'support library' >"$work/dist/FVN_OF7.DLL"
rm "$machine/drive_c/WINDOWS/SYSTEM/FVN_OF7.DLL"
# The folder is named relative to the current one, as a user in $work would.
cd "$work" || exit 2
golden_case 0 host-source.out install-office-support dist
# A host folder without the library: the copy an earlier run left is not used in its place.
rm "$work/dist/FVN_OF7.DLL"
expect 1 'removed C:\Program Files\dist\FVN_OF7.DLL, left by an earlier copy' install-office-support dist
expect 1 'C:\Program Files\dist has no FVN_OF7.DLL' install-office-support dist
# With --json, what copying the folder in says is in the report, which stays one JSON document.
run install-office-support dist --json
if [ "$status" -eq 1 ] && python3 -c '
import json, sys
report = json.load(sys.stdin)
assert "no FVN_OF7.DLL in dist to copy" in report["messages"], report["messages"]' <"$work/out"; then
  pass
else
  fail "install-office-support dist --json gave no JSON with its notes"
fi
cd "$OLDPWD" || exit 2

# A host executable named without a folder gives no default folder: only the earlier release's
# add-in value goes.
machine=$work/bare-name
status_case 0 machine new --module-file SETUP.EXE
status_case 0 mkdir 'C:\MSOFFICE\WINWORD\STARTUP'
status_case 0 doreg "$golden/office7.srg"
golden_case 1 bare-module-name.out install-office-support
# A source folder too long for the add-in's value text.
long=$(printf 'x%.0s' $(seq 251))
expect 1 "the source folder has 254 characters, more than the 253 the add-in's value can name" \
  install-office-support "C:\\$long"

# Excel running: the earlier template goes all the same, which is said first.
machine=$work/excel-running
status_case 0 mkdir 'C:\MSOFFICE\WINWORD\STARTUP'
status_case 0 doreg "$golden/office7.srg"
printf 'earlier template' >"$machine/drive_c/MSOFFICE/WINWORD/STARTUP/FVN_WW7.DOT"
golden_case 1 excel-running-older.out install-office-support 'C:\TRANS' --running XLMAIN
# Neither application installed: nothing to do, and said so.
machine=$work/no-office
expect 0 'reason: neither Excel 7.0 (no key HKEY_CURRENT_USER\Software\Microsoft\Excel\7.0) nor Word 7.0' \
  install-office-support 'C:\TRANS'

error_case 1 'no window of class OpusApp is open' windows close OpusApp
error_case 2 'windows takes open CLASS, close CLASS or list' windows
error_case 2 'windows open takes one operand: CLASS' windows open
error_case 2 "windows takes open CLASS, close CLASS or list, not 'shut'" windows shut OpusApp
error_case 2 'windows list takes no operand' windows list extra
error_case 2 '--json is for windows list' windows open OpusApp --json
error_case 3 'the source TRANS is not a folder of this host' install-office-support TRANS
error_case 2 'takes at most one operand' install-office-support 'C:\TRANS' 'C:\OTHER'
error_case 2 '--running needs a value' install-office-support 'C:\TRANS' --running
error_case 2 "unknown option '--source' for install-office-support" install-office-support --source 'C:\TRANS'

finish
