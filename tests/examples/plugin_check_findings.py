#!/usr/bin/env python3
"""Reads the checker's JSON and JUnit files of one run and holds them to what
the run should have found.

usage: plugin_check_findings.py JSON JUNIT [--all-pass] [--expect OUTCOME:REGEX]... [--only]
  --all-pass  no check failed, crashed or hung
  --expect    a check of this outcome whose "group: name" matches REGEX
  --only      every failure, crash and hang is one that an --expect names
  --checks REGEX  a check that must be listed, whatever its outcome
  --detail REGEX  a failure, crash or hang whose detail matches REGEX
"""
import json
import re
import sys
import xml.etree.ElementTree as ElementTree

FAILING = {"fail", "crash", "hang"}


def main(argv):
    json_path, junit_path, rest = argv[0], argv[1], argv[2:]
    expects, listed, details, all_pass, only = [], [], [], False, False
    i = 0
    while i < len(rest):
        if rest[i] == "--all-pass":
            all_pass = True
        elif rest[i] == "--only":
            only = True
        elif rest[i] == "--expect":
            outcome, _, pattern = rest[i + 1].partition(":")
            expects.append((outcome, re.compile(pattern)))
            i += 1
        elif rest[i] == "--detail":
            details.append(re.compile(rest[i + 1]))
            i += 1
        elif rest[i] == "--checks":
            listed.append(re.compile(rest[i + 1]))
            i += 1
        else:
            raise SystemExit("unknown argument " + rest[i])
        i += 1

    with open(json_path, encoding="utf-8") as f:
        report = json.load(f)
    checks = [(c["outcome"], c["group"] + ": " + c["name"], c["detail"]) for c in report["checks"]]
    junit = ElementTree.parse(junit_path).getroot()

    # The two files list the same checks with the same outcomes.
    junit_checks = []
    for case in junit.iter("testcase"):
        group = case.get("classname").split(".", 1)[1] if "." in case.get("classname") else ""
        if case.find("failure") is not None:
            outcome = "fail"
        elif case.find("error") is not None:
            outcome = case.find("error").get("type")
        elif case.find("skipped") is not None:
            outcome = "skip"
        else:
            outcome = "pass"
        junit_checks.append((outcome, case.get("name")))
    json_checks = [(o, name.split(": ", 1)[1]) for o, name, _ in checks]
    errors = []
    if sorted(junit_checks) != sorted(json_checks):
        errors.append("the JUnit file's checks differ from the JSON file's")
    if int(junit.get("tests")) != len(checks):
        errors.append("the JUnit total %s is not the %d checks" % (junit.get("tests"), len(checks)))
    failures = [c for c in checks if c[0] in FAILING]
    if report["failures"] != len(failures):
        errors.append("the JSON failure count %d is not %d" % (report["failures"], len(failures)))

    if all_pass and failures:
        errors.append("findings where none were expected: %s" % failures)
    for outcome, pattern in expects:
        if not any(c[0] == outcome and pattern.search(c[1]) for c in checks):
            errors.append("no %s of a check matching %r" % (outcome, pattern.pattern))
    if only:
        for c in failures:
            if not any(c[0] == o and p.search(c[1]) for o, p in expects):
                errors.append("an unexpected finding: %s" % (c,))
    for pattern in listed:
        if not any(pattern.search(c[1]) for c in checks):
            errors.append("no check matching %r listed" % pattern.pattern)
    for pattern in details:
        if not any(pattern.search(c[2]) for c in failures):
            errors.append("no finding whose detail matches %r" % pattern.pattern)
    for e in errors:
        print("FAIL:", e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
