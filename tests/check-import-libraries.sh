#!/bin/sh
# Checks the import libraries against the .def: each export's symbol as a caller's compiler names
# it (_DoReg@12 and __imp__DoReg@12 on 32-bit Windows, DoReg on 64-bit) is in libArdentix.dll.a
# and in Ardentix.lib, Ardentix.lib imports by the undecorated name, and a program linked
# against libArdentix.dll.a imports the DLL's own names.
# Usage: check-import-libraries.sh OBJDUMP NM READOBJ DEF BITS MINGW_LIB MSVC_LIB LINKED_EXE
objdump=$1 nm=$2 readobj=$3 def=$4 bits=$5 mingw_lib=$6 msvc_lib=$7 linked=$8
failed=0 passed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# "exported-name internal-name" for each export of the .def.
exports=$(sed -n 's/^ *\([A-Za-z0-9_]*\) *= *\([A-Za-z0-9_@]*\) *@[0-9][0-9]* *$/\1 \2/p' "$def")
[ -n "$exports" ] || { echo "no exports read from $def"; exit 1; }
for lib in "$mingw_lib" "$msvc_lib"; do
  symbols=$("$nm" "$lib" 2>/dev/null | awk 'NF >= 2 { print $NF }' | sort -u)
  missing=""
  while read -r name internal; do
    if [ "$bits" = 32 ]; then symbol=_$internal; else symbol=$name; fi
    for wanted in "$symbol" "__imp_$symbol"; do
      printf '%s\n' "$symbols" | grep -qxF -- "$wanted" || missing="$missing $wanted"
    done
  done <<EOF_EXPORTS
$exports
EOF_EXPORTS
  if [ -z "$missing" ]; then passed=$((passed + 1)); else fail "${lib##*/} lacks:$missing"; fi
done

# Microsoft's short import entries: by name, the decoration taken off (never by ordinal, never
# the decorated name).
types=$("$readobj" --coff-imports "$msvc_lib" | sed -n 's/^Name type: //p' | sort -u | tr '\n' ' ')
case $types in
  "noprefix undecorate "|"undecorate "|"name noprefix "|"name ") passed=$((passed + 1)) ;;
  *) fail "Ardentix.lib's import name types are: $types" ;;
esac

# What the linked example imports from the DLL: names the DLL exports.
imported=$("$objdump" -p "$linked" | awk '/DLL Name: / { in_dll = ($3 == "Ardentix.dll"); next }
  in_dll && /^\t[0-9a-f]+\t/ { print $3 }' | sort)
exported=$(printf '%s\n' "$exports" | awk '{ print $1 }' | sort)
unknown=""
for name in $imported; do
  printf '%s\n' "$exported" | grep -qxF -- "$name" || unknown="$unknown $name"
done
if [ -n "$imported" ] && [ -z "$unknown" ]; then passed=$((passed + 1)); else
  fail "the linked example imports '$imported' from Ardentix.dll, not names it exports"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
