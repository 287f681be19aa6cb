#include <gtest/gtest.h>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace tarq {
namespace {

TEST(DialogFrame, RegistersItselfAsTheWindowsEventSink) {
    ScriptedPlatform platform;
    {
        CConverterDlg dlg(platform);
        EXPECT_EQ(platform.Sink(), &dlg);
    }
    EXPECT_EQ(platform.Sink(), nullptr);
}

}  // namespace
}  // namespace tarq
