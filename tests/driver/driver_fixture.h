// A dialog with its own work folder and target folder, movies written from the SWF builder,
// and the streams of the resulting FLA read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/compound_file_checks.h"
#include "support/driver_fakes.h"
#include "support/process_runner.h"
#include "support/red_square.h"
#include "support/scratch_folder.h"
#include "support/swf_builder.h"

namespace tarq::test {

using Streams = std::map<std::string, Bytes>;

// Every stream of the file by its name ("Contents", "Page 1", ...), read in process; empty when
// the file cannot be read or its chains are unsound. The file is kept for the outside readers.
inline Streams ReadStreams(const std::string& fla) {
    Streams out;
    Bytes bytes;
    std::string error;
    if (!ReadFileBytes(fla, bytes) || !CheckCfbChains(bytes).empty() || !ReadCfbStreams(bytes, out, error)) out.clear();
    KeepForOutsideReaders(fla);
    return out;
}

inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool Contains(const Bytes& hay, const std::string& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The 49 bytes of class declarations every main page begins with.
inline Bytes MainPageOpening() {
    Bytes b = {0x01, 0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00};
    for (char c : std::string("CPicPage")) b.push_back(static_cast<uint8_t>(c));
    for (uint8_t x : {0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00}) b.push_back(x);
    for (char c : std::string("CPicLayer")) b.push_back(static_cast<uint8_t>(c));
    for (uint8_t x : {0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00}) b.push_back(x);
    for (char c : std::string("CPicFrame")) b.push_back(static_cast<uint8_t>(c));
    return b;
}

class DriverTest : public ::testing::Test {
protected:
    DriverTest() {
        dlg.m_szWorkFolder = work.Path();
        AllOptions(1);
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) startFolder = cwd;
    }
    // A conversion enters the work folder; the next test must not start in a removed one.
    ~DriverTest() override {
        if (!startFolder.empty() && ::chdir(startFolder.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
    }
    std::string startFolder;

    void AllOptions(uint8_t on) {
        for (uint8_t* option : {&dlg.m_bOptionButtons, &dlg.m_bOptionMorphShapes, &dlg.m_bOptionTimeline,
                                &dlg.m_bOptionSprites, &dlg.m_bOptionSounds, &dlg.m_bOptionShapes, &dlg.m_bOptionTexts,
                                &dlg.m_bOptionFrameActions, &dlg.m_bOptionObjectActions, &dlg.m_bOptionPictures,
                                &dlg.m_bOptionFrameLabels, &dlg.m_bOptionLinkages}) {
            *option = on;
        }
    }

    std::string Movie(const Bytes& bytes, const std::string& name = "in.swf") {
        const std::string path = target.File(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    ConvertStatus Convert(const Bytes& movie) { return dlg.ConvertSwfToFla(Movie(movie), Fla()); }

    // A folder stands at `name` in the run's own folder from before the walk on, so that the
    // handler that writes that work file cannot create it.
    void BlockWorkFileOfTheRun(const std::string& name) {
        dlg.m_driverServices.optimizeMaskLayers = [name](CConverterDlg& d) {
            EXPECT_EQ(::mkdir(d.WorkPath(name).c_str(), 0700), 0) << d.WorkPath(name);
            return d.OptimizeMaskLayers();
        };
    }
    std::string Fla() const { return target.File("out.fla"); }

    static Bytes SquareShapeTag(uint16_t id) { return EncodeTag(RedSquareTag(id)); }

    // SetBackgroundColor, DefineShape 1, ExportAssets 1 "hero", ShowFrame, End.
    static SwfBuilder HeroMovie() {
        SwfBuilder b;
        b.Add(SetBackgroundColorTag(11, 22, 33))
            .Add(RedSquareTag(1))
            .Add(ExportAssetsTag({{1, "hero"}}))
            .Add(ShowFrameTag())
            .Add(EndTag());
        return b;
    }

    ScratchFolder work;
    ScratchFolder target;
    ScriptedPlatform platform;
    CConverterDlg dlg{platform};
};

}  // namespace tarq::test
