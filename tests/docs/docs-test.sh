#!/bin/sh
# Runs every example of the manual in docs/*.md and compares what the command shows with what the
# manual says it shows, so the manual cannot drift from the engine.
#
# The markup, in each document:
#   ```srg file=NAME          a file the examples use: written to the document's work folder, or,
#   ```ini file=C:\PATH       when NAME is a Windows path, onto the machine of the next console
#                             block only. Every .srg file is checked with `ardentix lint`: it
#                             must be clean unless the document shows `$ ardentix lint NAME`.
#   ```console                commands and their output: each `$ ardentix ...` line is run (on a
#                             fresh machine per block, in the document's work folder, where
#                             Sample.ttf, a small TrueType font file, lies too) and followed by
#                             its standard output and error, then `[exit N]` when N is not 0.
#
# usage: docs-test.sh ARDENTIX DOCS_DIR [--update]
#   --update rewrites the console blocks with what the command shows now (review the diff).
set -u

if [ $# -lt 2 ] || [ $# -gt 3 ] || { [ $# -eq 3 ] && [ "$3" != --update ]; }; then
  echo "usage: $0 ARDENTIX DOCS_DIR [--update]" >&2
  exit 2
fi
. "$(dirname "$0")/../cli/common.sh"
ardentix_bin=$(absolute "$1")
docs=$(absolute "$2")
update=${3:-}

ardentix() { "$ardentix_bin" "$@"; }

# A Windows path on drive C: as the host path below the machine's drive_c folder.
machine_path() {
  printf '%s\n' "$1" | sed -e 's/^[Cc]:\\//' -e 's/\\/\//g' | sed "s|^|$PWD/ardentix-machine/drive_c/|"
}

# lint_clean FILE: the file passes lint without a finding.
lint_clean() {
  "$ardentix_bin" lint "$1" >"$work/out" 2>"$work/err"
  if [ $? -eq 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ]; then
    pass
  else
    fail "$doc_name: lint finds something in example $(basename "$1")"
  fi
}

# run_block FILE: runs the commands of one console block; prints the block as it should read.
run_block() {
  rm -rf ardentix-machine
  "$ardentix_bin" machine new >/dev/null 2>&1 || { echo "cannot make a machine"; return; }
  while IFS='	' read -r target source; do
    dest=$(machine_path "$target")
    mkdir -p "$(dirname "$dest")" && cp "$source" "$dest"
  done <"$parts/pending"
  : >"$parts/pending"
  grep '^\$ ' "$1" | while IFS= read -r line; do
    printf '%s\n' "$line"
    eval "${line#\$ }" </dev/null >"$work/raw" 2>&1
    code=$?
    tr -d '\r' <"$work/raw"
    [ "$code" -eq 0 ] || echo "[exit $code]"
  done
}

for doc in "$docs"/*.md; do
  doc_name=$(basename "$doc")
  parts=$work/parts/$doc_name
  folder=$work/run/$doc_name
  mkdir -p "$parts" "$folder"
  : >"$parts/pending"
  # Split the document into its numbered blocks and their order.
  awk -v out="$parts" '
    /^```/ {
      if (!open) {
        open = 1; kind = ""; info = substr($0, 4)
        if (match(info, /file=.+/)) {
          kind = "file"; n++; name = substr(info, RSTART + 5)
          target = out "/file." n; printf "" > target; print "file\t" n "\t" name > (out "/order")
        } else if (info == "console") {
          kind = "console"; n++
          target = out "/console." n; printf "" > target; print "console\t" n > (out "/order")
        }
      } else {
        open = 0; if (kind != "") close(target)
      }
      next
    }
    open && kind != "" { print > target }
  ' "$doc"
  [ -f "$parts/order" ] || continue

  cd "$folder" || exit 2
  # A TrueType offset table: what the machine takes as a font file.
  printf '\000\001\000\000\000\012\000\200\000\003\000\040' >Sample.ttf
  while IFS='	' read -r kind n name; do
    if [ "$kind" = file ]; then
      case $name in
        [A-Za-z]:\\*) printf '%s\t%s\n' "$name" "$parts/file.$n" >>"$parts/pending"
                      base=$(printf '%s\n' "$name" | sed 's/.*\\//') ;;
        *) cp "$parts/file.$n" "$name"; base=$name ;;
      esac
      case $base in
        *.srg|*.SRG)
          if ! grep -q "^\\\$ ardentix lint $base\$" "$doc"; then
            mkdir -p "$work/lint/$n" && cp "$parts/file.$n" "$work/lint/$n/$base"
            lint_clean "$work/lint/$n/$base"
          fi ;;
      esac
    else
      run_block "$parts/console.$n" >"$parts/actual.$n"
      if diff -u "$parts/console.$n" "$parts/actual.$n" >"$work/diff"; then
        pass
      elif [ -n "$update" ]; then
        pass
      else
        count_failure
        echo "FAIL: $doc_name: console block $n shows otherwise:"
        cat "$work/diff"
      fi
    fi
  done <"$parts/order"
  cd "$work" || exit 2

  if [ -n "$update" ]; then
    # Each console block's body replaced by what the command shows now.
    awk -v out="$parts" '
      /^```/ {
        if (!open) {
          open = 1; info = substr($0, 4); n += (info == "console" || info ~ /file=/)
          print
          if (info == "console") {
            skip = 1
            while ((getline line < (out "/actual." n)) > 0) print line
          }
        } else {
          open = 0; skip = 0; print
        }
        next
      }
      !skip { print }
    ' "$doc" >"$work/updated" && cat "$work/updated" >"$doc"
  fi
done

finish
