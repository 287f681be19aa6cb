#!/usr/bin/python3
"""Reads a Compound File with olefile in strict mode and prints a JSON listing.

Every defect olefile is unsure about or worse raises; every stream is read to its declared
size. Prints {"ok": true, "entries": [...]} and exits 0, or {"ok": false, "error": "..."} and
exits 1.
"""
import json
import sys

import olefile


def main(path):
    try:
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_UNSURE)
        entries = []
        for parts in ole.listdir(streams=True, storages=True):
            name = "/".join(parts)
            kind = ole.get_type(parts)
            entry = {"path": name, "type": "stream" if kind == olefile.STGTY_STREAM else "storage"}
            if kind == olefile.STGTY_STREAM:
                size = ole.get_size(parts)
                with ole.openstream(parts) as stream:
                    data = stream.read()
                if len(data) != size:
                    raise IOError("stream %s: read %d of %d bytes" % (name, len(data), size))
                entry["size"] = size
            entries.append(entry)
        ole.close()
    except Exception as exc:  # every defect is a failure of the check
        print(json.dumps({"ok": False, "error": "%s: %s" % (type(exc).__name__, exc)}))
        return 1
    print(json.dumps({"ok": True, "entries": entries}))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write("usage: olefile_check.py FILE\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
