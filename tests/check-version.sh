#!/bin/sh
# Checks the version resource of built Windows files: a VERSIONINFO resource in the resource
# directory (type 16), fixed file and product versions MAJOR.MINOR.PATCH.0, and the version text
# among its strings.
# Usage: check-version.sh OBJDUMP VERSION FILE...
objdump=$1 version=$2
shift 2
failed=0 passed=0

major=${version%%.*} rest=${version#*.}
minor=${rest%%.*} patch=${rest#*.}
# A 32-bit number as its four bytes in file order (least significant first), in hex.
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
high=$(le32 $((major << 16 | minor))) low=$(le32 $((patch << 16)))
# The fixed part: signature 0xFEEF04BD, structure version 1.0, file version, product version.
fixed="bd04effe00000100$high$low$high$low"

for file in "$@"; do
  name=${file##*/}
  if ! "$objdump" -p "$file" | sed -n '/Resource Directory section/,$p' | grep -q 'Entry: ID: 0x000010,'; then
    echo "$name: no VERSIONINFO resource"; failed=$((failed + 1)); continue
  fi
  hex=$("$objdump" -s -j .rsrc "$file" |
    awk '/^ [0-9a-f]+ / { for (i = 2; i <= 5; i++) if ($i ~ /^[0-9a-f]+$/) printf "%s", $i }')
  case $hex in
    *"$fixed"*) passed=$((passed + 1)) ;;
    *) echo "$name: fixed file and product version are not $version.0"; failed=$((failed + 1)) ;;
  esac
  # FileVersion and ProductVersion texts, in UTF-16.
  if [ "$(strings -e l "$file" | grep -cx "$version")" -ge 2 ]; then
    passed=$((passed + 1))
  else
    echo "$name: the version texts are not $version"; failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
