#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "app/ConverterDlg.h"
#include "platform/work_folder.h"
#include "swf/length_repair.h"
#include "swf/swf_input_file.h"

namespace tarq {

namespace {
constexpr size_t kStripBuffer = 1 << 20;
}

PrePassStatus CConverterDlg::StripAs2Classes() {
    const off_t firstTag = ftello(m_fpSwf);
    if (firstTag < 0) return PrePassStatus::InputError;
    // Without a class to strip the copy would equal the movie: no disk is spent on it.
    bool holdsClass = false;
    const PrePassStatus scanned = FindClassPackage(m_fpSwf, static_cast<uint64_t>(firstTag), m_nSwfSize, holdsClass);
    if (scanned != PrePassStatus::Ok) return scanned;
    if (!holdsClass) {
        SetProgressRange(0, static_cast<int>(m_nSwfSize));
        return PrePassStatus::Ok;
    }
    if (const std::optional<uint64_t> free = m_freeSpaceIn(m_szWorkFolder)) {
        // The run's own copy of the movie is in the folder already: the line counts it once, in
        // what the work files need, not again as space taken, so it says what the run needs.
        struct stat copy {};
        const std::string copyPath = WorkPath(m_run.bInputInflated ? kInflatedSwf : kSwfWorkCopy);
        const uint64_t copied = ::stat(copyPath.c_str(), &copy) == 0 ? static_cast<uint64_t>(copy.st_size) : 0;
        m_strWorkSpaceShortfall = WorkSpaceShortfall(m_szWorkFolder, copied + m_nSwfSize, *free + copied);
        if (!m_strWorkSpaceShortfall.empty()) return PrePassStatus::NoSpace;
    }
    const std::string path = WorkPath(kClassLessSwf);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return PrePassStatus::OutputError;
    // The copy is written tag by tag: a large buffer makes it a few large writes.
    std::vector<char> buffer(kStripBuffer);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    const StripResult result = StripAs2ClassesStream(m_fpSwf, static_cast<uint64_t>(firstTag), m_nSwfSize, out,
                                                     m_pClassSpriteIds, m_strMessages);
    const off_t size = ftello(out);
    const bool closed = std::fclose(out) == 0;
    if (result.status != PrePassStatus::Ok) return result.status;
    if (!closed || size < 0 || static_cast<uint64_t>(size) > UINT32_MAX) return PrePassStatus::OutputError;
    // Opened before the old input is let go, so a failure leaves a movie to read.
    std::FILE* stripped = OpenSwfInput(path);
    if (!stripped) return PrePassStatus::OutputError;
    if (fseeko(stripped, firstTag, SEEK_SET) != 0) {
        std::fclose(stripped);
        return PrePassStatus::OutputError;
    }
    std::fclose(m_fpSwf);
    m_fpSwf = stripped;
    m_nSwfSize = static_cast<uint32_t>(size);
    SetProgressRange(0, static_cast<int>(m_nSwfSize));
    return PrePassStatus::Ok;
}

PrescanResult CConverterDlg::PrescanPlacements(uint32_t& labelCount) {
    const PrescanResult result = PrescanPlacementsStream(m_fpSwf, m_nSwfSize);
    labelCount += result.labelCount;
    // A tag past the end stays readable: the failure names it from the file.
    if (result.status == PrePassStatus::InputError) {
        std::fclose(m_fpSwf);
        m_fpSwf = nullptr;
    }
    return result;
}

LengthCheck CConverterDlg::RepairSwfFileLength(uint32_t& fileLength) {
    const LengthRepair repair = RepairSwfLength(m_fpSwf, m_nSwfSize, fileLength);
    if (repair.readFailed) return LengthCheck::ReadFailed;
    m_nSwfSize = static_cast<uint32_t>(repair.swfSize);
    fileLength = repair.fileLength;
    return fileLength == m_nSwfSize ? LengthCheck::Agrees : LengthCheck::Disagrees;
}

}  // namespace tarq
