#!/bin/sh
# The NSIS example under Wine: builds examples/nsis/sample.nsi with makensis, runs the setup and
# then the uninstaller silently in a fresh prefix of its own, and checks the registry, WIN.INI
# and the files after each. The 32-bit build makes an x86-ansi setup around the 32-bit DLL, the
# 64-bit build an amd64-unicode one around the 64-bit DLL.
# usage: nsis-example-test.sh WINE_RUN WINEARCH MAKENSIS NSIS_DIR DLL FONT WORK
set -u

if [ $# -ne 7 ]; then
  echo "usage: $0 WINE_RUN WINEARCH MAKENSIS NSIS_DIR DLL FONT WORK" >&2
  exit 2
fi
wine_run=$1 arch=$2 makensis=$3 nsis_dir=$4 dll=$5 font=$6 work=$7
case $arch in
  win64) target=amd64-unicode wineserver=/usr/lib/wine/wineserver ;;
  *) target=x86-ansi wineserver=wineserver ;;
esac
[ -x "$wineserver" ] || wineserver=wineserver
echo "NSIS example: $target setup around $dll"
if ! command -v "$makensis" >/dev/null 2>&1; then
  echo "FAIL: $makensis not found (Debian package nsis; scripts/setup-debian installs it)"
  exit 1
fi
[ -f "$font" ] || { echo "FAIL: font file $font not found (Debian package fonts-dejavu-core)"; exit 1; }

prefix=$work/wineprefix
rm -rf "$work" && mkdir -p "$work" || exit 2
"$makensis" -V2 -DTARGET="$target" -DARDENTIX_DLL="$dll" -DFONT_FILE="$font" \
  -DOUTFILE="$work/sample-setup.exe" "$nsis_dir/sample.nsi" || { echo "FAIL: makensis"; exit 1; }

passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# run PROGRAM ARGS...: runs it and waits until every program of the prefix has ended (the
# uninstaller goes on in a copy of itself).
run() {
  "$wine_run" "$prefix" "$arch" "$@" >"$work/out" 2>&1
  status=$?
  WINEPREFIX=$prefix "$wineserver" -w
  return $status
}

# The values of a registry key as "name type data" lines (reg query's columns), sorted.
key_values() {
  "$wine_run" "$prefix" "$arch" reg query "$1" 2>/dev/null | tr -d '\r' |
    sed -n 's/^    \(.*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1 \2 \3/p' | sort
}

# expect_key KEY EXPECTED: the key holds exactly these values ("" for a key that is not there).
expect_key() {
  got=$(key_values "$1")
  if [ "$got" = "$2" ]; then pass; else
    fail "$1 holds:"; printf '%s\n' "$got" | sed 's/^/  got:    /'
    printf '%s\n' "$2" | sed 's/^/  wanted: /'
  fi
}

# The entries of one WIN.INI section, sorted.
win_ini_section() {
  tr -d '\r' <"$prefix/drive_c/windows/win.ini" 2>/dev/null |
    awk -v section="[$1]" '/^\[/ { inside = (tolower($0) == tolower(section)); next }
                          inside && NF { print }' | sort
}

expect_section() {
  got=$(win_ini_section "$1")
  if [ "$got" = "$2" ]; then pass; else fail "WIN.INI [$1] holds '$got', wanted '$2'"; fi
}

# expect_file PATH yes|no: a file of the prefix's drive C: is there or not.
expect_file() {
  if [ -e "$prefix/drive_c/$1" ]; then there=yes; else there=no; fi
  if [ "$there" = "$2" ]; then pass; else fail "C:/$1 there: $there, wanted $2"; fi
}

folder='C:\Program Files\Ardentix Sample'
host_folder='Program Files/Ardentix Sample'
hklm_values="Data REG_SZ $folder\\Data\\
Font REG_SZ C:\\windows\\Fonts\\ArdentixSampleSans.ttf
Level REG_DWORD 0x3
Path REG_SZ $folder\\
Program REG_SZ \"$folder\\sample.exe\""
fonts_entry='Ardentix Sample Sans (TrueType)=ArdentixSampleSans.ttf'
substitute_entry='Ardentix Sample Serif=Ardentix Sample Sans'

# Setup: "$0" and "$4" reach the script as the installation and data folders.
if run "$work/sample-setup.exe" /S "/D=$folder"; then pass; else
  fail "the setup exited $status"; sed 's/^/  /' "$work/out"
fi
expect_key 'HKLM\Software\Ardentix Sample' "$hklm_values"
expect_key 'HKCU\Software\Ardentix Sample\Settings' "LastData REG_SZ $folder\\Data\\"
expect_section Fonts "$fonts_entry"
expect_section FontSubstitutes "$substitute_entry"
if cmp -s "$font" "$prefix/drive_c/windows/Fonts/ArdentixSampleSans.ttf"; then pass; else
  fail "the font file is not in the Fonts folder"
fi
recorded=$(tr -d '\r' <"$prefix/drive_c/$host_folder/Folvan32.uni" 2>/dev/null)
if [ "$recorded" = "[Setup]
Path=$folder\\sample.exe" ]; then pass; else fail "Folvan32.uni holds '$recorded'"; fi
expect_file "$host_folder/uninstall.exe" yes

# Uninstall: UndoReg removes both keys; the font and the folder go too.
if run "$prefix/drive_c/$host_folder/uninstall.exe" /S; then pass; else
  fail "the uninstaller exited $status"; sed 's/^/  /' "$work/out"
fi
expect_key 'HKLM\Software\Ardentix Sample' ""
expect_key 'HKCU\Software\Ardentix Sample' ""
expect_section Fonts ""
expect_section FontSubstitutes ""
expect_file windows/Fonts/ArdentixSampleSans.ttf no
expect_file "$host_folder" no

echo "$passed passed, $failed failed ($target)"
[ "$failed" -eq 0 ]
