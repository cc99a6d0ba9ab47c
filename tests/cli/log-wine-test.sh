#!/bin/sh
# The install log of the real library under Wine: ardentix.exe runs DoReg through Ardentix.dll
# with ARDENTIX_LOG set; the log names the failing entry and the reason, and the Linux command
# reads it back with the entry's line in the script. Two setups writing at once never split a
# line. The log off, or unwritable, changes nothing.
# usage: log-wine-test.sh WINE_RUN PREFIX WINEARCH ARDENTIX_EXE [ARDENTIX]
set -u

if [ $# -ne 4 ] && [ $# -ne 5 ]; then
  echo "usage: $0 WINE_RUN PREFIX WINEARCH ARDENTIX_EXE [ARDENTIX]" >&2
  exit 2
fi
wine_run=$1 prefix=$2 arch=$3 exe=$4 native=${5:-}
. "$(dirname "$0")/common.sh"
echo "log-wine: running the ${arch#win}-bit Ardentix.dll under Wine ($arch prefix)"
unset ARDENTIX_LOG

run() {
  "$wine_run" "$prefix" "$arch" "$exe" "$@" </dev/null >"$work/raw" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/raw" >"$work/out"
}
wine_path() { printf 'Z:%s\n' "$1" | tr / '\\'; }

key='HKEY_CURRENT_USER\Software\ArdentixTests\LogWine'
printf '[%s]\r\nGood=$0\r\n\r\nBad=cost $G\r\n' "$key" >"$work/app.srg"
script=$(wine_path "$work/app.srg")
log=$work/setup-log.txt

# Off, and unwritable: the same result, no log.
status_case 1 doreg "$script" --path0 'C:\App\'
export ARDENTIX_LOG='C:\no-such-folder-for-ardentix\setup-log.txt'
status_case 1 doreg "$script" --path0 'C:\App\'
if [ -e "$log" ]; then fail "a log was written"; else pass; fi

# On: the failing entry and its reason, in whole CR LF lines.
export ARDENTIX_LOG="$(wine_path "$log")"
status_case 1 doreg "$script" --path0 'C:\App\'
if [ ! -f "$log" ]; then
  fail "the DLL wrote no log"
elif grep -qv "$(printf '\r')\$" "$log"; then
  fail "a log line does not end with CR LF"
elif ! grep -q '\] call DoReg script=' "$log" ||
     ! grep -q '\] entry section=".*" name="Bad" text="cost \$G"' "$log" ||
     ! grep -q '\] fail rule=L004 reason="a macro that cannot be expanded' "$log" ||
     ! grep -q '\] return DoReg result=0' "$log"; then
  fail "the log lacks the call, the failing entry, its reason or the result"
  sed 's/^/  log: /' "$log"
else
  pass
fi
# ardentix.exe reads it back as the Linux command does: the failing line and its reason.
unset ARDENTIX_LOG
run log "$(wine_path "$log")" "$script"
if [ "$status" -eq 1 ] &&
   grep -qF 'line 4: [HKEY_CURRENT_USER\Software\ArdentixTests\LogWine] Bad=cost $G' "$work/out" &&
   grep -qF 'L004 a macro that cannot be expanded' "$work/out"; then
  pass
else
  fail "ardentix.exe log exited $status and does not name the failing line and its reason"
fi
export ARDENTIX_LOG="$(wine_path "$log")"
if [ -n "$native" ]; then
  "$native" log "$log" "$work/app.srg" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -ne 1 ]; then
    fail "ardentix log exited $status, expected 1"
  elif ! grep -qF 'line 4: [HKEY_CURRENT_USER\Software\ArdentixTests\LogWine] Bad=cost $G' "$work/out" ||
       ! grep -qF 'L004 a macro that cannot be expanded' "$work/out"; then
    fail "ardentix log does not name the failing line and its reason"
  else
    pass
  fi
else
  echo "log-wine: no Linux ardentix given: the log is not read back"
fi

# Two setups at once, each with many entries, into one log: every line whole.
awk -v key="$key" 'BEGIN { printf "[%s\\Many]\r\n", key; for (i = 0; i < 1500; i++) printf "V%d=%d\r\n", i, i }' \
  >"$work/many.srg"
rm -f "$log"
"$wine_run" "$prefix" "$arch" "$exe" doreg "$(wine_path "$work/many.srg")" >/dev/null 2>&1 &
first=$!
"$wine_run" "$prefix" "$arch" "$exe" doreg "$(wine_path "$work/many.srg")" >/dev/null 2>&1
wait "$first"
lines=$(tr -cd '\n' <"$log" | wc -c)
whole=$(grep -Ec '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \[[0-9]+\] [a-z-]+( .*)?'"$(printf '\r')"'$' "$log")
runs=$(grep -c '\] return DoReg result=1' "$log")
if [ "$lines" -ne "$whole" ] || [ "$runs" -ne 2 ]; then
  fail "two setups at once: $whole whole lines of $lines, $runs good runs of 2"
else
  pass
fi
unset ARDENTIX_LOG
"$wine_run" "$prefix" "$arch" reg delete 'HKCU\Software\ArdentixTests\LogWine' /f >/dev/null 2>&1

finish log-wine
