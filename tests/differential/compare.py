#!/usr/bin/env python3
"""Compares a model transcript with a Windows (Wine) transcript of the differential runner.

Every line is "INPUTS -> RESULTS"; both sides ran the same cases, so their inputs agree line by
line until the results steer them apart. A differing line is accepted only when a row of the table
of known differences matches it (its `case` pattern over the case's inputs, its `line` pattern over
the line's inputs). Fails on any other difference, and on a row that no longer matches anything.

Usage: compare.py MODEL_TRANSCRIPT WINDOWS_TRANSCRIPT TABLE [--rows-optional]
With --rows-optional (short runs, where a rare difference may not come up), a row that matched
nothing is reported but does not fail the comparison.
"""
import os
import re
import sys


def read_cases(path):
    cases = {}
    order = []
    current = None
    with open(path, "rb") as handle:
        for raw in handle:
            line = raw.decode("latin-1").rstrip("\n")
            if line.startswith("#"):
                current = line
                cases[current] = []
                order.append(current)
            elif current is not None:
                cases[current].append(line)
    return cases, order


def inputs(line):
    return line.split(" -> ", 1)[0]


def read_table(path):
    rows = []
    row = None
    with open(path, encoding="utf-8") as handle:
        for number, text in enumerate(handle, 1):
            text = text.rstrip("\n")
            if not text.strip() or text.startswith("#"):
                row = None
                continue
            field, _, value = text.partition(": ")
            if field == "id":
                row = {"id": value, "where": f"{path}:{number}", "hits": 0, "example": None}
                rows.append(row)
            elif row is None:
                sys.exit(f"{path}:{number}: a field outside a row: {text}")
            else:
                row[field] = value
    for row in rows:
        for field in ("family", "case", "line", "follows", "reason"):
            if field not in row:
                sys.exit(f"{row['where']}: row {row['id']} has no '{field}'")
        if row["follows"] not in ("model", "wine", "neither", "unknown"):
            sys.exit(f"{row['where']}: 'follows' is model, wine, neither or unknown")
        row["case_re"] = re.compile(row["case"], re.M)
        row["line_re"] = re.compile(row["line"])
    return rows


def main():
    args = [a for a in sys.argv[1:] if a != "--rows-optional"]
    rows_optional = len(args) != len(sys.argv) - 1
    if len(args) != 3:
        sys.exit(__doc__)
    model, model_order = read_cases(args[0])
    windows, _ = read_cases(args[1])
    rows = read_table(args[2])

    unlisted = []
    differing_cases = 0
    if set(model) != set(windows):
        missing = sorted(set(model) ^ set(windows))
        unlisted.append((missing[0], "<case missing on one side>", "", ""))
    for case in model_order:
        if case not in windows:
            continue
        family = case.split(" ", 1)[1]
        left, right = model[case], windows[case]
        if left == right:
            continue
        differing_cases += 1
        case_inputs = "\n".join(inputs(line) for line in left)
        for i in range(max(len(left), len(right))):
            a = left[i] if i < len(left) else "<end>"
            b = right[i] if i < len(right) else "<end>"
            if a == b:
                continue
            line_inputs = inputs(a)
            row = next((r for r in rows if re.fullmatch(r["family"], family) and r["case_re"].search(case_inputs)
                        and r["line_re"].search(line_inputs)), None)
            if row is None:
                unlisted.append((case, a, b, case_inputs))
            else:
                row["hits"] += 1
                row["example"] = row["example"] or (case, a, b)
            if inputs(a) != inputs(b):
                break  # the two sides took different paths: the rest cannot be compared

    print(f"compared {len(model_order)} cases: {differing_cases} differ")
    for row in rows:
        print(f"  {row['hits']:6d}  {row['id']} (follows {row['follows']})")
    status = 0
    for row in rows:
        if row["hits"] == 0 and rows_optional:
            print(f"note: listed difference '{row['id']}' did not come up in this run")
        elif row["hits"] == 0:
            print(f"FAIL: listed difference '{row['id']}' ({row['where']}) no longer occurs: "
                  "fix the table (or, if the model changed on purpose, the row)")
            status = 1
    if unlisted:
        print(f"FAIL: {len(unlisted)} unlisted difference(s); the first ones:")
        for case, a, b, case_inputs in unlisted[:int(os.environ.get("COMPARE_SHOW", "15"))]:
            print(f"{case}\n  model:   {a}\n  windows: {b}")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
