// A dialog on the expecting platform with its own work folder, start directory and registry,
// and a fake conversion driver that records its calls and what it saw while it ran.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "support/scratch_folder.h"
#include "support/scripted_expect.h"

namespace tarq {

struct DriverCall {
    std::string swfPath;
    std::string flaPath;
    bool windowEnabled = true;
    uint8_t converting = 0;
    bool taskRunning = false;
    bool progressBox = false;  // the box of a run without the window showed
};

class AppTest : public ::testing::Test {
protected:
    AppTest() {
        work = scratch.File("work");
        start = scratch.File("start");
        ::mkdir(work.c_str(), 0700);
        ::mkdir(start.c_str(), 0700);
        MakeDialog();
    }

    // A fresh dialog over the same folders and registry.
    void MakeDialog() {
        dlg.reset();
        dlg = std::make_unique<CConverterDlg>(platform);
        dlg->m_szWorkFolder = work;
        dlg->m_strStartDirectory = start;
        dlg->m_registry = RegistryStore(work + "/registry");
        dlg->m_convertDriver = [this](CConverterDlg& d, const std::string& swf, const std::string& fla) {
            DriverCall call{swf, fla, platform.WindowEnabled(), d.m_bConverting, d.IsTaskRunning(),
                            platform.ProgressBoxShown()};
            calls.push_back(call);
            d.m_strMessages += driverMessages;
            return driverStatus;
        };
    }

    // Stores the settings value as raw bytes (a REG_SZ carries its zero in them).
    void StoreSettings(const std::string& bytes) {
        RegKey key;
        ASSERT_EQ(dlg->m_registry.CreateKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::Ok);
        ASSERT_EQ(dlg->m_registry.SetValue(key, "", REG_SZ, std::vector<uint8_t>(bytes.begin(), bytes.end())),
                  RegStatus::Ok);
    }
    std::string StoredSettings() {
        RegKey key;
        if (dlg->m_registry.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key) != RegStatus::Ok) return "<none>";
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (dlg->m_registry.QueryValue(key, "", type, data) != RegStatus::Ok) return "<none>";
        return std::string(data.begin(), data.end());
    }
    bool SettingsKeyExists() {
        RegKey key;
        return dlg->m_registry.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key) == RegStatus::Ok;
    }

    std::string Movie(const std::string& name) {
        const std::string path = start + "/" + name;
        WriteWholeFile(path, "FWS\x06 not really a movie");
        return path;
    }

    ScratchFolder scratch;
    std::string work;
    std::string start;
    ExpectingPlatform platform;
    std::unique_ptr<CConverterDlg> dlg;
    std::vector<DriverCall> calls;
    ConvertStatus driverStatus{ConvertOutcome::Converted, {}};
    std::string driverMessages;
};

}  // namespace tarq
