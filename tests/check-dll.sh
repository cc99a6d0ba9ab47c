#!/bin/sh
# Checks the built DLL against its .def: every export by name at its ordinal and nothing else,
# imports from Windows system DLLs only, and objects with nothing for start-up code to run.
# Usage: check-dll.sh OBJDUMP DLL DEF [OBJECT...]
set -eu
objdump=$1 dll=$2 def=$3
shift 3
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
failed=0 passed=0

# "Name @ordinal" wanted, from the .def; "Name @ordinal" found, from the export table.
wanted=$(sed -n 's/^ *\([A-Za-z0-9_]*\) *=.*@\([0-9][0-9]*\) *$/\1 @\2/p' "$def" | sort)
base=$(printf '%s\n' "$dump" | sed -n 's/^Ordinal Base[^0-9]*\([0-9][0-9]*\).*/\1/p' | head -n 1)
found=$(printf '%s\n' "$dump" | awk -v base="$base" '
  /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && /^\t\[ *[0-9]+\] [A-Za-z_]/ { gsub(/[][]/, " "); print $2 " @" $1 + base; next }
  table { table = 0 }' | sort)
if [ "$wanted" = "$found" ]; then
  passed=$((passed + 1))
else
  echo "export table differs from $def"; echo "wanted:"; echo "$wanted"; echo "found:"; echo "$found"
  failed=$((failed + 1))
fi

imports=$(printf '%s\n' "$dump" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
for name in $imports; do
  case $name in
    KERNEL32.DLL|USER32.DLL|ADVAPI32.DLL|GDI32.DLL|SHELL32.DLL|MSVCRT.DLL) ;;
    *) echo "imports $name, which is not a Windows system DLL"; failed=$((failed + 1)) ;;
  esac
done
if [ -n "$imports" ]; then
  passed=$((passed + 1))
else
  # A DLL without imports was not linked as this one must be (or objdump could not read them).
  echo "objdump lists no imports for $dll"
  failed=$((failed + 1))
fi

# DllMain is the entry, without the C runtime's start-up code: no object of the library may hold
# anything only that code runs (a constructor, thread-local data, an exit handler), or it would
# silently never run. The linker folds such sections into others, so the objects are looked at.
if [ $# -gt 0 ]; then
  needs_start=""
  for object in "$@"; do
    found=$("$objdump" -h "$object" | awk '$1 ~ /^[0-9]+$/ { print $2 }' |
      grep -E '^\.(CRT|tls|ctors|dtors|init_array|fini_array)' | sort -u | tr '\n' ' ')
    [ -z "$found" ] || needs_start="$needs_start ${object##*/}: $found"
  done
  if [ -z "$needs_start" ]; then
    passed=$((passed + 1))
  else
    echo "objects of the DLL need start-up code it is linked without:$needs_start"
    failed=$((failed + 1))
  fi
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
