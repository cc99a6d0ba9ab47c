# Shared by the command's test scripts (sourced): a work folder removed at exit, pass and fail
# counts, and `run`, which calls the command on the test machine ($machine) without a terminal,
# leaving stdout (without CRs) in $work/out, stderr in $work/err and the status in $status.

absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$PWD" "$1" ;; esac; }

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
machine=$work/machine
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $1"
  sed 's/^/  stdout: /' "$work/out" 2>/dev/null
  sed 's/^/  stderr: /' "$work/err" 2>/dev/null
}

run() {
  "$ardentix" --machine "$machine" "$@" </dev/null >"$work/raw" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/raw" >"$work/out"
}

# Prints the counts; the script's status is 0 only when nothing failed.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
