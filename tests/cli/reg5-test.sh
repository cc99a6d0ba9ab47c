#!/bin/sh
# Registry files in the 5.00 form through the command, and the manual's topics in `help`:
# stdout, stderr and exit status.
# usage: reg5-test.sh ARDENTIX FIXTURES_DIR DOCS_DIR
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 ARDENTIX FIXTURES_DIR DOCS_DIR" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
ardentix=$(absolute "$1")
fixtures=$(absolute "$2")
docs=$(absolute "$3")
cd "$work" || exit 2

# expect_err TEXT: stderr holds the line TEXT.
expect_err() {
  if grep -qxF -- "$1" "$work/err"; then pass; else fail "stderr lacks: $1"; fi
}

# The manual's topics are the documents, byte for byte; an unknown topic is a usage error.
for pair in script:script-format.md fonts:fonts.md files:files.md; do
  run help "${pair%%:*}"
  if [ "$status" -eq 0 ] && cmp -s "$work/raw" "$docs/${pair#*:}"; then
    pass
  else
    fail "help ${pair%%:*} is not ${pair#*:}"
  fi
done
status_case 2 help nothing
expect_err "ardentix: no command 'nothing' (the manual's topics are script, fonts, files and scenarios)"

# Regedit exports (UTF-16 LE with a mark, CRLF) imported and exported in the 5.00 form again give
# the same bytes: Cyrillic names in 1251; long hex(2), hex(7) and hex: data wrapped onto
# continuation lines as regedit wraps them (within 80 columns), an empty key, an escaped name.
for pair in export.reg:1251:Meridane wrapped.reg:1252:Vandex; do
  file=${pair%%:*} rest=${pair#*:}
  machine=$work/machine-$file
  status_case 0 machine new
  status_case 0 reg import "$fixtures/$file" --code-page "${rest%%:*}"
  run reg export "HKEY_CURRENT_USER\\Software\\${rest#*:}" --format=5 --code-page "${rest%%:*}"
  if [ "$status" -eq 0 ] && cmp -s "$work/raw" "$fixtures/$file"; then
    pass
  else
    fail "$file does not round-trip through reg import and reg export --format 5"
  fi
done

# machine new --from reads it too; in 1252 each Cyrillic character is named with its line.
machine=$work/machine-1252
status_case 0 machine new --from "$fixtures/export.reg"
expect_err "ardentix: $fixtures/export.reg:5: warning: U+0421 'С' has no character in code page 1252; stored as '?'"
expect_err "ardentix: $fixtures/export.reg:7: warning: U+041A 'К' has no character in code page 1252; stored as '?'"
run reg export 'HKEY_CURRENT_USER\Software\Meridane'
if grep -qxF '"Count"=dword:0000000a' "$work/out" && grep -qxF '[HKEY_CURRENT_USER\Software\Meridane\???????]' "$work/out"; then
  pass
else
  fail "machine new --from did not store the 5.00 file in 1252"
fi

# What cannot be read is refused with its line, and nothing is merged.
machine=$work/machine-export.reg
status_case 3 reg import "$fixtures/odd.reg"
expect_err "ardentix: $fixtures/odd.reg:4: hex(2) data is not UTF-16 LE text (an odd number of bytes or a lone surrogate)"
status_case 2 reg export --format 7
status_case 2 reg import "$fixtures/export.reg" --format 5
status_case 2 reg import "$fixtures/export.reg" --code-page 437

finish
