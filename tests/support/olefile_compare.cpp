/*
 * Checks a Compound File against expected streams. It writes the expected bytes to scratchDir as
 * one concatenated blob plus a tab-separated index of name, offset and size. It then runs an
 * embedded python3 script that opens the file with olefile in strict defect mode and compares each
 * child of the root with its entry. The result is ok only when the script exits with 0 and its
 * stdout starts with "OK ".
 */
#include "olefile_compare.h"

#include <fstream>

#include "process_runner.h"

namespace tarq::test {

OleCompare OleStrictCompare(const std::string& path, const std::map<std::string, std::vector<uint8_t>>& expected,
                            const std::string& scratchDir) {
    static const char* kScript = R"PY(
import olefile, sys
path, blob, index = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(blob, 'rb').read()
want = {}
for line in open(index, encoding='utf-8'):
    name, offset, size = line.rstrip('\n').split('\t')
    want[name] = data[int(offset):int(offset) + int(size)]
ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_UNSURE)
got = set()
bad = []
# The root's children as olefile built them from the sibling tree; opened by entry, since
# looking each name up again is quadratic in the number of streams.
for kid in ole.root.kids:
    if kid.entry_type != olefile.STGTY_STREAM:
        bad.append(kid.name)
        continue
    got.add(kid.name)
    stream = ole._open(kid.isectStart, kid.size).read()
    if len(stream) != kid.size or want.get(kid.name) != stream:
        bad.append(kid.name)
ole.close()
missing = sorted(set(want) - got)
extra = sorted(got - set(want))
if bad or missing or extra:
    raise SystemExit('differ: %s missing: %s extra: %s' % (bad[:10], missing[:10], extra[:10]))
print('OK', len(got))
)PY";
    const std::string blob = scratchDir + "/expected.bin";
    const std::string index = scratchDir + "/expected.idx";
    {
        // Both streams close at the end of this block, so the files are complete on disk before
        // python3 opens them.
        std::ofstream b(blob, std::ios::binary);
        std::ofstream i(index, std::ios::binary);
        uint64_t offset = 0;
        // Entries are written in the map's sorted name order, each index line giving where its
        // bytes begin in the blob; streams of 3 and 5 bytes give offsets 0 and 3.
        for (const auto& [name, bytes] : expected) {
            b.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            i << name << '\t' << offset << '\t' << bytes.size() << '\n';
            offset += bytes.size();
        }
    }
    const ProcessResult r = RunProcess({"/usr/bin/python3", "-c", kScript, path, blob, index});
    // Stdout and stderr are joined, so a failed comparison carries either the script's differ line
    // or olefile's exception text.
    return {r.exitCode == 0 && r.out.rfind("OK ", 0) == 0, r.out + r.err};
}

}  // namespace tarq::test
