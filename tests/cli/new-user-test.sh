#!/bin/sh
# What a new user meets first: no run exits 0 while doing something other than what was asked, and
# the commands agree with each other. A script named in several ways, a script no reader can
# read, a macro with no value, a machine folder under a missing one, verify on a machine where the
# script is applied, lint's findings before a plan, the Office source folder, plan's summary.
# usage: new-user-test.sh ARDENTIX
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 ARDENTIX" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")

# The script of the trial, saved in the current folder as an author would.
cd "$work" || exit 2
printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Software\Quillpad]' 'InstallDir=$0' \
  '@=`$0quillpad.exe` `%1`' '' '[UNINSTALL]' 'HKEY_LOCAL_MACHINE\Software\Quillpad=InstallDir' \
  >quillpad.srg
status_case 0 machine new

# --- A script is named by its file, or the run is refused. -----------------------------------------
# A bare name is the file in the current folder; a machine path that names nothing, or a folder,
# is refused before the library is called, as a host file that cannot be read is.
while IFS='|' read -r want text script; do
  expect "$want" "$text" doreg "$script" --path0 'C:\Q\'
done <<'EOF'
0|+ "InstallDir" REG_SZ "C:\\Q\\"|quillpad.srg
3|cannot read the script C:\missing.srg: there is no such file|C:\missing.srg
3|cannot read the script C:\WINDOWS: it is a folder|C:\WINDOWS
3|cannot read the script missing.srg: No such file or directory|missing.srg
EOF
if grep -q 'DoReg returned' "$work/out"; then fail "a missing script was handed to the library"; fi

# --- A UTF-16 script: nothing in it can be applied, so lint has an error and no run starts. --------
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE <quillpad.srg; } >utf16.srg
expect 1 'utf16.srg:1:1: L016 error: the file is UTF-16 text' lint utf16.srg
# The host file is refused before it is copied in: nothing is left on the machine for it.
for command in doreg undoreg verify "plan doreg"; do
  # shellcheck disable=SC2086 # "plan doreg" is two words
  error_case 3 'cannot run the script utf16.srg: it is UTF-16 text' $command utf16.srg --path0 'C:\Q\'
done
if [ -e "$machine/drive_c/WINDOWS/TEMP/utf16.srg" ]; then fail "a refused UTF-16 script was copied in"; else pass; fi

# --- $0 and $4 used with no text given: each stands for a lone backslash, which is warned of. ------
for command in doreg undoreg verify "plan doreg"; do
  # shellcheck disable=SC2086
  run $command quillpad.srg
  # Once: as lint's finding where the command shows lint's findings first, else with the run.
  count=$(grep -c '2.* the script uses \$0 (first on this line), but the run was given no --path0' "$work/out")
  if [ "$count" -ne 1 ]; then fail "$command without --path0 warned $count times of \$0"; else pass; fi
  # shellcheck disable=SC2086
  run $command quillpad.srg --path0 'C:\Q\'
  if grep -q 'warning: line' "$work/out"; then fail "$command warned with --path0 given"; else pass; fi
done
printf '[HKEY_CURRENT_USER\\Software\\Quillpad]\r\nData=$4\r\n' >data.srg
expect 0 "warning: line 2: the script uses \$4 (first on this line), but the run was given no --path4: every \$4 stands for '\\' alone" \
  doreg data.srg --path0 'C:\Q\'
# lint without --path0 does not know the text: it does not warn.
run lint quillpad.srg
if grep -q 'given no --path0' "$work/out"; then fail "lint warned of \$0 without --path0"; else pass; fi

printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Imported]\r\n"A"="1"\r\n' >import.reg
# --- A machine folder under a missing folder is a typo: refused, and nothing is made. --------------
for args in "doreg quillpad.srg --path0 C:\\Q\\" "machine new" "mkdir C:\\Q" "reg import $work/import.reg"; do
  # shellcheck disable=SC2086
  "$ardentix" --machine "$work/no-such/m" $args </dev/null >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -ne 3 ]; then
    fail "--machine under a missing folder: $args exited $status, expected 3"
  elif ! grep -qF "cannot make the machine folder $work/no-such/m: the folder $work/no-such is not there" "$work/err"; then
    fail "--machine under a missing folder: $args did not say why"
  elif [ -e "$work/no-such" ]; then
    fail "--machine under a missing folder: $args made $work/no-such"
  else
    pass
  fi
done
# A new folder in one that is there is made, with or without a last slash.
for folder in "$work/made" "$work/made-slash/"; do
  "$ardentix" --machine "$folder" doreg quillpad.srg --path0 'C:\Q\' </dev/null >"$work/out" 2>&1
  if [ $? -eq 0 ] && [ -f "$folder/registry.reg" ]; then pass; else fail "no machine made in $folder"; fi
done

# --- verify finds the same whether the script was applied before or not. ---------------------------
# The undo removes the value and leaves the key the apply made, empty; a key that held a value of
# its own before is not the script's to remove.
printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Software\Quillpad\Settings]' 'InstallDir=$0' '' \
  '[UNINSTALL]' 'HKEY_LOCAL_MACHINE\Software\Quillpad\Settings=InstallDir' >values.srg
machine=$work/verify
status_case 0 machine new
for state in fresh applied; do
  expect 0 'empty key left: HKEY_LOCAL_MACHINE\Software\Quillpad (and the empty keys below it)' verify values.srg --path0 'C:\Q\'
  if grep -q '^verify: the undo removes the values the apply wrote, and leaves the empty keys' "$work/out"; then
    pass
  else
    fail "verify on the $state machine did not name the empty key in its verdict"
  fi
  status_case 0 doreg values.srg --path0 'C:\Q\'
done
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quillpad]\r\n"Owner"="someone"\r\n' >owner.reg
status_case 0 reg import owner.reg
run verify values.srg --path0 'C:\Q\'
if [ "$status" -eq 0 ] && [ "$(grep 'empty key left' "$work/out")" = \
  'empty key left: HKEY_LOCAL_MACHINE\Software\Quillpad\Settings' ]; then
  pass
else
  fail "verify named a key that holds a value of its own as left empty"
fi
machine=$work/machine

# --- plan and verify show lint's findings for the script first; --strict stops on them. ------------
printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Software\Quillpad]' '@="$0\quillpad.exe" "%1"' '' \
  '[UNINSTALL]' 'HKEY_LOCAL_MACHINE\Software\Quillpad=' >draft.srg
machine=$work/draft
status_case 0 machine new
while IFS='|' read -r want command; do
  # shellcheck disable=SC2086
  run $command draft.srg --path0 'C:\Q\'
  first=$(grep -n 'draft.srg:2:[0-9]*: L006 warning' "$work/out" | head -n 1 | cut -d: -f1)
  ran=$(grep -n 'DoReg returned' "$work/out" | head -n 1 | cut -d: -f1)
  case $command in *--strict*) ran=${ran:-none} ;; esac
  if [ "$status" -ne "$want" ]; then
    fail "$command draft.srg exited $status, expected $want"
  elif [ -z "$first" ] || [ -z "$ran" ]; then
    fail "$command draft.srg did not show lint's finding and the run"
  elif [ "$ran" != none ] && [ "$first" -gt "$ran" ]; then
    fail "$command draft.srg showed lint's findings after the run"
  elif [ "$ran" = none ] && ! grep -q 'nothing was run' "$work/out"; then
    fail "$command draft.srg did not say that --strict stopped it"
  else
    pass
  fi
done <<'EOF'
4|plan doreg
1|plan --strict doreg
0|verify
1|verify --strict
EOF
json_case 4 'any(f["rule"] == "L006" and f["file"] == "draft.srg" for f in r["findings"])' \
  plan --json doreg draft.srg --path0 'C:\Q\'
json_case 1 'any(f["rule"] == "L006" for f in r["findings"]) and r["changes"] == {}' \
  verify --json --strict draft.srg --path0 'C:\Q\'
machine=$work/machine

# --- install-office-support from a host folder registers the add-in from a lasting folder. ---------
machine=$work/office
status_case 0 machine new --office both
mkdir Quillpad-Office
for file in FVN_OF7.DOT FVN_OF7.XLA FVN_OF7.DLL; do printf '%s' "$file" >"Quillpad-Office/$file"; done
expect 0 'copied Quillpad-Office/FVN_OF7.XLA to C:\Program Files\Quillpad-Office\FVN_OF7.XLA' \
  install-office-support Quillpad-Office
if grep -q 'REG_SZ "\\"C:\\\\Program Files\\\\Quillpad-Office\\\\FVN_OF7.XLA\\""' "$work/out" &&
  ! grep -q 'TEMP' "$work/out"; then
  pass
else
  fail "install-office-support registered the add-in from elsewhere than the lasting copy"
fi
error_case 3 "copy it in first (ardentix copy-in / 'C:\Program Files\Example')" install-office-support /
machine=$work/machine

# --- plan's summary counts the file changes its body lists. ----------------------------------------
printf '[Fonts]\r\nquill.ttf=Quill\r\n' >fonts.inf
printf 'not a font' >quill.ttf
while IFS='|' read -r want args; do
  # shellcheck disable=SC2086
  run plan $args
  listed=$(grep -c '^file \(created\|changed\|deleted\) ' "$work/out")
  counted=$(sed -n 's/^plan: .*; \([0-9]*\) file changes\{0,1\}.*/\1/p' "$work/out")
  if [ "$status" -ne "$want" ]; then
    fail "plan $args exited $status, expected $want"
  elif [ "$listed" -ne "${counted:-0}" ]; then
    fail "plan $args lists $listed file changes and counts ${counted:-0}"
  else
    pass
  fi
done <<'EOF'
1|install-fonts fonts.inf --font quill.ttf
4|record-path C:\WINDOWS C:\Quillpad
EOF

# --- Traps: what one part of the tool offers, another takes. ---------------------------------------
# lint's fix for a first draft's line is a line that lints clean, and no finding offers a fragment
# that loses the quotes.
printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Software\Quillpad]' '@="$0\quillpad.exe" "%1"' >first.srg
expect 1 'L021 error' lint first.srg --path0 'C:\Q\'
fixed=$(sed -n "s/.*L021 error: .*for quotes that are meant to stay: '\(.*\)'\$/\1/p" "$work/out")
if [ "$fixed" != '`$0quillpad.exe` `%1`' ]; then fail "L021 offered '$fixed'"; else pass; fi
if grep 'L006' "$work/out" | grep -q 'Write'; then fail "L006 offered a fragment of a quoted text"; else pass; fi
printf '%s\r\n' '[HKEY_LOCAL_MACHINE\Software\Quillpad]' "@=$fixed" >fixed.srg
run lint fixed.srg --path0 'C:\Q\'
if grep -q 'L006\|L021\|L022' "$work/out"; then fail "lint's fix does not lint clean"; else pass; fi
# An empty or comment-only script applies nothing: lint warns (exit 0).
: >empty.srg
printf '; Quillpad\r\n' >comments.srg
for script in empty.srg comments.srg; do
  expect 0 "$script:1:1: L028 warning: the script holds no section" lint "$script"
done
# mkdir says what it did; a hint to make a folder can be pasted as it stands.
expect 0 'folder created C:\Program Files\Quillpad' mkdir 'C:\Program Files\Quillpad'
expect 0 'folder already there: C:\Program Files\Quillpad' mkdir 'C:\Program Files\Quillpad'
expect 1 "(make it first: ardentix mkdir 'C:\Program Files\Missing')" \
  record-path 'C:\Program Files\Missing' 'C:\x'
# An option written with one dash is named as the option meant.
error_case 2 "'-path0' is no option: options start with two dashes, as in --path0" \
  doreg quillpad.srg -path0 'C:\Q\'
error_case 2 "'-path0=C:\Q\' is no option" doreg quillpad.srg '-path0=C:\Q\'
# convert's help and its refusal of --output - for --to reg say the same.
error_case 2 '--output - writes a script to stdout; --to reg writes two files' \
  convert quillpad.srg --to reg --output -
expect 0 'a script only: --to reg writes two files' convert --help
# check-apps' help names the window classes it looks for.
run check-apps --help
for class in FolvanSetup DAzadiWindow TFolvanWindow OpusApp XLMAIN 'Microsoft Exchange 4.0 Viewer' \
  rctrl_renwnd32; do
  if tr '\n' ' ' <"$work/out" | grep -qF "$class"; then pass; else fail "check-apps --help lacks $class"; fi
done

finish "new user"
