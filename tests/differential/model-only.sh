#!/bin/sh
# The differential set over the model machine alone: runs to the end and gives the same transcript
# twice. Usage: model-only.sh RUNNER OUTDIR SEED COUNT
set -eu
runner=$1 outdir=$2 seed=$3 count=$4
mkdir -p "$outdir"
"$runner" "$seed" "$count" >"$outdir/model.txt"
"$runner" "$seed" "$count" >"$outdir/model-again.txt"
if ! cmp -s "$outdir/model.txt" "$outdir/model-again.txt"; then
  echo "the model's transcript changed between two runs of seed $seed" >&2
  diff "$outdir/model.txt" "$outdir/model-again.txt" | head -20 >&2
  exit 1
fi
echo "model transcript of seed $seed, $count cases: $(wc -l <"$outdir/model.txt") lines, stable"
