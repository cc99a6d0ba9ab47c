#!/bin/sh
# The NSIS example under Wine: builds examples/nsis/sample.nsi with makensis and runs it silently,
# in a fresh prefix of its own, the way a setup author's users would:
# - into a folder whose name the system's code page cannot write (Unicode setups only; an ANSI
#   setup cannot even be given one): it stops before writing anything;
# - from a copy whose registry script fails halfway (a planted mistake), with /LOG=: it takes away
#   what the script wrote, exits 3, and the install log names the entry that failed;
# - into a folder with an apostrophe, a space and a letter of the code page, with /LOG= and, where
#   there is a display, a Word window open: it skips the running-program check (a message box
#   nobody can answer in a silent setup) and installs everything; its uninstaller then takes
#   everything away again.
# The 32-bit build makes an x86-ansi setup around the 32-bit DLL, the 64-bit build an
# amd64-unicode one around the 64-bit DLL; the closing line says which ran.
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
# Wine takes its code pages from the locale: this one gives 1252 (and 437 for the console).
export LC_ALL=C.UTF-8
set -f  # the paths below are split into words on purpose, never globbed

prefix=$work/wineprefix
# A server of an earlier run (the last reg query's) may still be saving into the old prefix.
if [ -d "$prefix" ]; then
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
  WINEPREFIX=$prefix "$wineserver" -w 2>/dev/null
fi
rm -rf "$work" && mkdir -p "$work" || exit 2
build() {  # build NSI_DIR SETUP: the example of that folder, built into SETUP
  "$makensis" -V2 -DTARGET="$target" -DARDENTIX_DLL="$dll" -DFONT_FILE="$font" \
    -DOUTFILE="$2" "$1/sample.nsi"
}
build "$nsis_dir" "$work/sample-setup.exe" || { echo "FAIL: makensis"; exit 1; }

# The planted mistake: a macro that cannot be expanded, after the values of both keys are written.
mkdir "$work/planted" && cp -R "$nsis_dir/." "$work/planted/" || exit 2
sed 's/^LastData=\$4$/&\nBroken=cost $G/' "$nsis_dir/sample.srg" >"$work/planted/sample.srg"
grep -q '^Broken=' "$work/planted/sample.srg" || { echo "FAIL: no mistake planted"; exit 1; }
build "$work/planted" "$work/planted-setup.exe" || { echo "FAIL: makensis (planted)"; exit 1; }

# A program that keeps a top-level window of a class open until the file "close" appears beside
# it, answering what is sent to it; it writes "open" once the window exists, "failed" when none
# can be made (no display).
cat >"$work/window.nsi" <<'EOF_WINDOW'
Target ${TARGET}
!include LogicLib.nsh
OutFile "${OUTFILE}"
SilentInstall silent
RequestExecutionLevel user
Section
  System::Call "kernel32::GetModuleHandle(p 0) p .r1"
  System::Call "kernel32::GetModuleHandle(t 'user32.dll') p .r0"
!ifdef NSIS_UNICODE
  System::Call "kernel32::GetProcAddress(p r0, m 'DefWindowProcW') p .r2"
!else
  System::Call "kernel32::GetProcAddress(p r0, m 'DefWindowProcA') p .r2"
!endif
  System::Call "*(&t64 '${CLASS}') p .r3"
  ; WNDCLASS: style, the window procedure, two counts, the instance, four handles, the menu's and
  ; the class's names; on x64 the pointer after the first 32-bit field is 8-aligned.
!if ${NSIS_PTR_SIZE} > 4
  System::Call "*(i 0, i 0, p r2, i 0, i 0, p r1, p 0, p 0, p 0, p 0, p r3) p .r4"
!else
  System::Call "*(i 0, p r2, i 0, i 0, p r1, p 0, p 0, p 0, p 0, p r3) p .r4"
!endif
  System::Call "user32::RegisterClass(p r4) i"
  System::Call "user32::CreateWindowEx(i 0, p r3, p r3, i 0, i 0, i 0, i 0, i 0, p 0, p 0, p r1, p 0) p .r6"
  ${If} $6 == 0
    FileOpen $7 "$EXEDIR\failed" w
    FileClose $7
    Quit
  ${EndIf}
  FileOpen $7 "$EXEDIR\open" w
  FileClose $7
  System::Alloc 64
  Pop $8
  ${Do}
    System::Call "user32::PeekMessage(p r8, p 0, i 0, i 0, i 1) i .r9"
    ${If} $9 != 0
      System::Call "user32::DispatchMessage(p r8)"
      ${Continue}
    ${EndIf}
    ${IfThen} ${FileExists} "$EXEDIR\close" ${|} ${ExitDo} ${|}
    Sleep 50
  ${Loop}
  System::Call "user32::DestroyWindow(p r6)"
SectionEnd
EOF_WINDOW
mkdir "$work/window"
"$makensis" -V2 -DTARGET="$target" -DCLASS=OpusApp -DOUTFILE="$work/window/word.exe" \
  "$work/window.nsi" || { echo "FAIL: makensis (window)"; exit 1; }

passed=0 failed=0 skipped=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# start PROGRAM ARGS...: runs it, for at most two minutes (a setup that waits on a message box
# nobody sees is ended then, and fails). finish: waits until every program of the prefix has
# ended (the uninstaller goes on in a copy of itself).
start() {
  timeout 120 "$wine_run" "$prefix" "$arch" "$@" >"$work/out" 2>&1
  status=$?
  if [ "$status" -eq 124 ]; then
    echo "  (ended after two minutes)" >>"$work/out"
    WINEPREFIX=$prefix "$wineserver" -k
  fi
  return "$status"
}
finish() { WINEPREFIX=$prefix "$wineserver" -w; }
run() { start "$@"; status=$?; finish; return "$status"; }

# A setup reads /D= unquoted and last; Wine quotes an argument that holds a space, so the folder
# goes as words, which Wine joins with single spaces.
install_to() {  # install_to FOLDER SETUP ARGS...
  folder_words=$(printf '/D=%s' "$1")
  shift
  start "$@" $folder_words
}

# Wine's console code page, in which reg.exe writes.
run reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v OEMCP
oem=$(tr -d '\r' <"$work/out" | sed -n 's/^ *OEMCP *REG_SZ *\([0-9]*\)$/\1/p')
[ -n "$oem" ] || { echo "FAIL: no console code page"; sed 's/^/  /' "$work/out"; exit 1; }

# The values of a registry key as "name type data" lines (reg query's columns), sorted.
key_values() {
  "$wine_run" "$prefix" "$arch" reg query "$1" 2>/dev/null | tr -d '\r' | iconv -f "CP$oem" -t UTF-8 |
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

# expect_log FILE yes|no TEXT: the install log FILE on drive C: has a line holding TEXT, or none.
expect_log() {
  if [ ! -f "$prefix/drive_c/$1" ]; then fail "no install log C:/$1"; return; fi
  if grep -qF -- "$3" "$prefix/drive_c/$1"; then there=yes; else there=no; fi
  if [ "$there" = "$2" ]; then pass; else
    fail "C:/$1 has '$3': $there, wanted $2"
    sed 's/^/  log: /' "$prefix/drive_c/$1" 2>/dev/null | tr -d '\r' | iconv -f CP1252 -t UTF-8
  fi
}

expect_status() {  # expect_status WHAT WANTED
  if [ "$status" -eq "$2" ]; then pass; else
    fail "$1 exited $status, wanted $2"; sed 's/^/  /' "$work/out"
  fi
}

sample_key='HKLM\Software\Ardentix Sample'
settings_key='HKCU\Software\Ardentix Sample'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ardentix Sample'

# 1. A folder of letters that code page 1252 lacks: the library would be given "?" for each,
# read a script that does not exist and answer 1. The setup stops before it writes anything.
if [ "$target" = x86-ansi ]; then
  echo "skipped: a folder outside the code page (an ANSI setup cannot be given one)"
  skipped=$((skipped + 1))
else
  install_to 'C:\Тессера' "$work/sample-setup.exe" /S
  finish
  expect_status "the setup into C:\\Тессера" 2
  expect_key "$sample_key" ""
  expect_key "$uninstall_key" ""
  expect_file "Тессера" no
fi

# 2. A script that fails halfway: what it wrote is taken away again, and the log says why.
install_to 'C:\Planted Sample' "$work/planted-setup.exe" /S '/LOG=C:\planted-log.txt'
finish
expect_status "the setup with a failing script" 3
expect_key "$sample_key" ""
expect_key "$settings_key\\Settings" ""
expect_log planted-log.txt yes 'return DoReg result=0'
expect_log planted-log.txt yes 'macro="$G"'
expect_log planted-log.txt yes 'return UndoReg result=1'

# 3. The setup into a folder with an apostrophe, a space and a letter of code page 1252, with
# Word running where a window can be made.
folder="C:\\Bob's Tools\\Téssera"
host_folder="Bob's Tools/Téssera"
"$wine_run" "$prefix" "$arch" "$work/window/word.exe" >"$work/window/out" 2>&1 &
window_pid=$!
waited=0
while [ ! -e "$work/window/open" ] && [ ! -e "$work/window/failed" ] && [ "$waited" -lt 300 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
if [ -e "$work/window/open" ]; then
  echo "a window of class OpusApp (Word) is open during the setup"
else
  echo "skipped: Word's window during the setup (no window can be made without a display)"
  skipped=$((skipped + 1))
fi
install_to "$folder" "$work/sample-setup.exe" /S '/LOG=C:\setup-log.txt'
setup_status=$status
: >"$work/window/close"
wait "$window_pid" 2>/dev/null
finish
status=$setup_status
expect_status "the setup" 0
expect_log setup-log.txt no 'call CheckApplicationsActive'
expect_log setup-log.txt yes 'return Internal012 result=1'
expect_key "$sample_key" "Data REG_SZ $folder\\Data\\
Font REG_SZ C:\\windows\\Fonts\\ArdentixSampleSans.ttf
Level REG_DWORD 0x3
Path REG_SZ $folder\\
Program REG_SZ \"$folder\\sample.exe\""
expect_key "$settings_key\\Settings" "LastData REG_SZ $folder\\Data\\"
expect_section Fonts 'Ardentix Sample Sans (TrueType)=ArdentixSampleSans.ttf'
expect_section FontSubstitutes 'Ardentix Sample Serif=Ardentix Sample Sans'
if cmp -s "$font" "$prefix/drive_c/windows/Fonts/ArdentixSampleSans.ttf"; then pass; else
  fail "the font file is not in the Fonts folder"
fi
recorded=$(tr -d '\r' <"$prefix/drive_c/$host_folder/Folvan32.uni" 2>/dev/null | iconv -f CP1252 -t UTF-8)
if [ "$recorded" = "[Setup]
Path=$folder\\sample.exe" ]; then pass; else fail "Folvan32.uni holds '$recorded'"; fi
expect_file "$host_folder/uninstall.exe" yes

# 4. The uninstaller: UndoReg removes both keys; the font and the folder go too.
run "$prefix/drive_c/$host_folder/uninstall.exe" /S '/LOG=C:\uninstall-log.txt'
expect_status "the uninstaller" 0
expect_log uninstall-log.txt yes 'return UndoReg result=1'
expect_key "$sample_key" ""
expect_key "$settings_key\\Settings" ""
expect_key "$uninstall_key" ""
expect_section Fonts ""
expect_section FontSubstitutes ""
expect_file windows/Fonts/ArdentixSampleSans.ttf no
expect_file "$host_folder" no

echo "$passed passed, $failed failed, $skipped skipped ($target)"
[ "$failed" -eq 0 ]
