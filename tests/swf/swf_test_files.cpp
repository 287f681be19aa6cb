/*
 * Gives the SWF tests real files and outside tools to check against. Each file helper makes or
 * reads something on disk: a folder that deletes itself, whole-file reads, and a temporary FILE*
 * already holding given bytes. The tool helpers go one way: make a TempFolder, write the input
 * there, run one shell command through RunCommand, and read its output with ReadFileBytes before
 * the folder is removed on return. FwsMovie builds an uncompressed movie header in memory.
 */
#include "swf_test_files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace tarq::test {

TempFolder::TempFolder() {
    std::string pattern = ::testing::TempDir() + "tarq_swf_XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be writable. If it fails, the test
    // is only marked failed, and m_path still takes the buffer.
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing inside a destructor, also when the
    // folder was never made.
    std::filesystem::remove_all(m_path, ec);
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses stop the first iterator from parsing as a declaration. A file that
    // can't be opened gives empty bytes.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

int RunCommand(const std::string& commandLine) {
    const int status = std::system(commandLine.c_str());
    // Only a normal exit gives the command's own code; a shell killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes PythonZlib(const Bytes& data, int level, bool trailer) {
    TempFolder folder;
    const std::string in = folder / "plain";
    const std::string out = folder / "packed";
    EXPECT_TRUE(WriteFileBytes(in, data));
    // Debian's own python3: the first one on PATH may be another build.
    const std::string script =
        "import sys, zlib\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "c = zlib.compress(d, int(sys.argv[3]))\n"
        "open(sys.argv[2], 'wb').write(c if sys.argv[4] == '1' else c[:-4])\n";
    // Paths are single-quoted for the shell. Trailer "0" makes the script drop the stream's last
    // four bytes.
    const std::string cmd = "/usr/bin/python3 -c \"" + script + "\" '" + in + "' '" + out + "' " +
                            std::to_string(level) + " " + (trailer ? "1" : "0");
    EXPECT_EQ(RunCommand(cmd), 0) << cmd;
    // The output is read even when the command failed; a missing file gives empty bytes.
    return ReadFileBytes(out);
}

Bytes GunzipWithTool(const std::string& path, bool& ok) {
    TempFolder folder;
    const std::string out = folder / "gunzipped";
    ok = RunCommand("gzip -dc '" + path + "' > '" + out + "'") == 0;
    return ReadFileBytes(out);
}

Bytes FwsMovie(const Bytes& body, uint8_t version) {
    ByteWriter w;
    w.U8('F');
    w.U8('W');
    w.U8('S');
    w.U8(version);
    // FileLength counts the 8 header bytes too: a 10-byte body gives 18.
    w.U32(static_cast<uint32_t>(body.size() + 8));
    w.Append(body);
    return w.bytes();
}

std::FILE* FileWith(const Bytes& bytes) {
    std::FILE* file = std::tmpfile();
    if (!file) return nullptr;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Rewinding makes the first read start at byte 0; empty input leaves an empty file.
    std::rewind(file);
    return file;
}

}  // namespace tarq::test
