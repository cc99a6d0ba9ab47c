#!/bin/sh
# The install log: written by the library when ARDENTIX_LOG names a file on the machine, nothing
# when it does not or cannot be written, and read back by `ardentix log` with the failures first
# and each entry's line in the script.
# usage: log-test.sh ARDENTIX GOLDEN_DIR
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 ARDENTIX GOLDEN_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
golden=$(absolute "$2")
cd "$work" || exit 2
unset ARDENTIX_LOG

# The second entry of the first section fails; the section after it is never applied.
printf '[HKEY_CURRENT_USER\\Software\\LogTest]\r\nGood=$0\r\n\r\nBad=cost $G\r\n[HKEY_CURRENT_USER\\Software\\After]\r\nA=1\r\n' >app.srg
printf '[UNINSTALL]\r\nHKEY_CURRENT_USER\\Software\\LogTest=\r\n' >undo.srg
status_case 0 machine new

# Off: no log anywhere on the machine.
status_case 1 doreg app.srg --path0 'C:\App'
if find "$machine" -iname 'setup-log.txt' | grep -q .; then
  fail "a log was written without ARDENTIX_LOG"
else
  pass
fi

# An unwritable log (its folder is missing) changes nothing: same status, nothing made.
export ARDENTIX_LOG='C:\No Such Folder\setup-log.txt'
status_case 1 doreg app.srg --path0 'C:\App'
if [ -e "$machine/drive_c/No Such Folder" ]; then fail "the log's folder was made"; else pass; fi

# A host path cannot be the machine's log: the command says so, and the run is as without one.
export ARDENTIX_LOG="$work/host-log.txt"
expect 1 'ARDENTIX_LOG names '"$work"'/host-log.txt, not a path on the machine' \
  doreg app.srg --path0 'C:\App'
if [ -e "$work/host-log.txt" ]; then fail "a log was written on the host"; else pass; fi

# On: a failing DoReg, then a good UndoReg and GetFolder, appended to the same file.
export ARDENTIX_LOG='C:\setup-log.txt'
status_case 1 doreg app.srg --path0 'C:\App'
status_case 0 undoreg undo.srg
status_case 0 get-folder 1
unset ARDENTIX_LOG
log=$machine/drive_c/setup-log.txt
if [ ! -f "$log" ]; then
  fail "no log at C:\\setup-log.txt"
elif grep -qv "$(printf '\r')\$" "$log"; then
  fail "a log line does not end with CR LF"
elif grep -Evq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \[[0-9]+\] ' "$log"; then
  fail "a log line lacks its time stamp and process id"
else
  pass
fi

# The log read back, time stamps and process ids made fixed: failures first, with the line.
normalized() {
  sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \[[0-9]+\]/TIME [PID]/' "$work/out" >"$work/normalized"
}
run log machine/drive_c/setup-log.txt app.srg
normalized
if [ "$status" -ne 1 ]; then
  fail "log of a failed run exited $status, expected 1"
elif ! diff -u "$golden/failed-doreg.out" "$work/normalized"; then
  fail "log differs from failed-doreg.out"
else
  pass
fi

# A failing UndoReg: the UNINSTALL entry's line and lint's rule for it.
printf '[UNINSTALL]\r\nHKEY_CURRENT_USER\\Software\\LogTest=\r\nHKLM\\Software\\X=\r\n' >undo-bad.srg
export ARDENTIX_LOG='C:\undo-log.txt'
status_case 1 undoreg undo-bad.srg
unset ARDENTIX_LOG
expect 1 'line 3: [UNINSTALL] HKLM\Software\X' log machine/drive_c/undo-log.txt undo-bad.srg
expect 1 'L001 a section or UNINSTALL name that looks like a root key name' \
  log machine/drive_c/undo-log.txt

# A log of good runs only exits 0; without the script, entries carry no line.
grep 'GetFolder\|folder path=' "$log" >good-log.txt
expect 0 "0 failed" log good-log.txt
error_case 2 'log needs at least one operand: FILE [SCRIPT]' log
error_case 2 'log takes at most two operands: FILE [SCRIPT]' log a b c
error_case 3 'cannot read the log missing.txt: No such file or directory' log missing.txt
error_case 3 'cannot read the script missing.srg: No such file or directory' log good-log.txt missing.srg
# The script given where the log goes: said so, not reported as a log of no calls.
error_case 3 "app.srg holds no install log line" log app.srg good-log.txt

# A log cut short inside a quoted text (a copy that ends mid-line) is read as far as it goes.
printf '%s\r\n' '2026-12-13 01:02:03.456 [4242] call DoReg script="C:\\app.srg" context=null flag=0 acp=1252' >cut-log.txt
printf '%s' '2026-12-13 01:02:03.457 [4242] fail rule=L004 in="data" why="no folder code, or the fol' >>cut-log.txt
expect 1 'no folder code, or the fol' log cut-log.txt

# What a log holds reaches the terminal as text: control bytes in a failed entry are shown as the
# log writes them, never raw; a call without arguments shows none (its code page is no argument).
printf '%s\r\n' \
  '2026-12-13 01:02:03.456 [4242] call DoReg script="C:\\app.srg" context=null flag=0 acp=1252' \
  '2026-12-13 01:02:03.457 [4242] entry section="HKEY_CURRENT_USER\\App" name="Bad\x1b[2J\nName" text="1"' \
  '2026-12-13 01:02:03.457 [4242] fail call=RegSetValueEx status=5 why="the value cannot be written"' \
  '2026-12-13 01:02:03.457 [4242] return DoReg result=0' \
  '2026-12-13 01:02:03.458 [4242] call Internal010 acp=1252' \
  '2026-12-13 01:02:03.458 [4242] return Internal010 result=0' >control-log.txt
expect 1 '[HKEY_CURRENT_USER\App] Bad\x1b[2J\nName=1' log control-log.txt
if grep -q "$(printf '\033')" "$work/out"; then fail "log prints an escape byte"; else pass; fi
expect 1 '[4242] Internal010 -> 0' log control-log.txt

finish log
