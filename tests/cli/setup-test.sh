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
error_case 2 "an answer is retry or cancel, not 'later'" check-apps --answer later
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
error_case 3 'cannot read the script no-such.inf' install-fonts no-such.inf
error_case 2 "unknown option '--quietly' for install-fonts" install-fonts fonts.inf --quietly

# Install-path bookkeeping. The installed-program record is put straight into the machine's
# Windows folder, which lies below drive_c.
golden_case 0 program-folder-none.out program-folder
printf '[Application]\r\nEnglish-Russian=C:\\Karvo\\Folvan.exe\r\n' \
  >"$machine/drive_c/WINDOWS/folvan.ini"
golden_case 0 program-folder-recorded.out program-folder
error_case 2 'program-folder takes no operand' program-folder extra
status_case 0 mkdir 'C:\Karvo'
golden_case 0 record-path.out record-path 'C:\Karvo' 'C:\Karvo\Folvan.exe'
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
golden_case 0 program-folder-none.out program-folder
printf '[Application]\r\nRussian-English=C:\\Long\\re.exe\r\n' \
  >"$machine/drive_c/$windows_name/folvan.ini"
golden_case 0 program-folder-long.out program-folder

finish
