#!/bin/sh
# ardentix.exe under Wine: the command calls the real library against the real system, and says
# so when asked for a tool that needs the emulated machine. A script run with --path0 and --path4
# writes the values that ardentix writes on the model machine (PATHS_DIR/values.reg), and, when
# the Linux command is given, the same values it writes in the same run.
# usage: windows-exe-test.sh WINE_RUN PREFIX WINEARCH ARDENTIX_EXE PATHS_DIR [ARDENTIX]
set -u

if [ $# -ne 5 ] && [ $# -ne 6 ]; then
  echo "usage: $0 WINE_RUN PREFIX WINEARCH ARDENTIX_EXE PATHS_DIR [ARDENTIX]" >&2
  exit 2
fi
wine_run=$1 prefix=$2 arch=$3 exe=$4 paths=$5 native=${6:-}
. "$(dirname "$0")/common.sh"

# ardentix.exe in place of ardentix, with no machine folder.
run() {
  "$wine_run" "$prefix" "$arch" "$exe" "$@" </dev/null >"$work/raw" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/raw" >"$work/out"
  tr -d '\r' <"$work/err" >"$work/raw" && mv "$work/raw" "$work/err"
}

echo "ardentix.exe under Wine ($arch)"
[ -n "$native" ] ||
  echo "no ardentix of a native build given: what each writes and reports is not compared"

# A file of this host as Wine names it (drive Z: is the host's root).
wine_path() { printf 'Z:%s\n' "$1" | tr / '\\'; }

expect 0 'C:\windows' get-folder 1
expect 1 'GetFolder returned 0' get-folder G
expect 0 'Internal010 does nothing and always returns 0' internal010
expect 0 'folder: C:\' program-folder
expect 0 'folvanhr.ini; so the default C:\' program-folder
expect 0 'reason: no program it looks for is running' check-apps
expect 1 'Internal012 returned 0' record-path 'C:\no-such-folder-for-ardentix' 'C:\x'
error_case 2 'not available on Windows' plan doreg x.srg
error_case 2 '--answer of check-apps is in the Linux build only' check-apps --answer retry
# lint and the manual's topics need no machine: they are here too, with the same exit statuses.
lint=$(dirname "$0")/lint
expect 0 '' lint "$(wine_path "$(absolute "$lint/clean.srg")")"
expect 1 'L001 error' lint "$(wine_path "$(absolute "$lint/L001-not-a-root.srg")")"
expect 0 'Registry scripts' help script
expect 0 'usage: ardentix COMMAND' -h
expect 0 'usage: ardentix lint FILE' lint /?
# A record-path report names the file it wrote, as the Linux command's does.
mkdir "$work/record"
record=Z:$(printf '%s' "$work/record" | tr / '\\')
expect 0 "file created $record\\Folvan32.uni" record-path "$record" 'C:\x'
error_case 2 'unknown command' no-such-command
error_case 2 "--trace of doreg is in the Linux build only" doreg x.srg --trace
error_case 2 '--path0 given twice' doreg x.srg --path0 A --path0 B
error_case 2 'doreg takes one operand' doreg
expect 0 'install-office-support' help
expect 0 'install-office-support' /?
expect 0 'usage: ardentix doreg SCRIPT [--path0 P] [--path4 P]' doreg --help
expect 0 'ardentix 1.' --version

# $0 and $4: the values ardentix.exe writes, read back with Wine's reg, against those of ardentix.
key='HKCU\Software\Meridane\PathTest'
program='C:\Program Files\Meridane\'
data='D:\Data'
# The value lines of a registry export, in name order.
value_lines() { tr -d '\r' | grep '^"' | sort; }
"$wine_run" "$prefix" "$arch" reg delete "$key" /f >/dev/null 2>&1
for order in path0-first path4-first; do
  if [ "$order" = path0-first ]; then
    set -- --path0 "$program" --path4 "$data"
  else
    set -- --path4 "$data" --path0 "$program"
  fi
  expect 0 'DoReg returned 1' doreg "$(wine_path "$paths/paths.srg")" "$@"
  # The report of the keys the script names, as the Linux command gives it (less the parent
  # keys, which a fresh model machine lacks and this system may already have; sorted, as
  # Wine lists a key's values by name).
  parents='^created HKEY_CURRENT_USER\\Software\(\\Meridane\)\{0,1\}$'
  grep -v "$parents" "$work/out" | sort >"$work/exe.report"
  "$wine_run" "$prefix" "$arch" reg export "$key" "$(wine_path "$work/export.reg")" /y \
    >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$work/export.reg" 2>/dev/null | value_lines >"$work/exe.values"
  "$wine_run" "$prefix" "$arch" reg delete "$key" /f >/dev/null 2>&1
  if diff -u "$paths/values.reg" "$work/exe.values"; then
    pass
  else
    fail "ardentix.exe doreg $* wrote other values than ardentix on the model"
  fi
  if [ -n "$native" ]; then
    "$native" --machine "$work/machine-$order" doreg "$paths/paths.srg" "$@" >/dev/null 2>&1
    "$native" --machine "$work/machine-$order" reg export "$key" 2>/dev/null |
      value_lines >"$work/native.values"
    if diff -u "$work/native.values" "$work/exe.values"; then
      pass
    else
      fail "ardentix.exe and ardentix doreg $* wrote different values"
    fi
    "$native" --machine "$work/report-$order" doreg "$paths/paths.srg" "$@" 2>/dev/null |
      grep -v '^copied ' | grep -v "$parents" | sort >"$work/native.report"
    if diff -u "$work/native.report" "$work/exe.report"; then
      pass
    else
      fail "ardentix.exe and ardentix doreg $* report the changes differently"
    fi
  fi
done

# The engine takes a section's root key by its prefix: "HKEY_CURRENT_USERX\..." writes under
# HKEY_CURRENT_USER, and the report shows what was written there.
printf '[HKEY_CURRENT_USERX\\Software\\Meridane\\PrefixTest]\r\nV=1\r\n' >"$work/prefix.srg"
"$wine_run" "$prefix" "$arch" reg delete 'HKCU\Software\Meridane\PrefixTest' /f >/dev/null 2>&1
expect 0 'created HKEY_CURRENT_USER\Software\Meridane\PrefixTest' doreg "$(wine_path "$work/prefix.srg")"
if grep -qF '+ "V" REG_SZ "1"' "$work/out"; then pass; else fail "ardentix.exe doreg shows no value under HKEY_CURRENT_USERX"; fi
"$wine_run" "$prefix" "$arch" reg delete 'HKCU\Software\Meridane\PrefixTest' /f >/dev/null 2>&1

# doreg, undoreg and register explain their result in lint's words, from the same code as the
# Linux command: where a run that returned 0 stopped and why, a script that does nothing, a
# byte-order mark that hides a section. Each row: status, command, script or folder (below lint/,
# or a path on the machine), a line the explanation holds. With the Linux command given, it runs
# the same script on a fresh model machine (a folder copied in first) and must explain it in the
# same lines (the script named apart, as each program names its own copy).
stops_key='HKCU\Software\Meridane\Stops'
# The explanation lines of a report, the script's name replaced.
explanation() {
  grep '^note: \|^warning: \|^stopped at ' "$1" | sed 's/the script [^ ]* /the script SCRIPT /'
}
row=0
while IFS='|' read -r want command script text; do
  row=$((row + 1))
  model=$work/explain-$row
  case $script in
    C:*) on_machine=$script native_script=$script ;;
    */) on_machine=$(wine_path "$(absolute "$lint/$script")") native_script='C:\Copied' ;;
    *) on_machine=$(wine_path "$(absolute "$lint/$script")") native_script=$lint/$script ;;
  esac
  expect "$want" "$text" "$command" "$on_machine"
  explanation "$work/out" >"$work/exe.explained"
  "$wine_run" "$prefix" "$arch" reg delete "$stops_key" /f >/dev/null 2>&1
  [ -n "$native" ] || continue
  case $script in */) "$native" --machine "$model" copy-in "$lint/$script" "$native_script" >/dev/null 2>&1 ;; esac
  "$native" --machine "$model" "$command" "$native_script" >"$work/native.raw" 2>&1
  explanation "$work/native.raw" >"$work/native.explained"
  if [ -s "$work/exe.explained" ] && diff -u "$work/native.explained" "$work/exe.explained"; then
    pass
  else
    fail "ardentix.exe and ardentix $command $script explain the run differently"
  fi
done <<'EOF'
1|doreg|run/stops.srg|stopped at line 4: L004 '$G' in the data is no macro
1|undoreg|run/stops.srg|stopped at line 7: L001 the key name 'HKCU\Software\Meridane\Stops' begins with no root
0|undoreg|run/empty.srg|is empty: the reader finds no section in it, and UndoReg returns 1
0|doreg|run/byte-order-mark.srg|warning: line 1: the file begins with a UTF-8 byte-order mark
1|register|register/|stopped at line 4: L004 '$4' in the data: RegisterFolvan and UnregisterFolvan
0|unregister|C:\ardentix-nowhere|note: the script C:\ardentix-nowhere\FOLVAN.SRG does not exist
EOF
# A script that is not there is refused before the library is called, as the Linux command
# refuses it; a bare name is the file in the current folder, not one in the Windows folder.
error_case 3 'cannot read the script C:\ardentix-missing.srg: there is no such file' \
  doreg 'C:\ardentix-missing.srg'
mkdir "$work/bare"
printf '[HKEY_CURRENT_USER\\Software\\Meridane\\Bare]\r\nWhere=here\r\n' >"$work/bare/bare.srg"
# Run from that folder in this shell, so that the checks count.
here=$(pwd)
cd "$work/bare" || exit 2
expect 0 '+ "Where" REG_SZ "here"' doreg bare.srg
error_case 3 'cannot read the script absent.srg (Z:' doreg absent.srg
cd "$here" || exit 2
"$wine_run" "$prefix" "$arch" reg delete 'HKCU\Software\Meridane\Bare' /f >/dev/null 2>&1
# The same report as JSON, as the Linux command gives it.
expect 1 '"explanation":["stopped at line 4: L004' doreg \
  "$(wine_path "$(absolute "$lint/run/stops.srg")")" --json
"$wine_run" "$prefix" "$arch" reg delete "$stops_key" /f >/dev/null 2>&1
expect 0 '"calls":[{"export":"GetFolder","returned":1}],"code":"1","folder":"C:\\windows"}' \
  get-folder 1 --json

# Bytes outside ASCII are shown decoded in the code page asked for, as the Linux command shows
# them; a code page it does not know is a usage error.
printf '[HKEY_CURRENT_USER\\Software\\Meridane\\CodePage]\r\nName=\312\r\n' >"$work/cp.srg"
expect 0 '+ "Name" REG_SZ "К"' doreg "$(wine_path "$work/cp.srg")" --code-page 1251
"$wine_run" "$prefix" "$arch" reg delete 'HKCU\Software\Meridane\CodePage' /f >/dev/null 2>&1
error_case 2 "--code-page takes 1251 or 1252, not '866'" doreg "$(wine_path "$work/cp.srg")" --code-page 866
error_case 2 '--json of install-fonts is in the Linux build only' install-fonts x.inf --json

# install-fonts: the entry that stops a list, and WIN.INI's entries with the reason, as the Linux
# command gives them (a substitute named after this run's time and process, so that it is new
# each time).
printf '[Fonts]\r\nArdentixMissing.ttf=Ardentix Missing\r\n' >"$work/missing.inf"
expect 1 'reason: stopped at line 2 [Fonts] ArdentixMissing.ttf=Ardentix Missing: ' \
  install-fonts "$(wine_path "$work/missing.inf")"
printf '[FontSubstitutes]\r\nArdentix %s\320\232=Ardentix A\r\n' "$(date +%s)-$$" >"$work/subs.inf"
expect 0 'is UTF-8 text' install-fonts "$(wine_path "$work/subs.inf")" --substitutes-only
grep '^warning: \|^Internal007 \|^reason: \|^WIN.INI ' "$work/out" >"$work/exe.fonts"
if [ -n "$native" ]; then
  (cd "$work" && "$native" --machine "$work/fonts-machine" install-fonts subs.inf \
    --substitutes-only 2>/dev/null) | grep '^warning: \|^Internal007 \|^reason: \|^WIN.INI ' \
    >"$work/native.fonts"
  if diff -u "$work/native.fonts" "$work/exe.fonts"; then
    pass
  else
    fail "ardentix.exe and ardentix install-fonts report differently"
  fi
fi

# install-office-support without Word 7.0 or Excel 7.0 for this user: the same reason as the
# Linux command gives on a fresh machine.
if ! "$wine_run" "$prefix" "$arch" reg query 'HKCU\Software\Microsoft\Excel\7.0' >/dev/null 2>&1 &&
   ! "$wine_run" "$prefix" "$arch" reg query 'HKCU\Software\Microsoft\Word\7.0' >/dev/null 2>&1; then
  expect 0 'reason: neither Excel 7.0 (no key HKEY_CURRENT_USER\Software\Microsoft\Excel\7.0) nor Word 7.0' \
    install-office-support 'C:\no-such-folder-for-ardentix'
  grep '^reason: ' "$work/out" >"$work/exe.office"
  if [ -n "$native" ]; then
    "$native" --machine "$work/office-machine" install-office-support 'C:\no-such-folder-for-ardentix' \
      2>/dev/null | grep '^reason: ' >"$work/native.office"
    if diff -u "$work/native.office" "$work/exe.office"; then
      pass
    else
      fail "ardentix.exe and ardentix install-office-support give different reasons"
    fi
  fi
fi

# A path typed in cmd.exe as "C:\Program Files\Meridane\" arrives with a stray quote, and may
# take the arguments after it in: a command that changes the system refuses it and changes nothing.
"$wine_run" "$prefix" "$arch" reg delete "$key" /f >/dev/null 2>&1
for path0 in 'C:\Program Files\Meridane"' 'C:\Program Files\Meridane" --path4 D:\Data'; do
  error_case 2 "'$path0' holds a '\"': cmd.exe leaves one when a quoted path ends in a backslash" \
    doreg "$(wine_path "$paths/paths.srg")" --path0 "$path0"
  if "$wine_run" "$prefix" "$arch" reg query "$key" >/dev/null 2>&1; then
    fail "ardentix.exe wrote with the path $path0"
  else
    pass
  fi
done
"$wine_run" "$prefix" "$arch" reg delete "$key" /f >/dev/null 2>&1

finish
