#!/bin/sh
# Runs the differential set under Wine and with the native build's runner over the model, then
# compares the transcripts. Exits 77 (skipped) when the native runner is missing.
# Usage: model-vs-wine.sh WINE_RUN PREFIX WINEARCH WINDOWS_RUNNER NATIVE_RUNNER OUTDIR SEED COUNT
set -eu
wine_run=$1 prefix=$2 arch=$3 windows_runner=$4 native_runner=$5 outdir=$6 seed=$7 count=$8
here=$(dirname "$0")
if [ ! -x "$native_runner" ]; then
  echo "SKIPPED: no native runner at $native_runner (build the native preset first);" \
       "nothing was compared"
  exit 77
fi
mkdir -p "$outdir"
"$native_runner" "$seed" "$count" >"$outdir/model.txt"
"$wine_run" "$prefix" "$arch" "$windows_runner" "$seed" "$count" >"$outdir/windows.txt"
echo "comparing seed $seed, $count cases: the model ($native_runner) with $arch Wine ($windows_runner)"
python3 "$here/compare.py" "$outdir/model.txt" "$outdir/windows.txt" "$here/divergences.txt"
