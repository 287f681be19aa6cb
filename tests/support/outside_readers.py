#!/usr/bin/python3
"""Reads every FLA the tests of a ctest run kept for the independent readers: olefile in strict
mode (one interpreter for all of them) and `7zz t`. A file both accept is removed; one a reader
refuses stays for a look, named after the test that wrote it, and the run exits 1.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olefile_check  # noqa: E402


def problems(path):
    found = []
    ole = olefile_check.check(path)
    if not ole["ok"]:
        found.append("olefile: " + ole["error"])
    try:
        seven = subprocess.run(["7zz", "t", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if seven.returncode != 0 or "Everything is Ok" not in seven.stdout:
            found.append("7zz t (exit %d): %s" % (seven.returncode, seven.stdout.strip()[-2000:]))
    except OSError as exc:
        found.append("7zz could not be run: %s" % exc)
    return found


def main(folder):
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    failed = 0
    for name in names:
        path = os.path.join(folder, name)
        found = problems(path)
        if found:
            failed += 1
            print("%s:\n  %s" % (path, "\n  ".join(found)))
        else:
            os.remove(path)
    print("%d FLAs read, %d refused" % (len(names), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write("usage: outside_readers.py FOLDER\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
