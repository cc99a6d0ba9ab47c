#!/bin/sh
# The setup and font commands on a fresh machine: reports against golden output, and the exit
# statuses of their failure and usage cases.
# usage: setup-test.sh ARDENTIX GOLDEN_DIR
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 ARDENTIX GOLDEN_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
golden=$(absolute "$2")

# The files are named relative to the work folder, as a user would type them.
cd "$work" || exit 2

# The running-application check: nothing running; Word and Excel under the installer's window;
# a box past the answers given (not on a terminal) cannot be shown.
golden_case 0 check-apps-none.out check-apps
golden_case 1 check-apps-word.out check-apps --running XLMAIN --running OpusApp \
  --running InstallShield_Win --answer retry --answer cancel
golden_case 1 check-apps-unanswered.out check-apps --running DAzadiWindow --answer retry
# Answers in any case; close:CLASS closes a program's window while the box is up, so Retry can
# find it gone (the window is the machine's own, so it stays closed).
golden_case 0 check-apps-close.out check-apps --running XLMAIN --answer close:XLMAIN,RETRY
status_case 0 windows open OpusApp
status_case 0 windows open XLMAIN
golden_case 1 check-apps-close-cancel.out check-apps --answer Close:OpusApp,Retry \
  --answer Cancel
expect 0 'XLMAIN' windows list
expect 1 'warning: close:Nothing: no window of class Nothing is open' check-apps \
  --answer close:Nothing,cancel
status_case 0 windows close XLMAIN
while IFS='|' read -r answers text; do
  error_case 2 "$text" check-apps --answer "$answers"
done <<'EOF'
later|an answer is retry, cancel or close:CLASS, not 'later'
close:OpusApp|close:OpusApp needs an answer after it, as in close:OpusApp,retry
close:,retry|close:CLASS names one class and goes before the answer it comes with
close:A,close:B,retry|close:CLASS names one class and goes before the answer it comes with
EOF
# On a terminal: a wrong answer is asked again, saying what to type; end of input is Cancel, on a
# line of its own.
if command -v script >/dev/null 2>&1; then
  status_case 0 windows open OpusApp
  printf 'later\nR\n' | script -qec "'$ardentix' --machine '$machine' check-apps" /dev/null \
    >"$work/tty" 2>&1
  tr -d '\r' <"$work/tty" >"$work/out"
  if grep -q "^\[r\]etry or \[c\]ancel? please answer r (Retry: test the programs again) or c" \
       "$work/out" && grep -q '^end of input: Cancel$' "$work/out" &&
     grep -q 'Microsoft Word. -> Retry$' "$work/out"; then
    pass
  else
    fail "check-apps on a terminal did not ask again and end with Cancel"
  fi
  status_case 0 windows close OpusApp
fi
error_case 2 '--running needs a value' check-apps --running
error_case 2 'check-apps takes no operand' check-apps extra

# Fonts: the model machine takes a file that begins with a TrueType offset table as a font.
printf '\000\001\000\000\000\012\000\200\000\003\000\040' >ArdentixA.ttf
cp ArdentixA.ttf ArdentixB.ttf
printf '[Fonts]\r\nArdentixA.ttf=Ardentix A\r\n[TrueTypes]\r\nD:\\Old\\ArdentixB.ttf=Ardentix B\r\n' \
  >fonts.inf
printf '[FontSubstitutes]\r\nArdentix Cyr,204=Ardentix A,204\r\n' >>fonts.inf
printf '[Fonts]\r\nArdentixMissing.ttf=Ardentix Missing\r\n' >missing.inf
golden_case 0 install-fonts.out install-fonts fonts.inf --font ArdentixA.ttf \
  --font ArdentixB.ttf --running ArdentixListener --hung ArdentixHung
golden_case 0 install-fonts-again.out install-fonts fonts.inf
golden_case 1 install-fonts-missing.out install-fonts missing.inf
status_case 0 install-fonts missing.inf --substitutes-only
error_case 2 'install-fonts takes one operand: LIST' install-fonts
# The list is copied in before the font files are read: the copy is said on stdout.
expect 3 'cannot read the font file no-such.ttf' install-fonts fonts.inf --font no-such.ttf
error_case 3 'cannot read the font list no-such.inf' install-fonts no-such.inf
golden_case 0 install-fonts-no-list.out install-fonts 'C:\no-such.inf'
# Any TrueType, OpenType or collection file is a font, whatever its tables: the reason agrees
# with the result and with the font loaded. (On a machine of their own.)
machine_before=$machine
machine=$work/real-fonts
for tag in '\000\001\000\000\000\021\001\000' 'OTTO\000\013' 'ttcf\000\001'; do
  printf "$tag" >Real.ttf
  printf '[Fonts]\r\nReal.ttf=Ardentix Real\r\n' >real.inf
  expect 0 'reason: every entry was handled: 1 font, 0 substitutes' install-fonts real.inf --font Real.ttf
  if grep -q 'is not a font file' "$work/out"; then fail "install-fonts called a font no font"; else pass; fi
done
machine=$machine_before
# The entry that stops a list is named with its line; WIN.INI's changes come in the order they
# were made (the list's order, not the alphabet's); a UTF-8 name is warned of before it is written.
printf '[Fonts]\r\nArdentixA.ttf=Zeta A\r\nArdentixB.ttf=Alpha B\r\nArdentixC.ttf=\r\n' >order.inf
printf '[FontSubstitutes]\r\nCyr=A\r\n' >>order.inf
printf '[FontSubstitutes]\r\nArdentix \320\232\320\270\321\200=Ardentix A\r\n' >utf8.inf
golden_case 1 install-fonts-stop.out install-fonts order.inf
golden_case 0 install-fonts-utf8.out install-fonts utf8.inf
expect 0 'install-fonts LIST [--substitutes-only] [--font FILE]... [--running CLASS]... [--hung CLASS]...' \
  install-fonts --help
error_case 2 "unknown option '--quietly' for install-fonts" install-fonts fonts.inf --quietly

# Install-path bookkeeping. The installed-program record is put straight into the machine's
# Windows folder, which lies below drive_c.
golden_case 0 program-folder-none.out program-folder
printf '[Application]\r\nEnglish-Russian=C:\\Karvo\\Folvan.exe\r\n' \
  >"$machine/drive_c/WINDOWS/folvan.ini"
golden_case 0 program-folder-recorded.out program-folder
error_case 2 'program-folder takes no operand' program-folder extra
# Stored bytes outside ASCII are shown decoded in the code page (1252 here), never raw.
printf '[Application]\r\nEnglish-Russian=C:\\Caf\351\\Folvan.exe\r\n' \
  >"$machine/drive_c/WINDOWS/folvan.ini"
expect 0 'reason: read C:\WINDOWS\folvan.ini [Application]: English-Russian=C:\Café\Folvan.exe' \
  program-folder
if grep -q "$(printf '\351')" "$work/out"; then fail "program-folder printed a raw byte"; else pass; fi
expect 0 'folder: C:\Café\' program-folder
status_case 0 mkdir 'C:\Karvo'
golden_case 0 record-path.out record-path 'C:\Karvo' 'C:\Karvo\Folvan.exe'
printf '[Application]\r\nEnglish-Russian=\r\n' >"$machine/drive_c/WINDOWS/folvan.ini"
golden_case 0 program-folder-empty.out program-folder
expect 0 'Internal010 does nothing and always returns 0' internal010
expect 0 'B Program Files' get-folder --help
golden_case 1 record-path-missing.out record-path 'C:\Missing' 'C:\Karvo\Folvan.exe'
error_case 2 'record-path takes the operands FOLDER PATH' record-path 'C:\Karvo'
error_case 2 'record-path needs a folder on the machine' record-path Karvo 'C:\Karvo\Folvan.exe'

# A Windows folder at a drive's root already ends in its backslash: the Fonts folder is C:\FONTS\.
machine=$work/root-machine
status_case 0 machine new --windows-dir 'C:\'
golden_case 0 install-fonts-root.out install-fonts fonts.inf --font ArdentixA.ttf \
  --font ArdentixB.ttf

# A Windows folder of 248 characters: "folvan.ini" fits a 260-byte path, "folvanhr.ini" does not,
# and a record that cannot be named counts as missing.
machine=$work/long-machine
windows_name=$(printf 'w%.0s' $(seq 245))
status_case 0 machine new --windows-dir "C:\\$windows_name"
printf '[Application]\r\nEnglish-Russian=C:\\Hr\\hr.exe\r\n' \
  >"$machine/drive_c/$windows_name/folvanhr.ini"
golden_case 0 program-folder-too-long.out program-folder
printf '[Application]\r\nRussian-English=C:\\Long\\re.exe\r\n' \
  >"$machine/drive_c/$windows_name/folvan.ini"
golden_case 0 program-folder-long.out program-folder

# copy-in: a file into a folder or to a name of its own, a folder with its subfolders; the copies
# are on the machine for the next command.
mkdir -p dist/sub && printf 'one' >dist/a.txt && printf 'two' >dist/sub/b.txt
golden_case 0 copy-in-folder.out copy-in dist 'C:\Dist'
status_case 0 copy-in dist/a.txt 'C:\Dist\sub'
status_case 0 copy-in dist/a.txt 'C:\Other\c.txt'
if [ "$(cat "$machine/drive_c/Dist/sub/a.txt")$(cat "$machine/drive_c/Other/c.txt")" = oneone ]; then
  pass
else
  fail "copy-in did not put dist/a.txt where it was asked"
fi
error_case 3 'cannot read no-such: no such file or folder on this host' copy-in no-such 'C:\X'
error_case 2 'copy-in copies to a path on the machine' copy-in dist Dist
# The two the wrong way round: said, and no machine is made for a usage error.
saved=$machine
machine=$work/no-machine-for-usage
error_case 2 "copy-in takes the host file or folder first, then the path on the machine: ardentix copy-in dist 'C:\Dist'" \
  copy-in 'C:\Dist' dist
if [ -e "$machine" ]; then fail "a copy-in usage error made a machine"; else pass; fi
machine=$saved
error_case 2 'copy-in takes the operands HOST WINPATH' copy-in dist

finish
