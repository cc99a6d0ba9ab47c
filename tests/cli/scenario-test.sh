#!/bin/sh
# ardentix test: the shipped scenarios pass and write a JUnit report a real XML parser reads;
# a changed expectation fails with the step, the expectation and a diff; --update rewrites
# exactly the golden files that differ; mistakes in a scenario are said with file, line and key;
# no temporary machine is left behind.
# usage: scenario-test.sh ARDENTIX EXAMPLES_DIR
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 ARDENTIX EXAMPLES_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
examples=$(absolute "$2")

# Temporary machines go here, so that anything left behind shows.
TMPDIR=$work/tmp
export TMPDIR
mkdir "$TMPDIR"

# A copy of the examples: --update writes into it, never into the sources.
cp -R "$examples" "$work/examples"
scenarios=$work/examples/scenarios
cd "$work" || exit 2

# junit_case FILE TESTS FAILURES ERRORS: FILE parses as XML with those counts, one testcase per
# test, a <failure> in each failed one.
junit_case() {
  if python3 - "$@" >"$work/check" 2>&1 <<'EOF'; then pass; else fail "JUnit report $1: $(cat "$work/check")"; fi
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
tests, failures, errors = (int(n) for n in sys.argv[2:5])
suites = root.findall("testsuite")
cases = root.findall("testsuite/testcase")
assert root.tag == "testsuites" and len(suites) == 1, root.tag
assert len(cases) == tests and int(suites[0].get("tests")) == tests, len(cases)
assert len(root.findall("testsuite/testcase/failure")) == failures == int(suites[0].get("failures"))
assert len(root.findall("testsuite/testcase/error")) == errors == int(suites[0].get("errors"))
for case in cases:
    assert case.get("name") and case.get("classname") and float(case.get("time")) >= 0
    for failure in case.findall("failure"):
        assert failure.get("message").startswith("step ") and failure.text, failure.attrib
EOF
}

# contains TEXT...: each TEXT is a line, or part of one, of the last run's stdout.
contains() {
  for text in "$@"; do
    if ! grep -qF -- "$text" "$work/out"; then
      fail "ardentix test did not print '$text'"
      return
    fi
  done
  pass
}

# ---- The shipped scenarios pass, each on one line; so does the one beside the NSIS setup.
shipped=$(ls "$scenarios"/*.toml | wc -l)
all=$((shipped + $(ls "$work/examples/nsis"/*.toml | wc -l)))
run test "$scenarios" "$work/examples/nsis" --junit "$work/shipped.xml"
if [ "$status" -eq 0 ] && [ "$(grep -c '^PASS ' "$work/out")" -eq "$all" ]; then pass; else
  fail "the shipped scenarios did not all pass ($status)"
fi
contains "$all passed, 0 failed, 0 could not run" "PASS  NSIS sample setup"
junit_case "$work/shipped.xml" "$all" 0 0

# ---- A changed expectation fails with its step, what was expected and the diff.
# Each row: scenario | the change (sed) | lines the report holds.
while IFS='|' read -r name change texts; do
  [ -n "$name" ] || continue
  sed "$change" "$scenarios/$name.toml" >"$scenarios/changed.toml"
  if cmp -s "$scenarios/$name.toml" "$scenarios/changed.toml"; then
    fail "the change $change does not apply to $name"
    continue
  fi
  run test "$scenarios/changed.toml"
  if [ "$status" -ne 1 ]; then fail "$name with $change exited $status, expected 1"; continue; fi
  old_ifs=$IFS
  IFS=';'
  # shellcheck disable=SC2086
  set -- $texts
  IFS=$old_ifs
  contains "FAIL  " "$@"
done <<'EOF'
first-install|s/Level = 10/Level = 11/|step 1 (DoReg): expected the value "Level" in HKEY_LOCAL_MACHINE\Software\Meridane\Example;    - "Level"=dword:0000000b;    + "Level"=dword:0000000a;      "Path"="C:\\Program Files\\Example\\"
first-install|s/result = 1/result = 0/|step 1 (DoReg): expected returns 0;- result 0;+ result 1
reinstall|s/OldSetting = "kept"/OldSetting = false/|expected the value "OldSetting" in HKEY_LOCAL_MACHINE;+ "OldSetting"="kept"
reinstall|s/Other = "another program's"/Other = "x"/|expected the value "Other" (and no other) in HKEY_CURRENT_USER\Software\Meridane\Shared;- "Other"="x";+ "Other"="another program's"
uninstall|/^except/d|step 2 (UndoReg): expected the machine as it started (clean = true);+ created HKEY_CURRENT_USER\Software\Meridane
word-running|s/answer = "cancel"/answer = "retry"/|step 2 (CheckApplicationsActive) 'Word started again, Cancel': expected 1 message box shown;- box with "Microsoft Word" -> retry;Microsoft Word." -> cancel
word-running|s/running = \["OpusApp"\]/running = []/|step 2 (CheckApplicationsActive) 'Word started again, Cancel': expected returns 0;+ result 1
office-older-addin|s/^text = "template"/text = "templates"/|step 1 (InstallOfficeSupport): expected the bytes of C:\MSOFFICE\WINWORD\STARTUP\FVN_OF7.DOT;- templates;+ template
office-older-addin|s/^absent = true/size = 3/|expected the file C:\MSOFFICE\WINWORD\STARTUP\FVN_WW7.DOT;- C:\MSOFFICE
fonts|s/ArdentixSampleSans.ttf'\]/Missing.ttf']/|expected the font Missing.ttf loaded;- Missing.ttf;+ C:\WINDOWS\FONTS\ArdentixSampleSans.ttf
fonts|s/^value = "Ardentix Sample Sans"/value = "Other"/|expected [FontSubstitutes] Ardentix Sample Serif in win.ini;- [FontSubstitutes] Ardentix Sample Serif=Other;+ [FontSubstitutes] Ardentix Sample Serif=Ardentix Sample Sans
EOF
rm -f "$scenarios/changed.toml"

# A failed run's JUnit report names the step in its failure; --json carries the same facts.
sed 's/Level = 10/Level = 11/' "$scenarios/first-install.toml" >"$scenarios/changed.toml"
run test "$scenarios" --junit "$work/failed.xml"
if [ "$status" -eq 1 ]; then pass; else fail "a failed scenario among passing ones exited $status"; fi
junit_case "$work/failed.xml" $((shipped + 1)) 1 0
json_case 1 'r["command"] == "test" and r["result"]["failed"] == 1 and r["result"]["passed"] == '"$shipped"' and [s["failures"][0]["step"] for s in r["result"]["scenarios"] if s["outcome"] == "failed"] == ["step 1 (DoReg)"]' \
  test "$scenarios" --json
rm -f "$scenarios/changed.toml"

# --filter runs the scenarios whose name holds NAME; none matching is no pass.
run test "$scenarios" --filter WORD
if [ "$status" -eq 0 ] && [ "$(grep -c '^PASS ' "$work/out")" -eq 1 ]; then pass; else
  fail "--filter WORD ran other than the one Word scenario ($status)"
fi
expect 1 "no scenario to run matches --filter nothing" test "$scenarios" --filter nothing

# ---- --update rewrites exactly the golden files that differ, and names them.
cp "$scenarios/first-install.reg" "$work/first-install.reg"
sed 's/first-install.reg/same.reg/' "$scenarios/first-install.toml" >"$scenarios/same.toml"
cp "$scenarios/first-install.reg" "$scenarios/same.reg"
touch -d '2001-01-01' "$scenarios/same.reg"
sed 's/dword:0000000a/dword:0000000c/' "$work/first-install.reg" >"$scenarios/first-install.reg"
run test "$scenarios"
if [ "$status" -eq 1 ]; then pass; else fail "a changed golden file exited $status"; fi
contains "step 1 (DoReg): expected the registry as in $scenarios/first-install.reg" \
  '    - "Level"=dword:0000000c' '    + "Level"=dword:0000000a'
run test "$scenarios" --update
if [ "$status" -eq 0 ] && [ "$(grep -c '  updated ' "$work/out")" -eq 1 ]; then pass; else
  fail "--update did not name one golden file ($status)"
fi
contains "  updated $scenarios/first-install.reg"
if cmp -s "$work/first-install.reg" "$scenarios/first-install.reg"; then pass; else
  fail "--update did not write the registry as it is into first-install.reg"
fi
if [ -z "$(find "$scenarios/same.reg" -newer "$work/first-install.reg")" ]; then pass; else
  fail "--update rewrote same.reg, which did not differ"
fi
expect 0 "" test "$scenarios"
rm -f "$scenarios/same.toml" "$scenarios/same.reg"

# A golden file written by hand may name keys by HKEY_CLASSES_ROOT, as the registry editor does.
printf 'REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\Example.Document\\shell\\open\\command]\r\n@="\\"C:\\\\Program Files\\\\Example\\\\example.exe\\" \\"%%1\\""\r\n' \
  >"$scenarios/classes.reg"
sed 's/golden = .*/golden = "classes.reg"/' "$scenarios/first-install.toml" >"$scenarios/classes.toml"
expect 0 "1 passed, 0 failed" test "$scenarios/classes.toml"
rm -f "$scenarios/classes.toml" "$scenarios/classes.reg"

# ---- A mistake in a scenario: exit 3, an ERROR line naming the file, line, column and key.
# Each row: the scenario's text (\n between lines) | what the ERROR line holds.
printf 'REGEDIT4\r\n\r\nnot a key line\r\n' >"$work/broken.reg"
while IFS='|' read -r text message; do
  [ -n "$text" ] || continue
  printf "$text\n" >"$work/bad.toml"
  run test bad.toml
  if [ "$status" -ne 3 ]; then fail "'$text' exited $status, expected 3"; continue; fi
  contains "ERROR bad.toml:$message"
done <<'EOF'
[[step]]\ncall = "DoRegs"|2:8: unknown step 'DoRegs' (a step calls one of DoReg, UndoReg,
[[step]]\ncall = "DoReg"\nscript = 'C:\\a.srg'\nscirpt = 1|4:1: unknown field 'scirpt' in step 1 (DoReg) (DoReg takes script, path0, path4, flag; any step may have call, name, result, running
[[step]]\ncall = "Internal010"\nfolder = 'C:\\x'|3:1: unknown field 'folder' in step 1 (Internal010) (Internal010 takes no arguments; any step may have call, name
[machine]\nramdisk = true\n[[step]]\ncall = "Internal010"|2:1: unknown field 'ramdisk' in [machine]
[[step]]\ncall = "DoReg"|1:1: step 1 (DoReg) needs script
[[step]]\ncall = "Internal015"\nresult = 0|3:10: result = 0: Internal015 cannot return it (it returns 1)
[[step]]\ncall = "GetFolder"\ncode = "B"\nresult = 2|4:10: result = 2: GetFolder cannot return it (it returns 0 or 1)
[[step]]\ncall = "DoReg"\nscript = 'D:\\a.srg'|3:10: script = 'D:\a.srg' is outside the temporary machine: the machine has only the drive C:
[[step]]\ncall = "Internal007"\nlist = '/etc/fonts.ini'|3:8: list = '/etc/fonts.ini' is outside the temporary machine
[machine]\nfiles = [{ path = 'C:\\NUL', text = "x" }]\n[[step]]\ncall = "Internal010"|2:19: path = 'C:\NUL' is outside the temporary machine
[machine]\nfiles = [{ path = 'C:\\A.SRG', host = "nothing.srg" }]\n[[step]]\ncall = "Internal010"|2:38: missing file ./nothing.srg
[[step]]\ncall = "Internal010"\ngolden = "nothing.reg"|3:10: missing file ./nothing.reg
[[step]]\ncall = "Internal010"\ngolden = "broken.reg"|3:10: ./broken.reg:3:
[[step]]\ncall = "Internal010"\nanswers = ["close:OpusApp"]|3:11: answers: a close:CLASS needs retry or cancel after it
[[step]]\ncall = "Internal010"\n[[step.registry]]\nkey = 'HKLM\\X'\nvalue = 1|5:1: unknown field 'value' in registry
name = "no steps"|1:1: the scenario has no [[step]]
[[step]]\ncall = "DoReg"\nscript = a.srg|3:10: Error while parsing value: could not determine value type (a text goes in quotes
[[step]\ncall = "DoReg"|1:
EOF

# A scenario that does not exist, beside one that passes: exit 3, and the other still runs.
# Both are in the JUnit report, the one that could not run as an error.
run test "$scenarios/fonts.toml" nothing.toml bad.toml --junit "$work/errors.xml"
if [ "$status" -eq 3 ]; then pass; else fail "a missing scenario file exited $status, expected 3"; fi
contains "ERROR nothing.toml: no such scenario file or folder" "PASS  fonts with substitutes" \
  "ERROR bad.toml:1:"
junit_case "$work/errors.xml" 3 0 2

# Each scenario starts on its own fresh machine: what one leaves, the next does not see.
mkdir "$work/apart"
cp "$examples/example.srg" "$work/apart/example.srg"
printf '%s\n' "[machine]" "files = [{ path = 'C:\\E.SRG', host = \"example.srg\" }]" \
  "[[step]]" 'call = "DoReg"' "script = 'C:\\E.SRG'" 'result = 1' >"$work/apart/a.toml"
printf '%s\n' "[[step]]" 'call = "Internal010"' "[[step.registry]]" \
  "key = 'HKLM\\Software\\Meridane\\Example'" 'absent = true' \
  "[[step.files]]" "path = 'C:\\E.SRG'" 'absent = true' >"$work/apart/b.toml"
expect 0 "2 passed, 0 failed" test "$work/apart"

# A saved machine as the start: the scenario plays on a copy, and the machine stays as it was.
run machine new --window OpusApp
machine_state() { (cd "$machine" && find . -type f ! -name machine.lock -exec cksum {} + | sort); }
machine_state >"$work/saved-before"
printf '%s\n' 'from = "machine"' '[[step]]' 'call = "CheckApplicationsActive"' \
  'answers = ["close:OpusApp", "retry"]' 'result = 1' 'boxes = [{ text = "Microsoft Word" }]' \
  '[[step]]' 'call = "Internal012"' "folder = 'C:\\'" "path = 'C:\\x.exe'" 'result = 1' \
  >"$work/from.toml"
sed -i 's/^from = "machine"$/[machine]\nfrom = "machine"/' "$work/from.toml"
expect 0 "PASS  from (" test "$work/from.toml"
machine_state >"$work/saved-after"
if cmp -s "$work/saved-before" "$work/saved-after"; then pass; else
  fail "a scenario played from the saved machine changed it"
fi
printf '[machine]\nfrom = "nothing"\n[[step]]\ncall = "Internal010"\n' >"$work/from.toml"
expect 3 "from.toml:2:8: from = 'nothing': ./nothing holds no saved machine" test from.toml

# Every temporary machine is gone.
if [ -z "$(ls -A "$TMPDIR")" ]; then pass; else fail "test left $(ls "$TMPDIR")"; fi

finish "scenario-test"
