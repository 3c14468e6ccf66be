#!/usr/bin/env python3
"""The test command's summary (scripts/test.sh), from CTest's own record of each stage.

Usage: summary.py ROOT [STAGE "STATUS SECONDS" JUNIT_FILE... --]...
(the JUnit files relative to ROOT, the tree; the stages' output in ROOT/build-logs/STAGE.log)

For each stage: its time and, from the JUnit files CTest wrote for it, how many tests ran,
failed and did not run. Then every test that did not run, with the reason it printed (the
lines of its output that begin with SKIP), and the checks known to fail where they ran
(QtTest's XFAIL). A stage that exited 77 could not run here at all: it is shown as skipped,
with the last line of its output. Then whether everything passed, and last the count of
every stage's tests passed, failed and skipped.
Exits 1 when a stage failed, or passed without a record of the tests it ran, or with none.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

SKIPPED_EXIT = 77
SHOWN_REASONS = 3  # a test's skipped cases listed with their reasons; the rest counted


def stages(root, arguments):
    while arguments:
        end = arguments.index("--")
        name, status_time, *records = arguments[:end]
        status, seconds = (int(field) for field in status_time.split())
        yield name, status, seconds, [os.path.join(root, record) for record in records]
        arguments = arguments[end + 1 :]


def last_line(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            lines = [line.strip() for line in log if line.strip()]
    except OSError:
        return "(no output)"
    return lines[-1] if lines else "(no output)"


def main():
    root = sys.argv[1]
    rows, not_run, known, skipped_stages, failed = [], [], [], [], []
    totals = {"run": 0, "fail": 0, "notrun": 0}
    for name, status, seconds, records in stages(root, sys.argv[2:]):
        counts = {"run": 0, "fail": 0, "notrun": 0}
        missing = [record for record in records if not os.path.isfile(record)]
        for record in records:
            if record in missing:
                continue
            for case in ElementTree.parse(record).getroot().iter("testcase"):
                state = case.get("status", "fail")
                output = (case.findtext("system-out") or "").replace("\r", "").splitlines()
                if state == "run":
                    counts["run"] += 1
                    known += [f"{name}: {case.get('name')}: {line}" for line in output
                              if line.startswith("XFAIL")]
                elif state == "notrun":
                    counts["notrun"] += 1
                    reasons = sorted({line for line in output if line.startswith("SKIP")})
                    skipped = case.find("skipped")
                    fallback = skipped.get("message", "") if skipped is not None else ""
                    not_run.append((name, case.get("name"), reasons or [fallback]))
                else:
                    counts["fail"] += 1
        log = os.path.join(root, "build-logs", name + ".log")
        if status == SKIPPED_EXIT:
            verdict = "skipped: " + last_line(log)
            skipped_stages.append(f"{name} ({last_line(log)})")
        elif status != 0:
            verdict = f"failed (exit {status})"
            failed.append(name)
        elif missing:
            verdict = "no record of its tests: " + ", ".join(missing)
            failed.append(name)
        elif records and sum(counts.values()) == 0:
            verdict = "CTest found no test"
            failed.append(name)
        else:
            verdict = "passed"
        for key in totals:
            totals[key] += counts[key]
        tests = ""
        if records and not missing:
            tests = (f"{sum(counts.values())} tests: {counts['run']} passed, "
                     f"{counts['fail']} failed, {counts['notrun']} not run; ")
        rows.append(f"{name:<9} {seconds:5d} s  {tests}{verdict}")

    print("\n".join(rows))
    if not_run:
        print("\nNot run, as this machine or user cannot run them:")
        for stage, test, reasons in not_run:
            print(f"  {stage}: {test}")
            for reason in reasons[:SHOWN_REASONS]:
                print(f"      {reason}")
            if len(reasons) > SHOWN_REASONS:
                print(f"      ... and {len(reasons) - SHOWN_REASONS} more skipped cases")
    if known:
        print("\nKnown to fail where they ran (XFAIL):")
        print("\n".join("  " + line for line in known))
    print()
    if failed:
        print("=== failed: " + ", ".join(failed) + " ===")
    elif skipped_stages:
        count = len(skipped_stages)
        print(f"=== passed; {count} stage{'s' if count > 1 else ''} skipped: "
              + "; ".join(skipped_stages) + " ===")
    else:
        print("=== every stage passed ===")
    # The tests of every stage together, in the form test runners close with.
    print(f"Totals: {totals['run']} passed, {totals['fail']} failed, {totals['notrun']} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
