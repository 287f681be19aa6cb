// The decompiler as the driver and the FLA writer reach it through the dialog, script after
// script: nothing of one script shows up in the next.
#include <gtest/gtest.h>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/avm1_assembler.h"

namespace tarq {
namespace {

TEST(DecompilerServices, DriverProtocolScriptAfterScript) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    ActionDecompiler& d = dlg.m_decompiler;

    const test::Bytes first = test::Avm1("SetTarget2\nStop");
    d.ResetDecompilerState();
    d.DecompileActions(first.data(), static_cast<int32_t>(first.size()));
    EXPECT_EQ(d.m_apszTokens, std::vector<std::string>{"VELDMARSHvar"});
    d.m_nTextMode = 2;
    d.m_strScriptText = " stop();";
    d.AppendRecordLine("2", -1);
    d.AddConstant("\"k\"");

    // The FLA writer's reader: end mark, then the stores emptied.
    d.AppendRecordLine(kRecordEndMarker, -1);
    EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 2u);
    EXPECT_EQ(d.m_RecordBuffer.LastLine(), "*");
    d.ClearTokenStack();
    d.ClearConstantPool();

    const test::Bytes second = test::Avm1("Play");
    d.ResetDecompilerState();
    d.DecompileActions(second.data(), static_cast<int32_t>(second.size()));
    EXPECT_EQ(d.m_RecordBuffer.Used(), 0u);
    EXPECT_EQ(d.m_RecordBuffer.m_nRecordLines, 0u);
    EXPECT_TRUE(d.m_strScriptText.empty());
    EXPECT_EQ(d.m_nTextMode, 0);
    EXPECT_EQ(d.TokenCount(), 0);
    EXPECT_TRUE(d.m_apszConstants.empty());
    d.OnConvertAbort();

    // The searches and literals the driver uses come with the dialog's header.
    EXPECT_EQ(FindText(1, "DefineSprite", "Sprite"), 6);
    EXPECT_TRUE(IsIntegerLiteral("\"18\""));
    EXPECT_EQ(ParseIntegerLiteral("\"18\""), 18);
}

}  // namespace
}  // namespace tarq
