#!/bin/sh
# The shipped scenarios against the real library under Wine: ardentix.exe test plays each one on
# the prefix's own registry, files and windows, and must pass, with the same verdict per scenario
# as the Linux command gives on its model machine (when that is built). Its JUnit report must
# parse, a changed expectation must fail naming the step, and the prefix must be left as it was.
# usage: scenario-wine-test.sh WINE_RUN PREFIX WINEARCH ARDENTIX_EXE EXAMPLES [ARDENTIX]
set -u

if [ $# -ne 5 ] && [ $# -ne 6 ]; then
  echo "usage: $0 WINE_RUN PREFIX WINEARCH ARDENTIX_EXE EXAMPLES [ARDENTIX]" >&2
  exit 2
fi
wine_run=$1 prefix=$2 arch=$3 exe=$4 examples=$5 native=${6:-}
. "$(dirname "$0")/common.sh"
echo "scenario-wine: running the ${arch#win}-bit ardentix.exe and Ardentix.dll under Wine ($arch prefix)"

run() {
  "$wine_run" "$prefix" "$arch" "$exe" "$@" </dev/null >"$work/raw" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/raw" >"$work/out"
}
wine_path() { printf 'Z:%s\n' "$1" | tr / '\\'; }

# The keys and folders the shipped scenarios write, as the prefix holds them (other tests in the
# prefix may have made some): the same before and after a run, which puts back what it changed.
state() {
  for key in 'HKLM\Software\Meridane' 'HKCU\Software\Meridane' 'HKLM\Software\Ardentix Sample' \
    'HKLM\Software\Classes\Example.Document'; do
    echo "$key:"
    "$wine_run" "$prefix" "$arch" reg query "$key" /s 2>/dev/null | tr -d '\r'
  done
  for folder in SETUP TRANS 'Program Files/Example' 'Program Files/Ardentix Sample'; do
    if [ -e "$prefix/drive_c/$folder" ]; then (cd "$prefix/drive_c" && find "$folder" | sort); fi
  done
}
leftovers() {
  state >"$work/state.after"
  diff "$work/state.before" "$work/state.after" | grep '^[<>]' | head -5
}

# Copied, so that the changed expectation below does not touch the shipped files.
cp -R "$examples/scenarios" "$work/scenarios"
cp -R "$examples/nsis" "$work/nsis"
cp "$examples/example.srg" "$work/example.srg"
scenarios=$(wine_path "$work/scenarios")
nsis=$(wine_path "$work/nsis")

# --- The shipped scenarios pass, and the JUnit report is one a JUnit reader accepts. ------------
state >"$work/state.before"
run test --junit "$(wine_path "$work/report.xml")" "$scenarios" "$nsis"
if [ "$status" -eq 0 ] && grep -q '^7 passed, 0 failed, 0 could not run$' "$work/out"; then
  pass
else
  fail "ardentix.exe test on the shipped scenarios exited $status"
fi
if python3 -c '
import sys, xml.etree.ElementTree as tree
suites = tree.parse(sys.argv[1]).getroot()
cases = suites.findall("./testsuite/testcase")
sys.exit(not (suites.tag == "testsuites" and suites.get("tests") == "7" and len(cases) == 7
              and not any(case.find("failure") is not None for case in cases)))' "$work/report.xml"
then pass; else fail "the JUnit report does not parse as 7 passing cases"; fi
what=$(leftovers)
if [ -z "$what" ]; then pass; else fail "the scenarios left in the prefix: $what"; fi

# --- The same verdicts as on the model machine. --------------------------------------------------
verdicts() {
  python3 -c '
import json, sys
for scenario in json.load(open(sys.argv[1]))["result"]["scenarios"]:
    print(scenario["name"], scenario["outcome"])' "$1" | sort
}
if [ -n "$native" ]; then
  run test --json "$scenarios" "$nsis"
  verdicts "$work/out" >"$work/wine.verdicts"
  "$native" test --json "$work/scenarios" "$work/nsis" >"$work/model.json" 2>"$work/model.err"
  verdicts "$work/model.json" >"$work/model.verdicts"
  if [ -s "$work/wine.verdicts" ] && diff "$work/model.verdicts" "$work/wine.verdicts" >"$work/diff"; then
    pass
  else
    fail "the verdicts differ between the model and Wine: $(cat "$work/diff")"
  fi
else
  echo "scenario-wine: no native ardentix built; the model's verdicts are not compared"
fi

# --- A changed expected value fails, naming the step and the value; nothing is left behind. ------
sed "s/Level = 10/Level = 11/" "$work/scenarios/first-install.toml" >"$work/changed.toml"
cp "$work/scenarios/first-install.reg" "$work/first-install.reg"
sed -i 's|host = "../example.srg"|host = "example.srg"|' "$work/changed.toml"
run test "$(wine_path "$work/changed.toml")"
if [ "$status" -eq 1 ] && grep -qF 'step 1 (DoReg): expected the value "Level" in HKEY_LOCAL_MACHINE\Software\Meridane\Example' "$work/out" &&
  grep -qF -- '- "Level"=dword:0000000b' "$work/out" && grep -qF -- '+ "Level"=dword:0000000a' "$work/out"; then
  pass
else
  fail "a changed value under Wine gave status $status"
fi
what=$(leftovers)
if [ -z "$what" ]; then pass; else fail "a failing scenario left in the prefix: $what"; fi

finish scenario-wine
