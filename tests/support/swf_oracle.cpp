/*
 * Runs the node oracle script once over a list of SWF files and turns each line it prints into an
 * OracleReading. The byte overloads write each movie to a temp file, pass the paths to the path
 * overload, then delete the files. The single-item overloads wrap a one-element list. The path
 * overload first checks that both npm modules are present, then requires node to start and exit 0;
 * any failure there gives every reading the same error.
 */
#include "swf_oracle.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "process_runner.h"

namespace tarq::test {

namespace {
const std::string kNodeFolder = std::string(TARQ_SOURCE_DIR) + "/tests/node";

// Every reading gets the same error and ok stays false, so callers still get exactly one reading
// per input.
std::vector<OracleReading> Failed(size_t n, const std::string& why) {
    std::vector<OracleReading> r(n);
    for (auto& one : r) one.error = why;
    return r;
}
}  // namespace

std::vector<OracleReading> ReadWithOracle(const std::vector<std::string>& swfPaths) {
    // Checked before launching node, so a missing install yields the setup hint rather than a node
    // error.
    for (const char* module : {"swf-parser", "avm1-parser"}) {
        if (!std::filesystem::exists(kNodeFolder + "/node_modules/" + module + "/package.json"))
            return Failed(swfPaths.size(), std::string("npm module ") + module + " missing under " + kNodeFolder +
                                               "/node_modules: run scripts/setup.sh (npm ci)");
    }
    std::vector<std::string> argv = {"node", kNodeFolder + "/swf_oracle.mjs"};
    argv.insert(argv.end(), swfPaths.begin(), swfPaths.end());
    const ProcessResult p = RunProcess(argv);
    if (!p.started) return Failed(swfPaths.size(), "node could not be run: " + p.err);
    if (p.exitCode != 0) return Failed(swfPaths.size(), "the oracle failed (exit " + std::to_string(p.exitCode) + "): " + p.err);

    std::vector<OracleReading> readings;
    size_t pos = 0;
    // Lines match files by position: the i-th newline-terminated line belongs to swfPaths[i]. If
    // the output ends early, each remaining file gets the "no line" error with stderr appended.
    for (size_t i = 0; i < swfPaths.size(); ++i) {
        OracleReading r;
        const size_t eol = p.out.find('\n', pos);
        if (eol == std::string::npos) {
            r.error = "the oracle printed no line for " + swfPaths[i] + ": " + p.err;
            readings.push_back(std::move(r));
            continue;
        }
        r.json = p.out.substr(pos, eol - pos);
        pos = eol + 1;
        std::string jsonError;
        const JsonValue line = JsonValue::Parse(r.json, &jsonError);
        // A null parse result counts as unreadable JSON. Only a line with ok true fills movie and
        // sets ok.
        if (line.IsNull()) {
            r.error = "unreadable JSON from the oracle: " + jsonError;
        } else if (!line["ok"].AsBool()) {
            r.error = "the SWF parser rejected the file: " + line["error"].AsString();
        } else {
            r.movie = line["movie"];
            r.ok = true;
        }
        readings.push_back(std::move(r));
    }
    return readings;
}

OracleReading ReadWithOracle(const std::string& swfPath) {
    // The list overload always returns one reading per path, so index 0 exists.
    return ReadWithOracle(std::vector<std::string>{swfPath})[0];
}

std::vector<OracleReading> ReadWithOracle(const std::vector<Bytes>& swfs) {
    // The pid plus this process-wide counter keeps temp names distinct across calls and across
    // test processes sharing TempDir.
    static std::atomic<int> counter{0};
    std::vector<std::string> paths;
    for (const Bytes& swf : swfs) {
        paths.push_back(testing::TempDir() + "oracle_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".swf");
        if (!WriteFileBytes(paths.back(), swf)) {
            // On a write failure, the files already written are removed and every reading fails,
            // including those whose movie was written.
            for (const auto& p : paths) std::filesystem::remove(p);
            return Failed(swfs.size(), "cannot write " + paths.back());
        }
    }
    std::vector<OracleReading> readings = ReadWithOracle(paths);
    for (const auto& p : paths) std::filesystem::remove(p);
    return readings;
}

OracleReading ReadWithOracle(const Bytes& swf) {
    return ReadWithOracle(std::vector<Bytes>{swf})[0];
}

}  // namespace tarq::test
