#!/bin/sh
# The command on a fresh machine: the example script applied, shown and undone against golden
# output, and the exit statuses of its failure cases.
# usage: example-test.sh ARDENTIX EXAMPLES_DIR GOLDEN_DIR
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 ARDENTIX EXAMPLES_DIR GOLDEN_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
examples=$(absolute "$2")
golden=$(absolute "$3")

# The script is named relative to the folder above the examples, as a user would type it.
cd "$examples/.." || exit 2
script=$(basename "$examples")/example.srg
program='C:\Program Files\Example\'

status_case 0 mkdir 'C:\Program Files\Example'
golden_case 0 doreg-example.out doreg "$script" --path0 "$program"
golden_case 0 show-after-doreg.reg show
golden_case 0 undoreg-example.out undoreg "$script" --path0 "$program"

run get-folder B
if [ "$status" -eq 0 ] && [ "$(cat "$work/out")" = 'C:\Program Files' ]; then
  pass
else
  fail "get-folder B gave status $status and '$(cat "$work/out")'"
fi

printf '[HKEY_CURRENT_USER\\Software\\Failing]\nName=$G\n' >"$work/failing.srg"
status_case 1 get-folder G
status_case 1 doreg "$work/failing.srg"
status_case 2 no-such-command
status_case 2 doreg
status_case 2 get-folder BB
status_case 2 doreg "$script" --path9 x
status_case 2 doreg "$work/missing.srg"

# A folder that holds something other than a machine is refused.
mkdir "$work/not-a-machine" && echo junk >"$work/not-a-machine/file"
machine=$work/not-a-machine
status_case 2 show

finish
