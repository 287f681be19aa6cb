// A dialog on the expecting platform with its own work folder, start directory and registry,
// for the compress and protect commands; movies are built in the test.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "support/json_value.h"
#include "support/scratch_folder.h"
#include "support/scripted_expect.h"
#include "support/swf_builder.h"

namespace tarq {

// The stamp that opens each expected log entry; it agrees with the fixed clock the constructor
// gives the platform, and has CRLF line ends before and after it.
inline constexpr char kToolDate[] = "\r\n04.03.2005  -  09:07:02\r\n";

// Reads the whole file as a byte vector, so written movies can be compared with the builder's
// bytes.
inline test::Bytes ReadBytes(const std::string& path) {
    const std::string s = ReadWholeFile(path);
    return test::Bytes(s.begin(), s.end());
}

// Lists the entry names of one folder without "." and "..". A folder that cannot be opened yields
// an empty list, not a failure.
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    // Sorted because readdir gives no fixed order, so equality checks against an expected list
    // stay stable.
    std::sort(names.begin(), names.end());
    return names;
}

// Canonical text of a JSON value, to compare two readings whole.
inline std::string JsonText(const test::JsonValue& v) {
    using K = test::JsonValue::Kind;
    // A Number goes through std::to_string, so 1 becomes "1.000000"; this is harmless because both
    // readings in a comparison are formatted the same way.
    switch (v.kind()) {
        case K::Null:
            return "null";
        case K::Bool:
            return v.AsBool() ? "true" : "false";
        case K::Number:
            return std::to_string(v.AsNumber());
        case K::String:
            return "\"" + v.AsString() + "\"";
        case K::Array: {
            std::string out = "[";
            for (size_t i = 0; i < v.size(); ++i) {
                if (i) out += ',';
                out += JsonText(v[i]);
            }
            return out + "]";
        }
        case K::Object: {
            std::string out = "{";
            // Every pair is followed by a comma, the last one too, in the order Keys() returns.
            for (const std::string& key : v.Keys()) out += key + ":" + JsonText(v[key]) + ",";
            return out + "}";
        }
    }
    return "";
}

// The path as the log view shows it: every separator with a blank on each side.
inline std::string Spaced(const std::string& path) {
    std::string out;
    // Example: "dir/a.swf" becomes "dir / a.swf"; every other character is copied as it is.
    for (char c : path) out += c == '/' ? std::string(" / ") : std::string(1, c);
    return out;
}

class ToolTest : public ::testing::Test {
protected:
    ToolTest() {
        work = scratch.File("work");
        files = scratch.File("files");
        ::mkdir(work.c_str(), 0700);
        ::mkdir(files.c_str(), 0700);
        // Fixes the clock, so every log entry starts with kToolDate.
        platform.SetNow(LocalTime{2005, 3, 4, 9, 7, 2, 5});
        dlg = std::make_unique<CConverterDlg>(platform);
        dlg->m_szWorkFolder = work;
        dlg->m_strStartDirectory = files;
        // The registry lives inside the work folder, which is why ExpectNoTemporaries allows
        // exactly one extra entry, named registry, there.
        dlg->m_registry = RegistryStore(work + "/registry");
        // A stub driver: it counts its calls and reports Converted without touching any file, so
        // tests can check whether a conversion was attempted.
        dlg->m_convertDriver = [this](CConverterDlg&, const std::string&, const std::string&) {
            ++driverCalls;
            return ConvertStatus{ConvertOutcome::Converted, {}};
        };
        dlg->OnLogAppend();
    }

    std::string File(const std::string& name) const { return files + "/" + name; }
    std::string Write(const std::string& name, const test::Bytes& bytes) {
        const std::string path = File(name);
        // EXPECT rather than ASSERT: a failed write is reported, but the caller still gets the
        // path.
        EXPECT_TRUE(test::WriteFileBytes(path, bytes));
        return path;
    }
    std::string LogFile() const { return ReadWholeFile(work + "/VELDMARSH TARQ.log"); }
    // Work folder and destination folder hold nothing but the expected files.
    void ExpectNoTemporaries(const std::vector<std::string>& filesExpected) {
        std::vector<std::string> inWork = FolderNames(work);
        // The log is dropped from the listing because it exists only after a task has run.
        std::erase(inWork, std::string("VELDMARSH TARQ.log"));
        EXPECT_EQ(inWork, std::vector<std::string>{"registry"});
        std::vector<std::string> expected = filesExpected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderNames(files), expected);
    }

    // Queues the open answer and then the save answer (nullopt for a cancelled save), dispatches
    // the command, and afterwards checks that the queued answers were used.
    void RunCompress(const std::string& source, const std::optional<std::string>& target) {
        platform.ExpectOpenDialog(source);
        platform.ExpectSaveDialog(target);
        EXPECT_TRUE(dlg->DispatchCommand(ID_COMPRESS_SWF));
        platform.VerifyAllUsed();
    }
    void RunProtect(const std::string& source, const std::optional<std::string>& target) {
        platform.ExpectOpenDialog(source);
        platform.ExpectSaveDialog(target);
        EXPECT_TRUE(dlg->DispatchCommand(ID_PROTECT_SWF));
        platform.VerifyAllUsed();
    }

    // The expected log text of one compress task: the stamp, then the task line with CRLF, then
    // the caller's tail as given.
    static std::string CompressEntry(const std::string& src, const std::string& dst, const std::string& tail) {
        return std::string(kToolDate) + "Task: Compressing " + src + " as " + dst + ".\r\n" + tail;
    }
    static std::string ProtectEntry(const std::string& src, const std::string& dst, const std::string& tail) {
        return std::string(kToolDate) + "Task: Protecting " + src + " as " + dst + ".\r\n" + tail;
    }

    ScratchFolder scratch;
    std::string work;
    std::string files;
    ExpectingPlatform platform;
    std::unique_ptr<CConverterDlg> dlg;
    int driverCalls = 0;
};

}  // namespace tarq
