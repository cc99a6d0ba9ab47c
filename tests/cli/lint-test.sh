#!/bin/sh
# ardentix lint run as a process: one fixture per rule, each declaring the findings it must give
# in comment lines ("; expect LINE RULE SEVERITY"); the example against golden text and JSON;
# the output forms, several files in one call; exit statuses and usage errors.
# usage: lint-test.sh ARDENTIX EXAMPLES_DIR FIXTURE_DIR
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 ARDENTIX EXAMPLES_DIR FIXTURE_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
examples=$(absolute "$2")
fixtures=$(absolute "$3")
golden=$fixtures

# lint needs no machine: give it one that cannot exist, to show that it does not open it.
run() {
  "$ardentix" --machine "$work/no-machine" lint "$@" >"$work/out" 2>"$work/err"
  status=$?
}

# Findings are named relative to the fixture folder, as a user in it would type them.
cd "$fixtures" || exit 2
for fixture in *.srg register/FOLVAN.SRG; do
  grep -a '^; expect ' "$fixture" | sed 's/^; expect //; s/\r$//' | sort >"$work/want"
  if grep -q ' error$' "$work/want"; then want_status=1; else want_status=0; fi
  run "$fixture"
  # The summary line ends the findings when there are any.
  if [ -s "$work/want" ]; then
    last=$(tail -n 1 "$work/out")
    case $last in
      "1 file checked: "*) sed -i '$d' "$work/out" ;;
      *) fail "lint $fixture ended without its summary line: $last"; continue ;;
    esac
  fi
  sed -E 's/^[^:]*:([0-9]+):[0-9]+: (L[0-9]+ (error|warning|note)): .*/\1 \2/' "$work/out" |
    sort >"$work/got"
  if [ "$status" -ne "$want_status" ]; then
    fail "lint $fixture exited $status, expected $want_status"
  elif ! diff -u "$work/want" "$work/got" >"$work/diff"; then
    cat "$work/diff"
    fail "lint $fixture gave other findings than it expects"
  elif grep -qv "^$fixture:[0-9]*:[0-9]*: L[0-9]* \(error\|warning\|note\): ." "$work/out"; then
    fail "lint $fixture printed a line that is not a finding"
  elif [ -s "$work/err" ]; then
    fail "lint $fixture wrote to stderr"
  else
    pass
  fi
done
if [ -e "$work/no-machine" ]; then fail "lint made a machine"; fi

# Every rule has a fixture named for it that expects it.
"$ardentix" lint --rules >"$work/rules"
for rule in $(cut -c1-4 "$work/rules"); do
  if cat "$rule"-*.srg 2>/dev/null | grep -q "^; expect [0-9]* $rule "; then
    pass
  else
    fail "rule $rule has no fixture $rule-*.srg that expects it"
  fi
done


# The output forms, several files in one call: text, gcc with its columns, JSON.
golden_case 0 left-behind.out L024-left-behind.srg
golden_case 1 quotes.gcc --format gcc L021-reader-quotes.srg L022-engine-quote.srg
golden_case 0 several.json --json L025-removes-nothing.srg clean.srg
golden_case 1 quotes.gcc --format=gcc L021-reader-quotes.srg L022-engine-quote.srg

# A file that cannot be read is named, the others are still checked, and it decides the status.
run clean.srg "$work/missing.srg" L023-uninstall-list.srg
if [ "$status" -eq 3 ] && grep -q "cannot read the script $work/missing.srg: no such file" "$work/err" &&
  [ "$(tail -n 1 "$work/out")" = "2 files checked: 0 errors, 4 warnings, 0 notes" ]; then
  pass
else
  fail "lint with a missing file among others gave status $status"
fi

# The shipped examples are clean, or carry each deliberate disable with its reason.
cd "$examples" || exit 2
run example.srg nsis/sample.srg
if [ "$status" -eq 0 ] && [ "$(cat "$work/out")" = "2 files checked: 0 errors, 0 warnings, 0 notes" ]; then
  pass
else
  fail "the shipped examples are not lint-clean (status $status)"
fi
example=example.srg

error_case 2 'ardentix: lint needs a script file'
error_case 3 'ardentix: cannot read the script' "$work/missing.srg"
error_case 3 'is a folder' "$work"
error_case 2 "ardentix: --code-page takes 1251 or 1252, not '866'" "$example" --code-page 866
error_case 2 'ardentix: --path0 needs a value' "$example" --path0
error_case 2 "ardentix: unknown option '--strict' for lint" "$example" --strict
error_case 2 'ardentix: lint --rules takes nothing else' --rules "$example"
error_case 2 "ardentix: --format takes text, gcc or json, not 'xml'" "$example" --format xml
error_case 2 'ardentix: --json and --format gcc ask for two forms' "$example" --json --format gcc

# doreg and undoreg say in lint's words why a run returned 0, and name a script that does nothing.
runs=$fixtures/run
run() {
  "$ardentix" --machine "$work/machine" "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
}
expect 1 "stopped at line 4: L004 '\$G' in the data is no macro" doreg "$runs/stops.srg"
expect 1 "stopped at line 7: L001 the key name 'HKCU\\Software\\Meridane\\Stops' begins with no root" \
  undoreg "$runs/stops.srg"
expect 1 "stopped at line 7: L014 the key path is empty, so the entry names the root key HKEY_CURRENT_USER" \
  undoreg "$fixtures/L014-root-key-itself.srg"
expect 1 "stopped at line 2: the data does not expand here ('\$*0missing'): a short form (\$*) needs its path" \
  doreg "$runs/short-form.srg" --path0 'C:\Nowhere\'
expect 3 'cannot read the script C:\missing.srg: there is no such file' doreg 'C:\missing.srg'
run doreg "$work/nothere.srg"
if grep -q "cannot read the script $work/nothere.srg: No such file or directory" "$work/err"; then
  pass
else
  fail "doreg did not name a missing host script as missing"
fi
expect 0 'empty.srg is empty: the reader finds no section in it, and UndoReg returns 1' \
  undoreg "$runs/empty.srg"
expect 0 'short-form.srg has no UNINSTALL section: UndoReg returns 1 for it and removes nothing' \
  undoreg "$runs/short-form.srg"
expect 0 'warning: line 1: the file begins with a UTF-8 byte-order mark' doreg "$runs/byte-order-mark.srg"
# A run with nothing to explain says nothing more.
expect 0 '' doreg "$examples/nsis/sample.srg" --path0 'C:\Sample\' --path4 'C:\Data\'
if grep -q '^\(note\|warning\|stopped\)' "$work/out"; then fail "a clean run was explained"; fi
expect 0 'script C:\Nowhere\FOLVAN.SRG does not exist' register 'C:\Nowhere'

# A whole script as the manual teaches it, from lint to uninstall: lint is clean (above), plan
# shows what doreg then does, verify finds nothing, and undoreg leaves the registry as it was.
# (The model machine's user hive starts without Software, which every real one has.)
walk=$fixtures/walkthrough.srg
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n' >"$work/user.reg"
rm -rf "$work/machine"
status_case 0 machine new --from "$work/user.reg"
status_case 0 mkdir 'C:\Program Files\Vandex'
status_case 0 show
cp "$work/out" "$work/before"
status_case 4 plan doreg "$walk" --path0 'C:\Program Files\Vandex\'
sed '$d' "$work/out" >"$work/planned"
expect 0 '+ "MaxUndo" REG_DWORD 0x00000040 (64)' doreg "$walk" --path0 'C:\Program Files\Vandex\'
if diff -u "$work/planned" "$work/out"; then pass; else fail "doreg did otherwise than plan showed"; fi
expect 0 'verify: the undo removes what the apply wrote' verify "$walk" --path0 'C:\Program Files\Vandex\'
status_case 0 undoreg "$walk" --path0 'C:\Program Files\Vandex\'
status_case 0 show
if diff -u "$work/before" "$work/out"; then pass; else fail "undoreg left something behind"; fi

run lint --rules
if [ "$status" -eq 0 ] && [ "$(grep -c '^L0[0-9][0-9]  ' "$work/out")" -eq 28 ]; then
  pass
else
  fail "lint --rules gave status $status"
fi

"$ardentix" lint --help >"$work/out" 2>"$work/err"
if [ $? -eq 0 ] && grep -q 'lint FILE' "$work/out"; then pass; else fail "lint --help"; fi

finish
