#!/bin/sh
# Cases a new user met that the other command tests do not reach: WIN.INI entries shown as
# Windows reads the stored bytes, host files whose names Windows keeps for devices (refused with
# the reason, before anything is made or copied), and a one-byte file said as such.
# usage: seen-test.sh ARDENTIX
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 ARDENTIX" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
cd "$work" || exit 2

# --- WIN.INI entries are shown decoded in the code page, never as raw bytes. ---------------------
# A list saved in code page 1252 (0xE9), and one saved as UTF-8 (Windows reads its bytes in the
# ANSI code page, so that is what the report shows beside the warning).
printf '[FontSubstitutes]\r\nArdentix Caf\351=Ardentix A\r\n' >ansi.inf
printf '[FontSubstitutes]\r\nArdentix \320\232\320\270\321\200=Ardentix A\r\n' >utf8.inf
while IFS='|' read -r list page text; do
  machine=$work/fonts-$page-$list
  # shellcheck disable=SC2086 # no option for the default page
  expect 0 "$text" install-fonts "$list" ${page:+--code-page "$page"}
done <<'EOF'
ansi.inf||WIN.INI [FontSubstitutes] + Ardentix Café=Ardentix A
ansi.inf|1251|WIN.INI [FontSubstitutes] + Ardentix Cafй=Ardentix A
utf8.inf||WIN.INI [FontSubstitutes] + Ardentix ÐšÐ¸Ñ€=Ardentix A
utf8.inf||is UTF-8 text: its bytes go into WIN.INI unchanged, where Windows reads them in its ANSI code page as Ardentix ÐšÐ¸Ñ€=Ardentix A
EOF
# The stop reason names the entry the same way, and what is printed is UTF-8 throughout.
printf '[Fonts]\r\nCaf\351.ttf=Caf\351\r\n' >stop.inf
machine=$work/fonts-stop
expect 1 'reason: stopped at line 2 [Fonts] Café.ttf=Café: ' install-fonts stop.inf
if iconv -f UTF-8 -t UTF-8 "$work/out" >/dev/null 2>&1; then pass; else fail "install-fonts printed bytes that are not UTF-8"; fi
# A host file whose name is UTF-8 takes the name in the machine's code page, as Windows stores
# names: a list saved in that code page then names it, and each line shows it as the host does.
printf '\000\001\000\000\000\012\000\200\000\003\000\040' >Café.ttf
printf '[Fonts]\r\nCaf\351.ttf=Cafe\r\n' >named.inf
machine=$work/fonts-named
run install-fonts named.inf --font Café.ttf
if [ "$status" -eq 0 ] && grep -qF 'copied Café.ttf to C:\WINDOWS\FONTS\Café.ttf' "$work/out" &&
  grep -qF 'WIN.INI [Fonts] + Cafe=Café.ttf' "$work/out" &&
  grep -qF 'font loaded C:\WINDOWS\FONTS\Café.ttf' "$work/out" &&
  [ -f "$machine/drive_c/WINDOWS/FONTS/Caf$(printf '\351').ttf" ]; then
  pass
else
  fail "install-fonts does not store a UTF-8 host file name in the machine's code page"
fi
# The same for a script, a file and a folder's files copied in; a character the code page lacks
# is refused with the character, before anything is copied.
mkdir -p 'dist-é/Ünter' && printf 'one' >'dist-é/Ünter/naïve.txt'
printf '[HKEY_CURRENT_USER\\Software\\Cafe]\r\nA=1\r\n' >café.srg
cp café.srg 'Кир.srg'
mkdir -p dist-kir && printf 'two' >'dist-kir/Кир.txt' && printf 'one' >dist-kir/a.txt
machine=$work/names
status_case 0 machine new
while IFS='|' read -r want text args; do
  # shellcheck disable=SC2086 # the words of the case
  expect "$want" "$text" $args
done <<'EOF'
0|copied café.srg to C:\WINDOWS\TEMP\café.srg|doreg café.srg
0|copied dist-é/Ünter/naïve.txt to C:\Dist\Ünter\naïve.txt|copy-in dist-é C:\Dist
0|copied café.srg to C:\In\café.srg|copy-in café.srg C:\In\
3|cannot copy Кир.srg into the machine: the machine's code page 1252 has no 'К' (U+041A) for a file name; rename it|doreg Кир.srg
3|cannot copy Кир.srg to C:\In\Кир.srg: the machine's code page 1252 has no 'К'|copy-in Кир.srg C:\In\
3|cannot copy dist-kir/Кир.txt: the machine's code page 1252 has no 'К' (U+041A) for a file name; rename it (nothing was copied)|copy-in dist-kir C:\Kir
EOF
for stored in "WINDOWS/TEMP/caf$(printf '\351').srg" "Dist/$(printf '\334')nter/na$(printf '\357')ve.txt" \
  "In/caf$(printf '\351').srg"; do
  if [ -f "$machine/drive_c/$stored" ]; then pass; else fail "no file $stored in the machine's code page"; fi
done
if [ -e "$machine/drive_c/Kir" ]; then fail "a refused copy left C:\\Kir"; else pass; fi
machine=$work/fonts-json
status_case 0 machine new
run plan --json install-fonts ansi.inf
if [ "$status" -eq 4 ] && python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding="utf-8"))' \
  "$work/out" 2>/dev/null && grep -qF 'Ardentix Café=Ardentix A' "$work/out"; then
  pass
else
  fail "plan --json install-fonts with a code-page byte exited $status"
fi

# --- A host file named as a Windows device cannot go into the machine. ---------------------------
# Each is refused with the reason, and nothing is made or copied for it.
printf '[HKEY_CURRENT_USER\\Software\\Devices]\r\nA=1\r\n' >nul.srg
cp ansi.inf con.inf
mkdir -p dist && printf 'one' >dist/a.txt && printf 'two' >dist/prn.txt
reason="Windows keeps the name"
while IFS='|' read -r text args; do
  machine=$work/devices
  # shellcheck disable=SC2086 # the words of the case
  error_case 3 "$text" $args
  if [ -e "$machine" ]; then fail "$args made a machine for a file it could not copy"; else pass; fi
done <<EOF
cannot copy nul.srg into the machine: $reason 'nul' for a device, so no file or folder there can be called nul.srg; rename it|doreg nul.srg
cannot copy nul.srg into the machine: $reason 'nul'|undoreg nul.srg
cannot copy con.inf into the machine: $reason 'con'|install-fonts con.inf
EOF
machine=$work/devices
status_case 0 machine new
while IFS='|' read -r text args; do
  # shellcheck disable=SC2086 # the words of the case
  error_case 3 "$text" $args
done <<EOF
cannot copy nul.srg into the machine: $reason 'nul'|plan doreg nul.srg
cannot copy con.inf to C:\\In\\con.inf: $reason 'con'|copy-in con.inf C:\\In\\
cannot copy ansi.inf to C:\\aux.txt: $reason 'aux'|copy-in ansi.inf C:\\aux.txt
cannot copy dist/prn.txt: $reason 'prn' for a device, so no file or folder there can be called prn.txt; rename it (nothing was copied)|copy-in dist C:\\Dist
EOF
for folder in In Dist; do
  if [ -e "$machine/drive_c/$folder" ]; then fail "a refused copy left C:\\$folder"; else pass; fi
done
# A path the machine cannot hold says why, with the status of a machine that cannot be used.
while IFS='|' read -r want text args; do
  # shellcheck disable=SC2086 # the words of the case
  error_case "$want" "$text" $args
done <<EOF
3|cannot create the folder C:\\CON\\x: $reason 'CON' for a device|mkdir C:\\CON\\x
3|cannot create the folder D:\\x: the machine has only the drive C:|mkdir D:\\x
3|cannot create the folder C:\\a:b: a name on Windows cannot hold ':' (a:b)|mkdir C:\\a:b
3|cannot copy dist to D:\\Dist: the machine has only the drive C:|copy-in dist D:\\Dist
EOF
# copy-in reports in JSON too, as the other commands that report do.
run copy-in dist/a.txt 'C:\Json\' --json
if [ "$status" -eq 0 ] && python3 -c '
import json, sys
files = json.load(open(sys.argv[1]))["changes"]["files"]
sys.exit({"change": "file created", "path": "C:\\Json\\a.txt", "size": 3} not in files)' "$work/out"
then pass; else fail "copy-in --json"; fi
# A name that only starts like a device is an ordinary name.
expect 0 'copied ansi.inf to C:\In\console.inf' copy-in ansi.inf 'C:\In\console.inf'

# --- verify says why a run returned what it did, as doreg and undoreg do. -------------------------
machine=$work/verify
status_case 0 machine new
printf '[HKEY_CURRENT_USER\\Software\\Stops]\r\nA=1\r\nB=$G\r\nC=3\r\n' >stops.srg
: >empty.srg
while IFS='|' read -r want script text; do
  expect "$want" "$text" verify "$script"
done <<'EOF'
1|stops.srg|stopped at line 3: L004 '$G' in the data is no macro
1|stops.srg|has no UNINSTALL section: UndoReg returns 1 for it and removes nothing
0|empty.srg|is empty: the reader finds no section in it, and DoReg returns 1 for it
EOF
run verify --json stops.srg
if [ "$status" -eq 1 ] && python3 -c '
import json, sys
explanation = json.load(open(sys.argv[1]))["explanation"]
sys.exit(not any(line.startswith("apply: stopped at line 3") for line in explanation))' "$work/out"; then
  pass
else
  fail "verify --json does not explain where the apply stopped"
fi

# --- plan counts the windows a command leaves open or closes: they are saved with the machine. ---
machine=$work/windows
status_case 0 machine new
status_case 0 windows open OpusApp
while IFS='|' read -r want text args; do
  # shellcheck disable=SC2086 # the words of the case
  expect "$want" "$text" plan $args
done <<'EOF'
4|0 to delete; 1 window opened (ran on a copy|windows open XLMAIN
4|0 to delete; 1 window closed (ran on a copy|windows close OpusApp
4|1 message box shown; 1 window closed (ran on a copy|check-apps --answer close:OpusApp,retry
2|plan runs a command that changes the machine, not windows list (which only reads it)|windows list
EOF
run plan --json check-apps --answer close:OpusApp,retry
if [ "$status" -eq 4 ] && python3 -c '
import json, sys
plan = json.load(open(sys.argv[1]))
changes = plan["changes"]
sys.exit(not (changes["windows_closed"] == ["OpusApp"] and changes["windows_opened"] == []))' "$work/out"
then pass; else fail "plan --json does not list the window check-apps closed"; fi
expect 0 'OpusApp' windows list

# plan previews reg import, the one subcommand that changes the machine, and says why it runs
# none of the others.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Imported]\r\n"Name"="value"\r\n' >good.reg
expect 4 '  + "Name" REG_SZ "value"' plan reg import good.reg
run reg export 'HKEY_CURRENT_USER\Software\Imported'
if [ "$status" -eq 1 ]; then pass; else fail "plan reg import changed the machine"; fi
while IFS='|' read -r text args; do
  # shellcheck disable=SC2086 # the words of the case
  error_case 2 "plan runs a command that changes the machine, not $text" plan $args
done <<'EOF'
reg export (which only reads it)|reg export
machine new (which makes a new one)|machine new
reg, such as reg import FILE|reg
lint (which uses none)|lint good.reg
EOF

# show lists the whole registry, and points to the way to one key.
error_case 2 'show takes no operand (to see one key: reg export KEY)' show 'HKCU\Software'

# --- File sizes read as words: one byte, not "1 bytes". -------------------------------------------
machine=$work/word
printf '[HKEY_CURRENT_USER\\Software\\Microsoft\\Word\\7.0\\Options]\r\nStartup-Path=C:\\Startup\r\n' \
  >word.srg
mkdir -p one && printf 'x' >one/FVN_OF7.DOT && printf 'y' >one/FVN_OF7.DLL
status_case 0 doreg word.srg
status_case 0 mkdir 'C:\Startup'
expect 0 'file created C:\Startup\FVN_OF7.DOT (1 byte)' install-office-support one

finish
