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
error_case 1 "GetFolder returned 0: no folder for the code 'G'" get-folder G
expect 1 'DoReg returned 0' doreg "$work/failing.srg"
error_case 2 "unknown command 'no-such-command'" no-such-command
error_case 2 "see 'ardentix --help'" no-such-command
error_case 2 "the command comes first: 'ardentix doreg app.srg ...'" app.srg doreg
error_case 2 'no command given'
error_case 2 'doreg takes one operand: SCRIPT' doreg
error_case 2 "see 'ardentix doreg --help'" doreg
error_case 2 'a folder code is one character' get-folder BB
error_case 2 "unknown option '--path9' for doreg" doreg "$script" --path9 x
error_case 2 '--path0 given twice' doreg "$script" --path0 A --path0 B
error_case 2 '--path0 needs a value' doreg "$script" --path0=
error_case 2 '--trace takes no value' doreg "$script" --trace=yes
# A host script that cannot be read is a host file the command cannot use, not a usage error.
error_case 3 'cannot read the script' doreg "$work/missing.srg"
error_case 2 'register needs a path on the machine' register Folder
error_case 2 'show takes no operand' show extra

# $0 and $4 as --path0 and --path4 give them, in either order and either form: the values that
# ardentix.exe writes under Wine too (windows-exe-test.sh).
for order in 'path0 first' 'path4 first' 'with ='; do
  machine=$work/paths-$(echo "$order" | tr ' =' '-e')
  case $order in
    'path0 first') set -- --path0 'C:\Program Files\Meridane\' --path4 'D:\Data' ;;
    'path4 first') set -- --path4 'D:\Data' --path0 'C:\Program Files\Meridane\' ;;
    *) set -- --path0='C:\Program Files\Meridane\' --path4='D:\Data' ;;
  esac
  status_case 0 doreg "$golden/paths/paths.srg" "$@"
  run reg export 'HKCU\Software\Meridane\PathTest'
  grep '^"' "$work/out" | sort >"$work/values"
  if diff -u "$golden/paths/values.reg" "$work/values"; then pass; else fail "doreg, $order"; fi
done

# A usage error is found before the machine is opened: none is made for it.
machine=$work/never-made
for args in 'check-apps extra' 'install-fonts' 'doreg' 'record-path C:\Karvo'; do
  # shellcheck disable=SC2086 # the words of the case
  error_case 2 "see 'ardentix ${args%% *} --help'" $args
  if [ -e "$machine" ]; then fail "ardentix $args made a machine"; else pass; fi
done

# A folder that holds something other than a machine is refused.
mkdir "$work/not-a-machine" && echo junk >"$work/not-a-machine/file"
machine=$work/not-a-machine
error_case 3 'no machine in' show

finish
