// The length repair: a FileLength that disagrees with the size is replaced by the end of the
// last ShowFrame-End pair.
#include <gtest/gtest.h>

#include "app/ConverterDlg.h"
#include "platform/scripted/ScriptedPlatform.h"
#include "support/swf_builder.h"
#include "swf/length_repair.h"
#include "swf_test_files.h"

namespace tarq {
namespace {

using test::Bytes;

// Fills `size` bytes with 0x11 and puts the marker bytes 0x40, 0, 0, 0 at `at`, the only place a
// marker can start; needs at + 4 <= size.
Bytes WithMarkerAt(size_t size, size_t at) {
    Bytes b(size, 0x11);
    b[at] = 0x40;
    b[at + 1] = b[at + 2] = b[at + 3] = 0;
    return b;
}

TEST(LengthRepair, Table) {
    const Bytes movie = test::SwfBuilder().Add(test::ShowFrameTag()).Add(test::EndTag()).Build();
    Bytes withJunk = movie;
    withJunk.insert(withJunk.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
    Bytes twoMarkers = withJunk;
    // A second marker and one byte 0x99 after it: the last marker ends one byte before the file
    // does.
    twoMarkers.insert(twoMarkers.end(), {0x40, 0, 0, 0, 0x99});
    // The scan reads blocks of 64 KiB + 3 from the end, each overlapping the one after it by
    // 3 bytes: markers at the first block's first window and across its start.
    const size_t big = 200000;
    // With big = 200000 that is 200000 − 65539 = 134461; the rows below put the marker there, and
    // 1 or 3 bytes before it so that it straddles the block's start.
    const size_t blockStart = big - 65536 - 3;

    struct Case {
        const char* name;
        Bytes file;
        uint32_t fileLength;
        uint64_t size;  // expected
        bool repaired;
    };
    // In a 30-byte file a marker at offset 5 is taken and its end, 9, becomes the size, while one
    // at offset 4 is not and the size stays 30.
    const Case cases[] = {
        {"marker followed by junk", withJunk, static_cast<uint32_t>(movie.size()), movie.size(), true},
        {"the last marker counts", twoMarkers, 0, twoMarkers.size() - 1, true},
        {"no marker", Bytes(40, 0x11), 0, 40, false},
        {"marker at offset 5", WithMarkerAt(30, 5), 0, 9, true},
        {"marker at offset 4", WithMarkerAt(30, 4), 0, 30, false},
        {"marker ending the file", WithMarkerAt(30, 26), 1, 30, true},
        {"lengths agree: no scan", withJunk, static_cast<uint32_t>(withJunk.size()), withJunk.size(), false},
        {"file of 8 bytes", Bytes(8, 0x40), 0, 8, false},
        {"file of 3 bytes", Bytes(3, 0x40), 0, 3, false},
        {"marker opening the last block", WithMarkerAt(big, blockStart), 0, blockStart + 4, true},
        {"marker across two blocks", WithMarkerAt(big, blockStart - 1), 0, blockStart + 3, true},
        {"marker across, three bytes in", WithMarkerAt(big, blockStart - 3), 0, blockStart + 1, true},
        {"marker at the start of a big file", WithMarkerAt(big, 5), 0, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = test::FileWith(c.file);
        ASSERT_NE(f, nullptr);
        const LengthRepair r = RepairSwfLength(f, c.file.size(), c.fileLength);
        EXPECT_FALSE(r.readFailed);
        EXPECT_EQ(r.repaired, c.repaired);
        EXPECT_EQ(r.swfSize, c.size);
        // A repair returns the new size as the FileLength too; otherwise the declared one comes
        // back unchanged.
        EXPECT_EQ(r.fileLength, c.repaired ? c.size : c.fileLength);
        // Every row, scanned or not, leaves the stream at offset 8.
        EXPECT_EQ(std::ftell(f), 8);
        std::fclose(f);
    }
}

TEST(LengthRepair, DialogMemberSetsSizeAndFileLength) {
    ScriptedPlatform platform;
    CConverterDlg dlg(platform);
    const Bytes movie = test::SwfBuilder().Add(test::ShowFrameTag()).Add(test::EndTag()).Trailing({1, 2, 3}).Build();
    dlg.m_fpSwf = test::FileWith(movie);
    ASSERT_NE(dlg.m_fpSwf, nullptr);
    dlg.m_nSwfSize = static_cast<uint32_t>(movie.size());
    uint32_t fileLength = static_cast<uint32_t>(movie.size());  // FileLength counted the junk
    // The declared length is 100 bytes over the file's size, so a scan runs; the marker ends 3
    // bytes before the file does, and a repair reports Agrees with both the size and the argument
    // rewritten.
    fileLength += 100;
    EXPECT_EQ(dlg.RepairSwfFileLength(fileLength), LengthCheck::Agrees);
    EXPECT_EQ(dlg.m_nSwfSize, movie.size() - 3);
    EXPECT_EQ(fileLength, movie.size() - 3);
    std::fclose(dlg.m_fpSwf);

    dlg.m_fpSwf = test::FileWith(Bytes(50, 0x22));
    dlg.m_nSwfSize = 50;
    fileLength = 60;
    // 50 bytes of 0x22 hold no marker: Disagrees, with the size and the declared length left as
    // they were.
    EXPECT_EQ(dlg.RepairSwfFileLength(fileLength), LengthCheck::Disagrees);
    EXPECT_EQ(dlg.m_nSwfSize, 50u);
    EXPECT_EQ(fileLength, 60u);
    std::fclose(dlg.m_fpSwf);
    // Nulled after closing so the dialog keeps no closed stream.
    dlg.m_fpSwf = nullptr;
}

}  // namespace
}  // namespace tarq
