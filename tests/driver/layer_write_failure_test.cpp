// A failed write to one of the main timeline's extra layer files ends the conversion as a
// write failure naming the file, and the FLA already at the save path stays as it was.
#include "driver_fixture.h"

namespace tarq::test {
namespace {

struct LayerCase {
    const char* name;
    std::FILE* CConverterDlg::*file;
    uint8_t ConversionRun::*used;
};

TEST_F(DriverTest, AFailedLayerWriteFailsTheConversionAndKeepsTheOldFla) {
    const LayerCase cases[] = {
        {kMainActionLayer, &CConverterDlg::m_fpMainActionLayer, &ConversionRun::bMainActionLayerUsed},
        {kMainStreamSoundLayer, &CConverterDlg::m_fpMainStreamSoundLayer, &ConversionRun::bMainStreamSoundLayerUsed},
        {kMainEventSoundLayer, &CConverterDlg::m_fpMainEventSoundLayer, &ConversionRun::bMainEventSoundLayerUsed},
    };
    const Bytes movie = SwfBuilder().Add(SetBackgroundColorTag(1, 2, 3)).Add(ShowFrameTag()).Add(EndTag()).Build();
    const Bytes old = {'o', 'l', 'd', ' ', 'F', 'L', 'A'};
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(Fla(), old));
        // The layer is used, and its stream now refuses writes as a full disk would: the
        // error indicator is set and the bytes are lost.
        dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::BackgroundColor)] =
            [&c](CConverterDlg& d, TagContext&) {
                std::FILE*& layer = d.*(c.file);
                std::fclose(layer);
                layer = std::fopen(d.WorkPath(c.name).c_str(), "rb");
                if (!layer) return TagStatus::Fail("test: cannot reopen the layer");
                std::fputs("lost", layer);
                d.m_run.*(c.used) = 1;
                return TagStatus{};
            };
        const ConvertStatus status = Convert(movie);
        EXPECT_EQ(status.outcome, ConvertOutcome::Failed);
        EXPECT_NE(status.cause.find(kCauseWriteError), std::string::npos) << status.cause;
        EXPECT_NE(status.cause.find(c.name), std::string::npos) << status.cause;
        Bytes after;
        ASSERT_TRUE(ReadFileBytes(Fla(), after));
        EXPECT_EQ(after, old);
    }
}

// A layer's frame count that cannot be read back to be lengthened is a failed write too: the
// layer would otherwise end its frames too early in an FLA said to be converted.
TEST_F(DriverTest, AFrameCountThatCannotBeLengthenedFailsTheConversion) {
    struct SpanCase {
        const char* layer;
        int64_t ConversionRun::*countPos;
    };
    const SpanCase cases[] = {
        {"action", &ConversionRun::nActionLayerFramePos},
        {"stream-sound", &ConversionRun::nStreamSoundLayerFramePos},
        {"event-sound", &ConversionRun::nEventSoundLayerFramePos},
    };
    const Bytes movie = SwfBuilder()
                            .Add(SetBackgroundColorTag(1, 2, 3))
                            .Add(ShowFrameTag())
                            .Add(ShowFrameTag())
                            .Add(ShowFrameTag())
                            .Add(EndTag())
                            .Build();
    const Bytes old = {'o', 'l', 'd', ' ', 'F', 'L', 'A'};
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.layer);
        ASSERT_TRUE(WriteFileBytes(Fla(), old));
        // The count's position lies far past the layer file's end: nothing can be read there.
        dlg.m_tagHandlerOverrides[static_cast<size_t>(DispatchRow::BackgroundColor)] =
            [&c](CConverterDlg& d, TagContext&) {
                d.m_run.*(c.countPos) = int64_t{1} << 40;
                return TagStatus{};
            };
        const ConvertStatus status = Convert(movie);
        EXPECT_EQ(status.outcome, ConvertOutcome::Failed);
        EXPECT_NE(status.cause.find(kCauseWriteError), std::string::npos) << status.cause;
        EXPECT_NE(status.cause.find(std::string("the ") + c.layer + " layer's frame count"), std::string::npos)
            << status.cause;
        Bytes after;
        ASSERT_TRUE(ReadFileBytes(Fla(), after));
        EXPECT_EQ(after, old);
    }
}

TEST_F(DriverTest, AWorkFolderThatCannotBeEnteredFailsTheConversion) {
    const std::string notAFolder = target.File("not-a-folder");
    ASSERT_TRUE(WriteFileBytes(notAFolder, {'x'}));
    dlg.m_szWorkFolder = notAFolder;
    const ConvertStatus status = Convert(HeroMovie().Build());
    EXPECT_EQ(status.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(status.cause, "no run folder can be made in the work folder " + notAFolder + ": Not a directory");
    EXPECT_FALSE(PathExists(Fla()));
}

}  // namespace
}  // namespace tarq::test
