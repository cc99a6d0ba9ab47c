#!/bin/sh
# ardentix lint run as a process: one fixture per rule, each declaring the findings it must give
# in comment lines ("; expect LINE RULE SEVERITY"); the example against golden text and JSON;
# exit statuses and usage errors.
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
  sed -E 's/^[^:]*:([0-9]+): (L[0-9]+ (error|warning)): .*/\1 \2/' "$work/out" | sort >"$work/got"
  if [ "$status" -ne "$want_status" ]; then
    fail "lint $fixture exited $status, expected $want_status"
  elif ! diff -u "$work/want" "$work/got" >"$work/diff"; then
    cat "$work/diff"
    fail "lint $fixture gave other findings than it expects"
  elif grep -qv "^$fixture:[0-9]*: L[0-9]* \(error\|warning\): ." "$work/out"; then
    fail "lint $fixture printed a line that is not a finding"
  elif [ -s "$work/err" ]; then
    fail "lint $fixture wrote to stderr"
  else
    pass
  fi
done
if [ -e "$work/no-machine" ]; then fail "lint made a machine"; fi


cd "$examples/.." || exit 2
example=$(basename "$examples")/example.srg
golden_case 0 example.out "$example"
golden_case 0 example.json --json "$example"

error_case 2 'ardentix: lint needs a script file'
error_case 3 'ardentix: cannot read the script' "$work/missing.srg"
error_case 3 'ardentix: cannot read the script' "$work"
error_case 2 'ardentix: lint takes at most one operand' "$example" "$example"
error_case 2 "ardentix: --code-page takes 1251 or 1252, not '866'" "$example" --code-page 866
error_case 2 'ardentix: --path0 needs a value' "$example" --path0
error_case 2 "ardentix: unknown option '--strict' for lint" "$example" --strict
error_case 2 'ardentix: lint --rules takes nothing else' --rules "$example"

run --rules
if [ "$status" -eq 0 ] && [ "$(grep -c '^L0[0-9][0-9]  ' "$work/out")" -eq 20 ]; then
  pass
else
  fail "lint --rules gave status $status"
fi

"$ardentix" lint --help >"$work/out" 2>"$work/err"
if [ $? -eq 0 ] && grep -q 'lint FILE' "$work/out"; then pass; else fail "lint --help"; fi

finish
