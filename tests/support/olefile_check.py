#!/usr/bin/python3
"""Reads a Compound File with olefile in strict mode and prints a JSON listing.

Every defect olefile is unsure about or worse raises; every stream is read to its declared
size. Prints {"ok": true, "entries": [...]} and exits 0, or {"ok": false, "error": "..."} and
exits 1.
"""
import json
import sys

import olefile


def list_storage(ole, storage, prefix, entries):
    """Lists a storage's children in olefile's listdir order, storages before their children,
    reading each stream through its own entry: a lookup by path scans every child of each
    storage on the way, which a storage of ten thousand streams makes quadratic."""
    for kid in storage.kids:
        parts = prefix + [kid.name]
        name = "/".join(parts)
        if kid.entry_type == olefile.STGTY_STORAGE:
            entries.append({"path": name, "type": "storage"})
            list_storage(ole, kid, parts, entries)
        elif kid.entry_type == olefile.STGTY_STREAM:
            with ole._open(kid.isectStart, kid.size) as stream:
                data = stream.read()
            if len(data) != kid.size:
                raise IOError("stream %s: read %d of %d bytes" % (name, len(data), kid.size))
            entries.append({"path": name, "type": "stream", "size": kid.size})
        else:
            raise IOError("The directory tree contains an entry which is not a stream nor a storage.")


def check(path):
    """{"ok": True, "entries": [...]} or {"ok": False, "error": "..."} for one file."""
    try:
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_UNSURE)
        entries = []
        list_storage(ole, ole.root, [], entries)
        ole.close()
    except Exception as exc:  # every defect is a failure of the check
        return {"ok": False, "error": "%s: %s" % (type(exc).__name__, exc)}
    return {"ok": True, "entries": entries}


def main(path):
    result = check(path)
    print(json.dumps(result))
    return 0 if result["ok"] else 1


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write("usage: olefile_check.py FILE\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
