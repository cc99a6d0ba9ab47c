#!/bin/sh
# convert, run as a process: .reg files to registry scripts and scripts to .reg files, with the
# round trips that show nothing is changed on the way: a converted .reg applied as a script gives
# the registry its import gives, and a script's .reg files imported give what doreg and undoreg do.
# usage: convert-test.sh ARDENTIX FIXTURES_DIR
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 ARDENTIX FIXTURES_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
fixtures=$(absolute "$2")
cd "$work" || exit 2
cp "$fixtures"/*.reg "$fixtures"/*.srg .
program='C:\Program Files\Example\'

# same_file WANT GOT WHAT: GOT is WANT, CRs aside.
same_file() {
  tr -d '\r' <"$1" >"$work/want"
  if tr -d '\r' <"$2" | diff -a -u "$work/want" - >"$work/diff"; then
    pass
  else
    echo "FAIL: $3"
    cat "$work/diff"
    count_failure
  fi
}

# registry_after NAME COMMAND...: on a fresh machine NAME, runs each command (separated by ';;')
# and leaves the registry it ends with in NAME.show.
registry_after() {
  name=$1
  shift
  machine=$work/$name
  status_case 0 machine new
  while [ $# -gt 0 ]; do
    step=""
    while [ $# -gt 0 ] && [ "$1" != ';;' ]; do step="$step '$1'"; shift; done
    [ $# -gt 0 ] && shift
    eval "status_case 0 $step"
  done
  run show
  cp "$work/out" "$work/$name.show"
}

# --- A .reg file as a script ----------------------------------------------------------------
# Folders become macros ($0 from --path0), quotes and blanks survive the reader, a key listed
# twice is one section, the default dword is written as "", and the UNINSTALL section deletes
# the keys the import creates and, in Microsoft's key, the values one by one.
machine=$work/machine
status_case 0 machine new
expect 0 'wrote settings.srg: 22 values in 6 keys' convert settings.reg --path0 "$program"
same_file "$fixtures/settings.srg.expected" settings.srg "convert settings.reg"
run lint settings.srg
if [ "$status" -eq 0 ] && [ ! -s "$work/out" ]; then pass; else fail "lint finds something in settings.srg"; fi

# Applied, the script gives the registry that importing the .reg gives.
registry_after imported reg import settings.reg
registry_after applied doreg settings.srg --path0 "$program"
same_file "$work/imported.show" "$work/applied.show" "doreg of the converted script differs from reg import"
# Its UNINSTALL section takes away what it wrote and nothing else.
machine=$work/machine
run verify settings.srg --path0 "$program"
if [ "$status" -eq 0 ] && ! grep -q '^leftover\|^collateral' "$work/out"; then
  pass
else
  fail "verify finds leftovers or collateral damage in settings.srg"
fi

# Generated names and texts made of what the reader and the engine treat specially (see
# generate.awk): all convert, and the script applies as the import does.
awk -f "$fixtures/generate.awk" >generated.reg
machine=$work/machine
expect 0 'wrote generated.srg: 300 values in 1 key' convert generated.reg
registry_after imported_generated reg import generated.reg
registry_after applied_generated doreg generated.srg
same_file "$work/imported_generated.show" "$work/applied_generated.show" \
  "the generated values apply otherwise than their import"

# One key named both as HKEY_CLASSES_ROOT and where the machine keeps it: the last value wins,
# as in the import.
printf 'REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\.exd]\r\n"A"="1"\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\.exd]\r\n"A"="2"\r\n\r\n[HKEY_CLASSES_ROOT\\.exd]\r\n"A"="3"\r\n' >alias.reg
machine=$work/machine
status_case 0 convert alias.reg
registry_after imported_alias reg import alias.reg
registry_after applied_alias doreg alias.srg
same_file "$work/imported_alias.show" "$work/applied_alias.show" "a key named two ways applies otherwise"

# A default value that holds the text 'dword:' is written as that text (the default value is
# always a string); the script says so to lint, which otherwise takes the line for a slip.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Meridane\\Text]\r\n@="dword:1"\r\n"A"="1"\r\n' >default.reg
machine=$work/machine
status_case 0 convert default.reg
run lint default.srg
if [ "$status" -eq 0 ] && [ ! -s "$work/out" ]; then pass; else fail "lint finds something in default.srg"; fi
registry_after imported_default reg import default.reg
registry_after applied_default doreg default.srg
same_file "$work/imported_default.show" "$work/applied_default.show" \
  "a default value holding 'dword:' applies otherwise than its import"

# A 5.00 file (UTF-16, Cyrillic in code page 1251): what converts applies as the import does,
# and the types a script cannot write are named with their lines.
machine=$work/machine
run convert "$fixtures/../reg5/export.reg" --code-page 1251 --output export.srg
if [ "$status" -eq 1 ] && grep -q '^ardentix: .*export.reg:9: not converted: "Blob" of HKEY_CURRENT_USER\\Software\\Meridane\\Словарь: REG_BINARY 01 02 ff' "$work/err" &&
   [ "$(grep -c 'not converted' "$work/err")" -eq 4 ]; then
  pass
else
  fail "convert of a 5.00 file does not list its binary, expandable, multi-string and qword values"
fi
registry_after imported5 reg import "$fixtures/../reg5/export.reg" --code-page 1251
registry_after applied5 doreg export.srg
grep -av '^"Blob"\|^"Expand"\|^"Multi"\|^"Big"\|^; REG_' "$work/imported5.show" >"$work/imported5.kept"
same_file "$work/imported5.kept" "$work/applied5.show" "the converted 5.00 file applies otherwise than its import"

# On a machine that holds one of the keys already, that key is not deleted whole: its values
# written are deleted one by one, and a value the machine held before is left (and named).
registry_after lived reg import lived.reg
run convert settings.reg --path0 "$program" --output lived.srg
if [ "$status" -eq 1 ] && grep -qxF 'ardentix: settings.reg:40: not undone: "Window" of HKEY_CURRENT_USER\Software\Meridane\Example: the machine holds it already, so the UNINSTALL section leaves it (a script cannot put back what it held; convert --fresh, on a machine without it, gives its UNINSTALL entry)' "$work/err"; then
  pass
else
  fail "convert on the lived machine does not name the value it held before"
fi
if grep -q '^HKEY_CURRENT_USER\\Software\\Meridane\\Example=LastFile' lived.srg &&
   [ "$(grep -c '^HKEY_CURRENT_USER\\Software\\Meridane\\Example=' lived.srg)" -eq 1 ]; then
  pass
else
  fail "lived.srg deletes more of a key that was on the machine than LastFile"
fi
status_case 0 doreg lived.srg --path0 "$program"
status_case 0 undoreg lived.srg --path0 "$program"
run reg export 'HKEY_CURRENT_USER\Software\Meridane\Example'
printf '%s\n' REGEDIT4 '' '[HKEY_CURRENT_USER\Software\Meridane\Example]' '"Other"="kept"' \
  '"Window"=dword:00000003' '' >"$work/lived.after"
same_file "$work/lived.after" "$work/out" "undo of lived.srg does not leave the machine's own values"

# Which keys the UNINSTALL section deletes whole, on a fresh machine: the topmost key the import
# creates, but not a vendor's key below Software (in either registry view); a shared class key
# and Microsoft's keys keep all but the values written.
machine=$work/machine
run convert owners.reg --output -
for line in 'HKEY_CLASSES_ROOT\.txt=Content Type' 'HKEY_CLASSES_ROOT\Example.Document=' \
    'HKEY_CURRENT_USER\Software\Meridane\Example=' \
    'HKEY_CURRENT_USER\Software\Microsoft\Office\8.0\Word\Options=Example' \
    'HKEY_LOCAL_MACHINE\Software\Wow6432Node\Meridane\Example='; do
  if [ "$status" -eq 0 ] && grep -qxF -- "$line" "$work/out"; then
    pass
  else
    fail "the UNINSTALL section of owners.reg lacks: $line"
  fi
done
if [ "$(grep -c '^HKEY_' "$work/out")" -eq 5 ]; then pass; else fail "owners.reg: more UNINSTALL entries"; fi

# What a script cannot say: each item with its line, on stderr and at the top of the script,
# exit 1; what can be said is still written.
machine=$work/machine
run convert odd.reg
if [ "$status" -eq 1 ]; then pass; else fail "convert odd.reg exited $status, expected 1"; fi
same_file "$fixtures/odd.err" "$work/err" "convert odd.reg lists otherwise"
same_file "$fixtures/odd.srg.expected" odd.srg "convert odd.reg writes otherwise"

# A key name holding line breaks is named in the script's comments with them escaped: the text
# after a break would otherwise be read as the script's own lines (here a section and a value).
printf '%s\r\n' REGEDIT4 '' \
  '[HKEY_CURRENT_USER\Software\Meridane\Broken\\r\\n[HKEY_CURRENT_USER\Software\Meridane\Planted]\\r\\nValue=x]' \
  '"A"="1"' >broken.reg
machine=$work/machine
expect 1 'not converted: key HKEY_CURRENT_USER\Software\Meridane\Broken\r\n[HKEY_CURRENT_USER' convert broken.reg
if tr -d '\r' <broken.srg | grep -v '^;' | grep -q .; then fail "broken.srg holds more than comments"; else pass; fi

# --- A script as .reg files -----------------------------------------------------------------
status_case 0 convert app.srg --to reg --path0 "$program"
registry_after doreg_app doreg app.srg --path0 "$program"
registry_after import_app reg import app.reg
same_file "$work/doreg_app.show" "$work/import_app.show" "app.reg imported differs from doreg"
registry_after undoreg_app doreg app.srg --path0 "$program" ';;' undoreg app.srg --path0 "$program"
registry_after import_undo reg import app.reg ';;' reg import app-undo.reg
same_file "$work/undoreg_app.show" "$work/import_undo.show" "app-undo.reg imported differs from undoreg"
# The 5.00 form imports to the same.
machine=$work/machine
status_case 0 convert app.srg --to reg --path0 "$program" --format 5 --output app5.reg
registry_after import_app5 reg import app5.reg
same_file "$work/doreg_app.show" "$work/import_app5.show" "app5.reg imported differs from doreg"

# A byte that code page 1252 leaves undefined has no character in the 5.00 form: such a file
# would import other data, so none is written; REGEDIT4 keeps the byte.
machine=$work/machine
printf '[HKEY_CURRENT_USER\\Software\\Meridane\\Bytes]\r\nOdd=a\201b\r\n' >bytes.srg
error_case 1 'in what DoReg writes, "Odd" of HKEY_CURRENT_USER\Software\Meridane\Bytes would import otherwise from the 5.00 form' \
  convert bytes.srg --to reg --format 5
if [ ! -e bytes.reg ] && [ ! -e bytes-undo.reg ]; then pass; else fail "a refused 5.00 form left files"; fi
status_case 0 convert bytes.srg --to reg
registry_after doreg_bytes doreg bytes.srg
registry_after import_bytes reg import bytes.reg
same_file "$work/doreg_bytes.show" "$work/import_bytes.show" "bytes.reg imported differs from doreg"

# A script that fails on the machine gives no files.
machine=$work/machine
printf '[HKEY_CURRENT_USER\\Software\\Meridane\\Stops]\nFirst=written\nSecond=$G\n' >stops.srg
error_case 1 'DoReg returns 0 for stops.srg' convert stops.srg --to reg
if [ ! -e stops.reg ] && [ ! -e stops-undo.reg ]; then pass; else fail "a failing script left files"; fi

# --- Where output goes, and what is refused ---------------------------------------------------
cp settings.srg settings.before
error_case 2 'settings.srg exists (--force replaces it' convert settings.reg
same_file settings.before settings.srg "convert without --force changed settings.srg"
status_case 0 convert settings.reg --force
run convert settings.reg --path0 "$program" --output -
if [ "$status" -eq 0 ] && diff -q "$fixtures/settings.srg.expected" "$work/out" >/dev/null; then
  pass
else
  fail "convert --output - does not print the script"
fi
mkdir folder.reg
for row in \
  "2|is a registry file already|settings.reg --to reg" \
  "1|not a registry file|app.srg" \
  "3|cannot read no-such.reg|no-such.reg" \
  "3|cannot read folder.reg|folder.reg" \
  "2|--to reg writes two files|app.srg --to reg --output -" \
  "2|--format is for --to reg|settings.reg --format 5" \
  "2|--to takes script or reg|settings.reg --to ini" \
  "2|is the file being converted|settings.reg --output settings.reg"; do
  IFS='|' read -r want text args <<ROW
$row
ROW
  # shellcheck disable=SC2086 # the row's arguments are words
  error_case "$want" "$text" convert $args
done
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n"A"=hex:zz\r\n' >bad.reg
# A .reg file that does not parse exits 3, as in reg import.
error_case 3 'bad.reg:4: bad hex byte' convert bad.reg
error_case 3 'bad.reg:4: bad hex byte' reg import bad.reg
[ ! -e bad.srg ] && pass || fail "an unreadable .reg left a script"

# convert reads the machine and never makes one: without one it says how to get one; --fresh
# uses a fresh machine that is gone afterwards.
machine=$work/none
error_case 3 "no machine in $work/none: make one with 'ardentix machine new', or pass --fresh" \
  convert settings.reg --output fresh.srg
[ ! -e "$work/none" ] && pass || fail "convert made a machine"
status_case 0 convert settings.reg --output fresh.srg --fresh --path0 "$program"
same_file "$fixtures/settings.srg.expected" fresh.srg "convert --fresh writes otherwise"
[ ! -e "$work/none" ] && pass || fail "convert --fresh left a machine"

finish
