# Shared by the command's test scripts (sourced): a work folder removed at exit, pass and fail
# counts (kept in files, so a check made in a subshell, a pipeline or a ( cd ... ) group still
# counts), and `run`, which calls the command on the test machine ($machine) without a terminal,
# leaving stdout (without CRs) in $work/out, stderr in $work/err and the status in $status.

absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$PWD" "$1" ;; esac; }

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
machine=$work/machine
: >"$work/passed"
: >"$work/failed"

pass() { echo >>"$work/passed"; }
# Counts one failure; the caller says what failed.
count_failure() { echo >>"$work/failed"; }
fail() {
  count_failure
  echo "FAIL: $1"
  sed 's/^/  stdout: /' "$work/out" 2>/dev/null
  sed 's/^/  stderr: /' "$work/err" 2>/dev/null
}

run() {
  "$ardentix" --machine "$machine" "$@" </dev/null >"$work/raw" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/raw" >"$work/out"
}

# golden_case STATUS FILE ARGS...: exits with STATUS and prints what the golden file FILE (in
# $golden) holds. With ARDENTIX_UPDATE_GOLDEN=1 in the environment the output is first written
# to the golden file (review the difference before committing it).
golden_case() {
  want=$1
  name=$2
  shift 2
  run "$@"
  if [ -n "${ARDENTIX_UPDATE_GOLDEN:-}" ]; then cp "$work/out" "$golden/$name"; fi
  if [ "$status" -ne "$want" ]; then
    fail "ardentix $* exited $status, expected $want"
  elif ! diff -u "$golden/$name" "$work/out"; then
    fail "ardentix $* differs from $name"
  else
    pass
  fi
}

# status_case STATUS ARGS...: exits with STATUS (a step that sets up the next cases).
status_case() {
  want=$1
  shift
  run "$@"
  if [ "$status" -eq "$want" ]; then pass; else fail "ardentix $* exited $status, expected $want"; fi
}

# error_case STATUS TEXT ARGS...: exits with STATUS, says TEXT on stderr and prints nothing on
# stdout.
error_case() {
  want=$1 text=$2
  shift 2
  run "$@"
  if [ "$status" -ne "$want" ]; then
    fail "ardentix $* exited $status, expected $want"
  elif ! grep -qF -- "$text" "$work/err"; then
    fail "ardentix $* did not say '$text' on stderr"
  elif [ -s "$work/out" ]; then
    fail "ardentix $* printed on stdout"
  else
    pass
  fi
}

# expect STATUS TEXT ARGS...: exits with STATUS and prints (on stdout or stderr) a line holding
# TEXT ("" for any).
# json_case STATUS CHECK ARGS...: exits with STATUS and prints one JSON report with the keys of
# every command's report, for which the Python expression CHECK holds (`r` is the report).
json_case() {
  want=$1 check=$2
  shift 2
  run "$@"
  if [ "$status" -ne "$want" ]; then
    fail "ardentix $* exited $status, expected $want"
  elif ! python3 -c '
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
keys = ["command", "status", "result", "explanation", "changes", "messages", "findings"]
sys.exit(0 if list(r) == keys and eval("(" + sys.argv[2] + ")") else 1)' "$work/out" "$check" 2>"$work/check"; then
    fail "ardentix $* gave no report for which $check: $(head -c 400 "$work/out") $(cat "$work/check")"
  else
    pass
  fi
}

expect() {
  want=$1 text=$2
  shift 2
  run "$@"
  if [ "$status" -ne "$want" ]; then
    fail "ardentix $* exited $status, expected $want"
  elif [ -n "$text" ] && ! grep -qF -- "$text" "$work/out" "$work/err"; then
    fail "ardentix $* did not print '$text'"
  else
    pass
  fi
}

# The counts so far, in $passed and $failed, wherever the checks ran.
count_checks() {
  passed=$(wc -l <"$work/passed")
  failed=$(wc -l <"$work/failed")
}

# Prints the counts (after PREFIX, when given); the script's status is 0 only when nothing failed.
finish() {
  count_checks
  echo "${1:+$1: }$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
