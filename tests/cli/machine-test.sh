#!/bin/sh
# The machine folder as a user meets it: commands that only read never make a machine, --fresh,
# folders that cannot be used, plan and verify on a read-only machine, a failed machine new, one
# writer at a time, temporary copies removed on every way out, and the README's exit statuses.
# usage: machine-test.sh ARDENTIX EXAMPLES_DIR README
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 ARDENTIX EXAMPLES_DIR README" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
examples=$(absolute "$2")
readme=$(absolute "$3")
script=$examples/example.srg
program='C:\Program Files\Example\'

# Temporary machines go here, so that anything left behind shows.
TMPDIR=$work/tmp
export TMPDIR
mkdir "$TMPDIR" && chmod 1777 "$TMPDIR"
no_leftovers() {
  if [ -z "$(ls -A "$TMPDIR")" ]; then pass; else fail "$1 left $(ls "$TMPDIR")"; fi
}

# wait_for FILE TEXT: until FILE holds TEXT (false after 20 seconds).
wait_for() {
  tries=0
  until grep -qF -- "$2" "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || return 1
    sleep 0.1
  done
}

# Rights only bind a user other than root: as root, the cases that need them run as nobody.
rights=yes
if [ "$(id -u)" -ne 0 ]; then
  as_user() { "$@"; }
elif command -v setpriv >/dev/null 2>&1; then
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  chmod 755 "$work"
else
  rights=no
fi
# run_as_user ARGS...: `run` with the rights of an ordinary user.
run_as_user() {
  as_user "$ardentix" --machine "$machine" "$@" </dev/null >"$work/raw" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/raw" >"$work/out"
}

# --- Commands that only read never make a machine, and say how to get one. -------------------
machine=$work/missing
for command in 'show' 'get-folder B' 'program-folder' 'internal010' 'windows list' \
  "plan doreg $script" "verify $script" 'reg export' 'machine show'; do
  # shellcheck disable=SC2086 # the words of the case
  error_case 3 "no machine in $machine (no such folder); make one with 'ardentix --machine $machine machine new', or give --fresh" $command
  if [ -e "$machine" ]; then fail "$command made a machine"; else pass; fi
done
mkdir "$machine"
error_case 3 'no machine in' show
if [ -z "$(ls -A "$machine")" ]; then pass; else fail "show wrote into an empty folder"; fi
rmdir "$machine"
no_leftovers 'the read-only commands'

# --fresh: a temporary machine for a command that reads, removed afterwards and never named.
machine=$work/never
run_fresh() {
  "$ardentix" --fresh "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
}
for case in "0|HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion|show" \
  "0|C:\\Program Files|get-folder B" \
  "4|(ran on a copy; a fresh temporary machine is unchanged)|plan doreg $script" \
  "0|the undo removes the values the apply wrote, and leaves the empty keys named above|verify $script" \
  "0|a fresh temporary machine|machine show" \
  "0|no windows open|windows list" \
  "0||lint $script"; do
  want=${case%%|*} rest=${case#*|}
  text=${rest%%|*} args=${rest#*|}
  # shellcheck disable=SC2086 # the words of the case
  run_fresh $args
  if [ "$status" -ne "$want" ]; then
    fail "--fresh $args exited $status, expected $want"
  elif [ -n "$text" ] && ! grep -qF -- "$text" "$work/out"; then
    fail "--fresh $args did not print '$text'"
  elif grep -qF "$TMPDIR" "$work/out" "$work/err"; then
    fail "--fresh $args named its temporary folder"
  else
    pass
  fi
done
no_leftovers '--fresh'
for case in "--fresh is for commands that only read; to see what doreg does on a fresh machine: ardentix --fresh plan doreg|doreg $script" \
  "--fresh is for commands that only read|reg import $work/none.reg" \
  "--fresh runs on a temporary machine: give it or --machine, not both|--machine $work/m show"; do
  text=${case%%|*} args=${case#*|}
  # shellcheck disable=SC2086 # the words of the case
  run_fresh $args
  if [ "$status" -eq 2 ] && grep -qF -- "$text" "$work/err"; then pass; else
    fail "--fresh $args exited $status: $(cat "$work/err")"
  fi
done
if [ -e "$work/m" ]; then fail "--fresh --machine made a machine"; else pass; fi

# --- Folders that cannot be used: a clear message with the system's reason, never a crash. ---
echo 'not a folder' >"$work/file"
for command in show "doreg $script" "plan doreg $script" 'machine new'; do
  for case in "2|--machine needs a folder, not an empty name|" \
    "3|cannot use $work/file as a machine folder: Not a directory|$work/file" \
    "3|cannot use $work/file/machine as a machine folder: Not a directory|$work/file/machine"; do
    want=${case%%|*} rest=${case#*|}
    text=${rest%%|*} machine=${rest#*|}
    # shellcheck disable=SC2086 # the words of the case
    error_case "$want" "$text" $command
  done
done
if [ "$(cat "$work/file")" = 'not a folder' ]; then pass; else fail "the file was changed"; fi

# A folder of other things is no machine, and no command makes one among them.
machine=$work/other
mkdir "$machine" && echo mine >"$machine/notes.txt"
error_case 3 'no machine in' show
error_case 3 'no machine in' doreg "$script"
error_case 3 'holds other things and no machine' machine new
if [ "$(ls -A "$machine")" = notes.txt ]; then pass; else fail "a machine was made among other files"; fi

# --- plan's exit statuses, one meaning each. ----------------------------------------------------
machine=$work/machine
expect 0 'made a fresh machine' machine new
printf '[HKEY_CURRENT_USER\\Software\\Failing]\nName=$G\n' >"$work/failing.srg"
for case in "0|plan: nothing would change|plan undoreg $script" \
  "4|keys to create|plan doreg $script" \
  "1|DoReg returned 0|plan doreg $work/failing.srg" \
  "2|unknown option '--path9' for doreg|plan doreg $script --path9 x" \
  "3|cannot read the script $work/none.srg: No such file or directory|plan doreg $work/none.srg" \
  "3|cannot read the script $work/none.srg|plan --json doreg $work/none.srg"; do
  want=${case%%|*} rest=${case#*|}
  text=${rest%%|*} args=${rest#*|}
  # shellcheck disable=SC2086 # the words of the case
  expect "$want" "$text" $args
  # The copy it ran on is never named.
  if grep -qF "$TMPDIR" "$work/out" "$work/err"; then fail "plan $args named its copy"; fi
  # A command that could not run has no plan to show.
  if [ "$want" -eq 2 ] || [ "$want" -eq 3 ]; then
    if grep -q 'would change' "$work/out"; then fail "plan $args: $(cat "$work/out")"; else pass; fi
  fi
done
no_leftovers 'plan'

# --- plan and verify on a machine the user cannot write: the machine stays as it was. ---------
if [ "$rights" = yes ]; then
  machine=$work/read-only
  expect 0 '' machine new
  expect 0 '' mkdir 'C:\Program Files\Example'
  chmod -R a-w "$machine"
  chmod -R a+rX "$machine"
  # The ordinary user may not reach the source tree (a clone in a private folder): the script
  # goes where that user can read it.
  cp "$script" "$work/readable.srg" && chmod 644 "$work/readable.srg"
  find "$machine" -exec ls -ld {} + | sort >"$work/before"
  run_as_user plan doreg "$work/readable.srg" --path0 "$program"
  if [ "$status" -eq 4 ] && grep -qF 'created HKEY_LOCAL_MACHINE\Software\Meridane\Example' \
    "$work/out"; then pass; else fail "plan on a read-only machine exited $status"; fi
  run_as_user verify "$work/readable.srg" --path0 "$program"
  if [ "$status" -eq 0 ]; then pass; else fail "verify on a read-only machine exited $status"; fi
  run_as_user doreg "$work/readable.srg" --path0 "$program"
  if [ "$status" -eq 3 ] && grep -qF "cannot change the machine in $machine: Permission denied" \
    "$work/err"; then pass; else
    fail "doreg on a read-only machine exited $status"
  fi
  find "$machine" -exec ls -ld {} + | sort >"$work/after"
  if diff -u "$work/before" "$work/after"; then pass; else fail "the read-only machine changed"; fi
  no_leftovers 'plan and verify on a read-only machine'
  # A folder that cannot be read at all.
  chmod 000 "$machine"
  run_as_user show
  if [ "$status" -eq 3 ] && grep -qF "cannot read the machine folder $machine: Permission denied" \
    "$work/err"; then pass; else fail "show on an unreadable folder exited $status"; fi
  chmod 755 "$machine"
  chmod -R u+w "$machine"
else
  echo "skipped: the read-only machine cases (running as root without setpriv)"
fi

# --- A failed machine new leaves nothing; --force replaces only the machine. -------------------
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Imported]\r\n"Name"="value"\r\n' \
  >"$work/good.reg"
printf 'not a registry file\r\n' >"$work/bad.reg"
machine=$work/new
for case in "cannot read $work/none.reg: No such file or directory|--from $work/none.reg" \
  "$work/bad.reg:1: missing REGEDIT4 header line|--from $work/bad.reg" \
  "cannot make a machine in $machine: cannot create the folder D:\\Windows|--windows-dir D:\\Windows"; do
  text=${case%%|*} args=${case#*|}
  # shellcheck disable=SC2086 # the words of the case
  error_case 3 "$text" machine new $args
  if [ -e "$machine" ]; then fail "machine new $args left $(ls -A "$machine")"; else pass; fi
  mkdir "$machine"
  # shellcheck disable=SC2086 # the words of the case
  error_case 3 "$text" machine new $args
  if [ -z "$(ls -A "$machine")" ]; then pass; else fail "machine new left $(ls -A "$machine")"; fi
  rmdir "$machine"
done
# A changing command whose host script or list cannot be read makes no machine for it.
for case in "script $work/none.srg: No such file or directory|doreg $work/none.srg" \
  "script $work: it is a folder|undoreg $work" \
  "font list $work/none.inf: No such file or directory|install-fonts $work/none.inf"; do
  text=${case%%|*} args=${case#*|}
  # shellcheck disable=SC2086 # the words of the case
  error_case 3 "cannot read the $text" $args
  if [ -e "$machine" ]; then fail "$args made $(ls -A "$machine")"; else pass; fi
done
expect 0 'made a fresh machine' machine new --from "$work/good.reg"
echo mine >"$machine/notes.txt"
error_case 3 "a machine exists in $machine (--force replaces it)" machine new
expect 0 'made a fresh machine' machine new --force
expect 0 '' show
if grep -q Imported "$work/out"; then fail "--force kept the old registry"; else pass; fi
if [ "$(cat "$machine/notes.txt")" = mine ]; then pass; else fail "--force removed other files"; fi

# --- One writer at a time. ----------------------------------------------------------------------
# check-apps holds the machine while it waits for an answer on its terminal (a pseudo-terminal
# made by script(1)); a second writer waits, or with no time to wait says the machine is busy.
machine=$work/shared
expect 0 '' windows open OpusApp
terminal_run() {  # terminal_run OUTPUT COMMAND...: in the background, input from $work/answers
  out=$1
  shift
  # Emptied here, before the background job starts: a wait_for that follows must never find the
  # text an earlier run left in the same file.
  : >"$out"
  # shellcheck disable=SC2016 # expanded by the inner shell
  script -qfec "$(printf '%s ' "$@")" /dev/null <"$work/answers" >"$out" 2>&1 &
}
if command -v script >/dev/null 2>&1; then
  rm -f "$work/answers" && mkfifo "$work/answers"
  terminal_run "$work/check-apps.out" "'$ardentix'" --machine "'$machine'" check-apps
  exec 3>"$work/answers"
  if wait_for "$work/check-apps.out" '[r]etry or [c]ancel?'; then pass; else fail "check-apps never asked"; fi
  ARDENTIX_LOCK_WAIT=0 run windows close OpusApp
  if [ "$status" -eq 3 ] && grep -qF "the machine in $machine is busy (used by ardentix check-apps, process" "$work/err"; then
    pass
  else
    fail "a second writer with no time to wait exited $status"
  fi
  # Readers do not wait.
  expect 0 'OpusApp' windows list
  # A writer that waits gets the machine once check-apps has saved it, and its change stays.
  ARDENTIX_LOCK_WAIT=60 "$ardentix" --machine "$machine" windows close OpusApp \
    >"$work/close.out" 2>&1 </dev/null &
  closer=$!
  if wait_for "$work/close.out" "waiting for the machine in $machine, used by ardentix check-apps"; then
    pass
  else
    fail "the second writer did not wait"
  fi
  echo cancel >&3
  exec 3>&-
  wait "$closer"
  if [ $? -eq 0 ]; then pass; else fail "the waiting writer failed: $(cat "$work/close.out")"; fi
  wait
  if grep -qF 'CheckApplicationsActive returned 0' "$work/check-apps.out"; then pass; else
    fail "check-apps: $(cat "$work/check-apps.out")"
  fi
  expect 0 'no windows open' windows list

  # A writer killed while it holds the lock leaves it free.
  expect 0 '' windows open OpusApp
  rm -f "$work/answers" && mkfifo "$work/answers"
  terminal_run "$work/check-apps.out" "'$ardentix'" --machine "'$machine'" check-apps
  exec 3>"$work/answers"
  if wait_for "$work/check-apps.out" '[r]etry or [c]ancel?'; then pass; else fail "check-apps never asked"; fi
  pkill -KILL -f "^$ardentix --machine $machine check-apps" 2>/dev/null ||
    kill -9 "$(pgrep -f "^$ardentix --machine $machine check-apps")"
  exec 3>&-
  wait
  ARDENTIX_LOCK_WAIT=0 expect 0 'closed a window of class OpusApp' windows close OpusApp

  # Ctrl-C or kill while plan waits for an answer: its copy is removed, the signal's status kept.
  expect 0 '' windows open OpusApp
  for signal in INT:2 TERM:15 HUP:1; do
    number=${signal#*:} signal=${signal%:*}
    rm -f "$work/answers" && mkfifo "$work/answers"
    terminal_run "$work/plan.out" "'$ardentix'" --machine "'$machine'" plan check-apps \
      ';' echo '"exit $?"'
    exec 3>"$work/answers"
    if wait_for "$work/plan.out" '[r]etry or [c]ancel?'; then pass; else fail "plan never asked"; fi
    if [ -n "$(ls -A "$TMPDIR")" ]; then pass; else fail "plan made no copy"; fi
    kill "-$signal" "$(pgrep -f "^$ardentix --machine $machine plan check-apps")"
    exec 3>&-
    wait
    no_leftovers "plan ended by SIG$signal"
    if tr -d '\r' <"$work/plan.out" | grep -q "exit $((128 + number))$"; then pass; else
      fail "plan ended by SIG$signal: $(tail -1 "$work/plan.out")"
    fi
  done
else
  echo "skipped: the cases that need a terminal (no script(1))"
fi

# --- The README's exit statuses: each row is what a real command gives. -------------------------
machine=$work/statuses
expect 0 '' machine new
sed -n 's/^| \([0-9]\) | .*/\1/p' "$readme" >"$work/rows"
if [ "$(tr '\n' ' ' <"$work/rows")" = '0 1 2 3 4 ' ]; then pass; else
  fail "the README's exit statuses: $(tr '\n' ' ' <"$work/rows")"
fi
"$ardentix" --help >"$work/help"
while read -r row; do
  machine=$work/statuses
  case $row in
    0) set -- show ;;
    1) set -- get-folder G ;;
    2) set -- no-such-command ;;
    3) set -- show && machine=$work/no-machine ;;
    4) set -- plan doreg "$script" ;;
  esac
  run "$@"
  if [ "$status" -eq "$row" ]; then pass; else fail "README row $row: ardentix $* exited $status"; fi
  if grep -q "^  $row  " "$work/help"; then pass; else fail "--help does not list status $row"; fi
done <"$work/rows"

finish
