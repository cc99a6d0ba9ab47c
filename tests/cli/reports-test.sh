#!/bin/sh
# What the command's reports show, run as processes: stored strings and names escaped so they
# cannot be misread, bytes decoded in the code page asked for, every value type by name, the
# trace's stop mark, verify on a machine where the script is already applied, JSON that parses,
# and the command-line conventions (help without side effects, options anywhere, colour).
# usage: reports-test.sh ARDENTIX FIXTURE_DIR
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 ARDENTIX FIXTURE_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
fixtures=$(absolute "$2")
golden=$fixtures

notex='C:\NoteX\'
stored=$fixtures/stored.srg

# The stored value of each association, shown the same in every report that shows values: the
# reader took the outer quotes off the first, the engine the last quote off the second.
expect 0 'made a fresh machine' machine new
for command in "plan doreg" "plan undoreg" doreg verify; do
  case $command in
    "plan undoreg") want=0 ;;
    "plan doreg") want=4 ;;
    *) want=0 ;;
  esac
  # shellcheck disable=SC2086 # the words of the command
  run $command "$stored" --path0 "$notex"
  if [ "$status" -ne "$want" ]; then
    fail "$command exited $status, expected $want"
  elif [ "$command" = "plan undoreg" ]; then
    pass
  elif grep -qF '@ REG_SZ "C:\\NoteX\\notex.exe\" \"%1"' "$work/out" &&
    grep -qF '@ REG_SZ "\"C:\\NoteX\\app.exe\" \"%1"' "$work/out" &&
    grep -qF '"Say \"\"hi\"\"" REG_SZ "x"' "$work/out" &&
    grep -qF '"Name" REG_SZ "Café"' "$work/out" &&
    grep -qF '"Odd" REG_SZ "a\x81b"' "$work/out"; then
    pass
  else
    fail "$command does not show the stored strings escaped"
  fi
done
# doreg ran on the machine above; after it, the whole registry and one report as golden text.
golden_case 0 show-stored.reg show
run reg export 'HKCU\Software\Meridane\Display'
if grep -qF "$(printf '"Name"="Caf\351"')" "$work/out"; then pass; else fail "reg export lost the stored byte"; fi
# The same bytes in code page 1251, either form of the option.
expect 0 '"Name"="Cafй"' show --code-page 1251
expect 0 '"Odd"="aЃb"' show --code-page=1251
# A tab in stored data looks the same in show as in the report of the import that stored it.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Meridane\\Tab]\r\n"Tab"="a\tb"\r\n' \
  >"$work/tab.reg"
expect 0 '"Tab" REG_SZ "a\tb"' reg import "$work/tab.reg"
expect 0 '"Tab"="a\tb"' show
error_case 2 "--code-page takes 1251 or 1252, not '866'" show --code-page 866
# Every command that takes a code page reads it by the one rule and says the same.
for args in "plan --code-page 866 doreg x.srg" "convert x.reg --code-page 866" \
  "machine new --code-page 866" "reg export --code-page 866" "lint x.srg --code-page=866"; do
  # shellcheck disable=SC2086 # the words of the case
  error_case 2 "--code-page takes 1251 or 1252, not '866'" $args
done
error_case 2 '--json is for reg import' reg export --json

# verify on the machine where doreg already applied the script: its own values are no damage,
# and the undo is still checked from there.
run verify "$stored" --path0 "$notex"
if [ "$status" -eq 0 ] && grep -q '^the script is already applied on this machine' "$work/out" &&
  grep -qF 'already applied: value "Odd" of HKEY_CURRENT_USER\Software\Meridane\Display' \
    "$work/out" && ! grep -q '^collateral:' "$work/out"; then
  pass
else
  fail "verify after doreg"
fi
# A value the script writes and its undo keeps is a leftover on an applied machine too.
printf '[HKEY_CURRENT_USER\\Software\\Leaky]\nKept=one\nGone=two\n[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\Leaky=Gone\n' >"$work/leaky.srg"
expect 0 '' doreg "$work/leaky.srg"
expect 1 'leftover: value "Kept" of HKEY_CURRENT_USER\Software\Leaky = REG_SZ "one" (already applied, and the undo keeps it)' \
  verify "$work/leaky.srg"
# A value there before with other data than the script writes is still collateral.
printf '[HKEY_CURRENT_USER\\Software\\Leaky]\nKept=changed\n[UNINSTALL]\nHKEY_CURRENT_USER\\Software\\Leaky=Kept\n' >"$work/other.srg"
expect 1 'collateral: value "Kept" of HKEY_CURRENT_USER\Software\Leaky existed before and was deleted' \
  verify "$work/other.srg"
run verify --help
if grep -q 'on a copy of the machine as it is now' "$work/out"; then pass; else fail "verify --help"; fi

# Types REGEDIT4 can only write in hex are named and decoded in every report, and show says in a
# comment what each holds.
golden_case 0 import-types.out reg import "$fixtures/types.reg"
for line in '"Expand"=hex(2):25,50,41,54,48,25,5c,78,00' '; REG_EXPAND_SZ "%PATH%\\x"' \
  '; REG_MULTI_SZ ["a", "b\""]' '; REG_QWORD 0x0000000000000001 (1)' '; REG_MULTI_SZ []' \
  '; REG_SZ "a\r\nb"'; do
  expect 0 "$line" show
done

# The trace marks the entry at which a run stopped, and the entries it never reached (the
# script named from its own folder, as the golden text shows it).
cp "$fixtures/stop.srg" "$work/stop.srg"
cd "$work" || exit 2
golden_case 1 trace-stop.out doreg stop.srg --trace
golden_case 1 trace-stop-undo.out undoreg stop.srg --trace
# An entry whose key or value name fails to expand deletes nothing, and its arrow says so.
printf '[UNINSTALL]\r\nHKEY_CURRENT_USER\\$G=\r\nHKEY_CURRENT_USER\\Software\\Stop=$G\r\n' >unexpanded.srg
for entry in 'HKEY_CURRENT_USER\$G=' 'HKEY_CURRENT_USER\Software\Stop=$G'; do
  run undoreg unexpanded.srg --trace
  if grep -qF -- "-> ${entry%=*}: nothing deleted  (does not expand)" "$work/out" &&
     ! grep -q -- '-> delete' "$work/out"; then
    pass
  else
    fail "the trace of $entry claims a deletion"
  fi
  sed -i '2d' unexpanded.srg
done

# plan: the trace only when asked for, and a closing summary line.
expect 0 'plan: nothing would change' plan doreg "$stored" --path0 "$notex"
machine=$work/plain
expect 0 '' machine new
run plan doreg "$stored" --path0 "$notex"
if [ "$status" -eq 4 ] && ! grep -q '^trace of' "$work/out" &&
  [ "$(tail -n 1 "$work/out")" = "plan: 10 keys to create, 5 values to add, 0 to change, 0 to delete (ran on a copy; the machine in $machine is unchanged)" ]; then
  pass
else
  fail "plan without --trace, with its summary"
fi
expect 4 'trace of C:\WINDOWS\TEMP\stored.srg:' plan --trace doreg "$stored" --path0 "$notex"
expect 4 '+ "Name" REG_SZ "Cafй"' plan --code-page 1251 doreg "$stored" --path0 "$notex"
expect 0 'plan: nothing would change' plan undoreg "$stored"
# A script that cannot be read is no plan: neither "nothing" nor "would change".
error_case 3 'cannot read the script' plan doreg "$work/missing.srg"
json_case 3 'len(r["messages"]) == 1 and
  r["messages"][0].startswith("error: cannot read the script ") and
  r["messages"][0].endswith("missing.srg: No such file or directory")' \
  plan --json doreg "$work/missing.srg"

# Every --json report parses, values as {type, data}.
if command -v python3 >/dev/null 2>&1; then
  machine=$work/machine
  for args in "show --json" "doreg $stored --json --trace" "undoreg $stored --json" \
    "verify $stored --json" "plan --json doreg $stored" "plan --json --windows x64 doreg $stored" \
    "get-folder 1 --json" "machine show --json" "reg import $fixtures/types.reg --json" \
    "install-office-support C:\TRANS --json --running XLMAIN" "program-folder --json" \
    "record-path C:\X C:\Y --json" "internal010 --json" \
    "check-apps --json --answer cancel --running OpusApp"; do
    # shellcheck disable=SC2086 # the words of the case
    run $args
    if python3 -c '
import json, sys
report = json.load(sys.stdin)
keys = ["command", "status", "result", "explanation", "changes", "messages", "findings"]
assert list(report) == keys, list(report)
assert report["status"] == int(sys.argv[1])' "$status" <"$work/out" 2>"$work/err"; then
      pass
    else
      fail "ardentix $args printed no report in the one JSON form: $(cat "$work/err")"
    fi
  done
fi
machine=$work/machine
json_case 0 '{"name": "", "type": "REG_SZ", "data": "C:\\NoteX\\notex.exe\" \"%1"} in
  [v["value"] for k in r["changes"]["registry"] for v in k["values"]]' \
  doreg "$stored" --path0 "$notex" --json
values='[v for k in r["result"]["registry"] for v in k["values"]]'
json_case 0 "{'name': 'Odd', 'type': 'REG_SZ', 'data': 'a\ufffdb', 'hex': '61 81 62 00'} in $values" show --json
json_case 0 "{'name': 'Multi', 'type': 'REG_MULTI_SZ', 'data': ['a', 'b\"']} in $values" show --json
json_case 0 "{'name': 'Quad', 'type': 'REG_QWORD', 'data': 1} in $values" show --json
# Message boxes as a list, their Russian text decoded; check-apps cannot ask on a terminal then.
# The call carries the engine's events as the install log writes them, the box's text decoded too.
json_case 1 'r["changes"]["message_boxes"][0]["caption"] == "Setup" and
  r["changes"]["message_boxes"][0]["text"] == "Пожалуйста, завершите работу Microsoft Word." and
  [(c["export"], c["returned"]) for c in r["result"]["calls"]] ==
    [("CheckApplicationsActive", 0)] and
  r["result"]["calls"][0]["events"][0] == "call CheckApplicationsActive acp=1252" and
  "Пожалуйста, завершите работу Microsoft Word." in r["result"]["calls"][0]["events"][4] and
  r["result"]["calls"][0]["events"][-1] == "return CheckApplicationsActive result=0"' \
  check-apps --json --answer cancel --running OpusApp
error_case 2 '--json needs --answer' check-apps --json
printf '[HKEY_LOCAL_MACHINE\\Software\\Meridane\\Wide]\nA=1\n' >"$work/wide.srg"
json_case 4 'r["changes"]["redirections"][0] == {"from": "HKEY_LOCAL_MACHINE\\Software\\Meridane",
  "to": "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Meridane"}' \
  plan --json --windows=x64 doreg "$work/wide.srg"

# --help of every subcommand answers on stdout and touches nothing.
machine=$work/untouched
for args in "machine new --help" "machine show --help" "reg export --help" "reg import --help" \
  "windows open --help" "plan --help" "plan doreg x.srg --help" "plan --json doreg --help" \
  "show --help" "verify x.srg --help"; do
  # shellcheck disable=SC2086 # the words of the case
  run $args
  if [ "$status" -eq 0 ] && grep -q '^usage: ardentix' "$work/out" && [ ! -e "$machine" ]; then
    pass
  else
    fail "ardentix $args"
  fi
done
# A usage error is short and names the command's help.
run show --bogus
if [ "$status" -eq 2 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -le 2 ] &&
  grep -qF "see 'ardentix show --help'" "$work/err"; then
  pass
else
  fail "show --bogus"
fi

# The global --machine anywhere among a command's options, in either form.
machine=$work/machine
for args in "show --machine $machine" "show --machine=$machine"; do
  # shellcheck disable=SC2086 # the words of the case
  "$ardentix" $args </dev/null >"$work/out" 2>"$work/err"
  if grep -qF 'NoteX' "$work/out"; then pass; else fail "ardentix $args"; fi
done
# plan of the script applied there changes nothing (on any other machine it would).
"$ardentix" plan doreg "$stored" --path0 "$notex" --machine "$machine" </dev/null >"$work/out" 2>&1
if [ $? -eq 0 ]; then pass; else fail "plan with --machine after its command"; fi
error_case 2 '--machine given twice' show --machine "$machine"
# --fresh among a command's options too, and --opt=value for machine new.
for args in "show --fresh" "plan doreg $stored --fresh" "--fresh windows list --json"; do
  # shellcheck disable=SC2086 # the words of the case
  "$ardentix" $args </dev/null >"$work/out" 2>"$work/err"
  if [ $? -le 4 ] && [ -s "$work/out" ] && [ ! -s "$work/err" ]; then pass; else fail "ardentix $args"; fi
done
if python3 -c 'import json,sys; assert json.load(sys.stdin)["result"] == {"windows": []}' <"$work/out"; then
  pass
else
  fail "windows list --json"
fi
machine=$work/options
expect 0 'made a fresh machine' machine new --office=both --window=XLMAIN
json_case 0 'r["result"] == {"windows": [{"class": "XLMAIN", "title": "", "hung": False}]}' \
  windows list --json
error_case 2 "machine new takes no operand" machine new --office both both
error_case 2 '--force takes no value' machine new --force=yes
# The command plan runs gives no JSON of its own: plan's document is the one.
error_case 2 'give --json to plan, before the command: plan --json doreg ...' \
  plan doreg "$stored" --json
machine=$work/machine

# Colour on a terminal only, and never with NO_COLOR set.
machine=$work/plain
escape=$(printf '\033')
run plan doreg "$stored"
if [ "$status" -eq 4 ] && ! grep -q "$escape" "$work/out"; then pass; else fail "colour without a terminal"; fi
if command -v script >/dev/null 2>&1; then
  on_terminal() {
    script -qec "$* '$ardentix' --machine '$machine' plan doreg '$stored'" /dev/null \
      </dev/null >"$work/out" 2>&1
  }
  on_terminal env
  if grep -q "$escape\[32m  + " "$work/out"; then pass; else fail "no colour on a terminal"; fi
  on_terminal env NO_COLOR=1
  if grep -q "$escape" "$work/out"; then fail "colour with NO_COLOR set"; else pass; fi
fi

finish
