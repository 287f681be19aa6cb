// ConvertSwfToFla: the work copy, the header checks, the pre-passes, one walk over the tags and
// the finish that assembles the FLA. The old FLA at flaPath is only ever replaced by the final
// rename of the container writer, so every early exit leaves it as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#include "app/ConverterDlg.h"
#include "fla/patch_window_file.h"
#include "platform/work_folder.h"
#include "swf/inflate.h"
#include "swf/left_out_definitions.h"
#include "swf/movie_file_check.h"
#include "swf/run_scope.h"
#include "swf/script_work_files.h"
#include "swf/swf_input_file.h"
#include "swf/tag_place.h"
#include "swf/tag_reader.h"

namespace tarq {

namespace {

constexpr uint32_t kMinMovieSize = 14;  // a header and at least one byte of tags
constexpr uint32_t kNoMoreLeftovers = 0x10000;
constexpr size_t kCopyBlock = 1 << 16;
// Body bytes the dispatch gates may read (FindDispatchRow looks at bytes 0 to 2).
constexpr uint32_t kGatePeek = 4;
constexpr char kBanner[] = "\n****************\nanalyzing SWF...\n****************\n";

std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

// The length a compressed movie's header states, or nothing for any other file.
std::optional<uint32_t> CompressedMovieLength(const std::string& swf) {
    std::FILE* in = std::fopen(swf.c_str(), "rb");
    if (!in) return std::nullopt;
    uint8_t head[8] = {};
    const bool compressed =
        std::fread(head, 1, sizeof head, in) == sizeof head && head[0] == 'C' && head[1] == 'W' && head[2] == 'S';
    std::fclose(in);
    if (!compressed) return std::nullopt;
    return static_cast<uint32_t>(head[4]) | (static_cast<uint32_t>(head[5]) << 8) |
           (static_cast<uint32_t>(head[6]) << 16) | (static_cast<uint32_t>(head[7]) << 24);
}

// The most a compressed movie stating `stated` bytes is inflated to: the rest is never read.
uint64_t InflationLimit(uint32_t stated) { return std::min(stated + kStatedLengthMargin, kMaxMovieSize); }

// The work copy of a movie, or for a compressed one its inflated form at the most it is inflated
// to, against the work folder's free space: the line that says why it would not fit, or empty.
std::string WorkFilesShortfall(CConverterDlg& d, const std::string& swf) {
    struct stat st {};
    if (::stat(swf.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const std::optional<uint32_t> stated = CompressedMovieLength(swf);
    const uint64_t needed = stated ? InflationLimit(*stated) : static_cast<uint64_t>(st.st_size);
    const std::optional<uint64_t> free = d.m_freeSpaceIn(d.m_szWorkFolder);
    return free ? WorkSpaceShortfall(d.m_szWorkFolder, needed, *free) : std::string();
}

void Close(std::FILE*& file) {
    if (file) std::fclose(file);
    file = nullptr;
}

// For files whose bytes went into the FLA: false when the close reports a failed write.
bool CloseChecked(std::FILE*& file) {
    std::FILE* closing = std::exchange(file, nullptr);
    return !closing || std::fclose(closing) == 0;
}

bool ReadExact(std::FILE* file, void* out, size_t size) { return std::fread(out, 1, size, file) == size; }

uint64_t FileSize(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return UINT64_MAX;
    const off_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(size);
}

// Appends `from` (read from its start to its current position) to `to`, without its first
// `skip` bytes, block by block. A layer file with a failed write behind it is refused: its
// buffered writes fail only at the flush, and its error indicator keeps earlier failures.
bool AppendLayerFile(std::FILE* from, std::FILE* to, uint64_t skip) {
    if (std::fflush(from) != 0 || std::ferror(from)) return false;
    const off_t length = ftello(from);
    if (length < 0 || fseeko(from, 0, SEEK_SET) != 0) return false;
    uint64_t left = static_cast<uint64_t>(length);
    skip = std::min(skip, left);
    if (skip > 0 && fseeko(from, static_cast<off_t>(skip), SEEK_SET) != 0) return false;
    left -= skip;
    std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(left, kCopyBlock)));
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        if (!ReadExact(from, block.data(), n) || std::fwrite(block.data(), 1, n, to) != n) return false;
        left -= n;
    }
    return !std::ferror(to);
}

ConvertStatus Failed(std::string cause) { return {ConvertOutcome::Failed, std::move(cause)}; }

// The failure of a tag at `pos` that runs past the end of the movie.
ConvertStatus TagPastEnd(MovieView& view, uint64_t pos, uint64_t size) {
    return Failed(TagPastEndFailure(TagReader(view, pos, size), pos).cause);
}

}  // namespace

// One conversion's walk from start to finish. The dialog holds the state the handlers share;
// this object holds what only the driver itself needs and releases it on every exit.
class ConversionSession {
public:
    ConversionSession(CConverterDlg& dlg, std::string swfPath, std::string flaPath)
        : d(dlg), swf(std::move(swfPath)), fla(std::move(flaPath)) {}
    ~ConversionSession() { ReleaseAll(); }

    ConvertStatus Run();
    void ReleaseAll();

private:
    enum class Step { Continue, Finish, Exit };

    ConvertStatus Start();
    Step Header(ConvertStatus& status);
    Step Inflate(ConvertStatus& status);
    Step PrePasses(ConvertStatus& status);
    ConvertStatus Walk();
    ConvertStatus Finish(bool notAMovie);
    bool OpenPartFiles();

    CConverterDlg& d;
    std::string swf;
    std::string fla;
    std::string workCopy;  // empty when the movie is compressed and read straight from its file
    bool compressedInput = false;
};

void ConversionSession::ReleaseAll() {
    Close(d.m_fpSwf);
    Close(d.m_fpMainPage);
    Close(d.m_fpMainActionLayer);
    Close(d.m_fpMainStreamSoundLayer);
    Close(d.m_fpMainEventSoundLayer);
    d.m_buttonPage.reset();
    for (WindowStream& stream : d.m_spriteStreams) stream.reset();
    d.m_storage.Discard();
    d.m_contents = ContentsStream{};
    d.ReleaseMainTimeline();
    d.m_decompiler.m_pBlockEnds = {};
}

bool ConversionSession::OpenPartFiles() {
    // The page and its layers are patched behind their ends after every frame, script and
    // placement: their newest bytes stay in memory, and the files fill in large writes.
    auto open = [&](std::FILE*& file, const char* name) {
        file = OpenPatchWindowFile(d.WorkPath(name));
        return file != nullptr;
    };
    return open(d.m_fpMainPage, kMainPageStream) && open(d.m_fpMainActionLayer, kMainActionLayer) &&
           open(d.m_fpMainStreamSoundLayer, kMainStreamSoundLayer) &&
           open(d.m_fpMainEventSoundLayer, kMainEventSoundLayer);
}

ConvertStatus ConversionSession::Start() {
    // Resets, and the leftover sweep stopped for good.
    d.ResetConversionState();
    d.m_nNextLeftoverName = kNoMoreLeftovers;
    d.m_platform.KillTimer(IDT_DELETE_LEFTOVERS);
    d.m_nLeftoverTimer = 0;

    // Every temporary file goes by its full path; the current folder is set for the rest.
    // Nothing has been touched when either fails.
    if (!d.EnterWorkFolder()) {
        const std::string& folder = d.RunWorkFolder();
        const std::string cause = folder.empty() ? std::string("no work folder is set") : std::strerror(errno);
        return Failed("the work folder " + folder + " cannot be entered (" + cause + ")");
    }
    // A pipe or a device would hold the copy's first read forever; a missing movie is said as such.
    if (const MovieFileCheck check = CheckMovieFile(swf); !check.problem.empty())
        return Failed("the movie cannot be read: " + check.problem);
    if (const std::string shortfall = WorkFilesShortfall(d, swf); !shortfall.empty()) return Failed(shortfall);
    // A compressed movie is only read once, by the inflater, so it needs no copy: its inflated form
    // is the work file, and the work folder holds no more than its stated length.
    compressedInput = CompressedMovieLength(swf).has_value();
    if (!compressedInput) {
        workCopy = d.WorkPath(kSwfWorkCopy);
        if (!d.CopyFileContents(swf, workCopy)) return Failed("the work copy of " + swf + " could not be made");
    }

    // "Contents" with its opening document record, the new FLA and the container's own files.
    if (const StorageStatus begun = d.BeginFlaDocument(fla); !begun) {
        return Failed(WriteCause(begun.reason));
    }

    // The input and the main timeline's files.
    // The user's own movie is opened for reading only; the work copy may be repaired in place.
    d.m_fpSwf = compressedInput ? std::fopen(swf.c_str(), "rb") : OpenSwfInput(workCopy);
    if (!d.m_fpSwf) return Failed(compressedInput ? "the movie could not be opened" : "the work copy could not be opened");
    const uint64_t size = FileSize(d.m_fpSwf);
    if (size == UINT64_MAX) return Failed("the work copy could not be read");
    if (size > kMaxMovieSize) return Failed("the movie is larger than 4 GB");
    d.m_nSwfSize = static_cast<uint32_t>(size);
    if (!OpenPartFiles()) return Failed(WriteCause("a layer file could not be created"));

    // The main page's class declarations.
    d.m_pageRecords.WriteTimelinePageOpening(d.m_fpMainPage);

    // The three layer files: head and first frame.
    for (std::FILE* layer : {d.m_fpMainActionLayer, d.m_fpMainStreamSoundLayer, d.m_fpMainEventSoundLayer}) {
        std::fwrite(kLayerFileHead, 1, sizeof kLayerFileHead, layer);
    }
    d.m_run.nActionLayerFramePos = d.m_pageRecords.WriteTimelinePrologue(d.m_fpMainActionLayer);
    const off_t afterPrologue = ftello(d.m_fpMainActionLayer);
    d.m_run.nScriptLengthPos = afterPrologue < 0 ? -1 : afterPrologue - 4;
    d.m_run.nStreamSoundLayerFramePos = d.m_pageRecords.WriteShortPrologue(d.m_fpMainStreamSoundLayer);
    d.m_run.nEventSoundLayerFramePos = d.m_pageRecords.WriteShortPrologue(d.m_fpMainEventSoundLayer);
    return {ConvertOutcome::Converted, {}};
}

ConversionSession::Step ConversionSession::Header(ConvertStatus& status) {
    d.m_decompiler.m_pBlockEnds.clear();
    if (d.m_nSwfSize <= kMinMovieSize) {
        status = {ConvertOutcome::NotAMovie, "it has 14 bytes or fewer"};
        return Step::Finish;
    }
    uint8_t head[4] = {};
    if (!ReadExact(d.m_fpSwf, head, sizeof head)) {
        status = Failed("the movie could not be read");
        return Step::Exit;
    }
    d.m_bySwfVersion = head[3];
    const bool compressed = head[0] == 'C' && head[1] == 'W' && head[2] == 'S';
    if (head[0] == 'Z' && head[1] == 'W' && head[2] == 'S') {
        status = Failed("its body is LZMA-compressed (SWF 13 and later), which is not converted");
        return Step::Finish;
    }
    if (!compressed && !(head[0] == 'F' && head[1] == 'W' && head[2] == 'S')) {
        status = {ConvertOutcome::NotAMovie, "it has no FWS or CWS signature"};
        return Step::Finish;
    }

    if (compressedInput && !compressed) {
        // Read in place, the movie changed between its first look and this one.
        status = Failed("the movie changed while it was read");
        return Step::Exit;
    }
    if (compressed) {
        if (const Step inflated = Inflate(status); inflated != Step::Continue) return inflated;
    }

    uint8_t lengthBytes[4] = {};
    if (!ReadExact(d.m_fpSwf, lengthBytes, sizeof lengthBytes)) {
        status = Failed("the movie could not be read");
        return Step::Exit;
    }
    uint32_t fileLength = static_cast<uint32_t>(lengthBytes[0]) | (static_cast<uint32_t>(lengthBytes[1]) << 8) |
                          (static_cast<uint32_t>(lengthBytes[2]) << 16) |
                          (static_cast<uint32_t>(lengthBytes[3]) << 24);
    d.SetProgressRange(0, static_cast<int>(fileLength));
    switch (d.RepairSwfFileLength(fileLength)) {
        case LengthCheck::Agrees: break;
        case LengthCheck::Disagrees:
            status = {ConvertOutcome::NotAMovie, "its length does not match its size and cannot be repaired"};
            return Step::Finish;
        case LengthCheck::ReadFailed: status = Failed("the movie could not be read"); return Step::Exit;
    }

    d.AppendLogLine(kBanner);
    d.PumpMessages();
    if (ReadSwfFrameRect(d.m_rcFrame, d.m_fpSwf).overrun) {
        status = Failed("a tag runs past the end at offset 8 (the frame rectangle)");
        return Step::Exit;
    }
    uint8_t rateAndCount[4] = {};
    if (!ReadExact(d.m_fpSwf, rateAndCount, sizeof rateAndCount) || ftello(d.m_fpSwf) > static_cast<off_t>(d.m_nSwfSize)) {
        status = Failed("a tag runs past the end at offset 8 (the movie header)");
        return Step::Exit;
    }
    const FrameRate rate = DecodeFrameRate(static_cast<uint16_t>(rateAndCount[0] | (rateAndCount[1] << 8)));
    d.m_wFrameRate = rate.whole;
    d.m_run.dFrameDuration = rate.durationMs;
    d.m_run.wFrameRate88 = rate.rate88;
    return Step::Continue;
}

// The compressed body inflated into a work file, which becomes the input, past its signature.
ConversionSession::Step ConversionSession::Inflate(ConvertStatus& status) {
    d.AppendLogLine("decompressing SWF...");
    d.PumpMessages();
    Close(d.m_fpSwf);
    const std::string inflatedPath = d.WorkPath(kInflatedSwf);
    const std::string source = compressedInput ? swf : workCopy;
    const uint32_t stated = CompressedMovieLength(source).value_or(UINT32_MAX);
    const uint64_t limit = InflationLimit(stated);
    const InflateResult inflated = DecompressSwf(source, inflatedPath, limit);
    d.m_run.bInputInflated = true;
    if (inflated.status == InflateStatus::Damaged) {
        status = Failed("the compressed body is damaged");
        return Step::Exit;
    }
    const bool cutAtStatedLength = inflated.status == InflateStatus::LimitReached && limit < kMaxMovieSize;
    if (cutAtStatedLength) {
        // What lies past the margin is never read: the length repair works on what was kept.
        d.m_strMessages += "the compressed body inflates past the " + std::to_string(stated) +
                           " bytes its header states; only its first " + std::to_string(limit) +
                           " bytes are read\n";
    } else if (inflated.status != InflateStatus::Ok) {
        status = inflated.status == InflateStatus::LimitReached
                     ? Failed("the movie inflates beyond 4 GB")
                     : Failed(WriteCause("the movie could not be inflated"));
        return Step::Exit;
    }
    d.m_fpSwf = OpenSwfInput(inflatedPath);
    const uint64_t size = d.m_fpSwf ? FileSize(d.m_fpSwf) : UINT64_MAX;
    if (size == UINT64_MAX || size > kMaxMovieSize) {
        status = Failed("the inflated movie could not be read");
        return Step::Exit;
    }
    d.m_nSwfSize = static_cast<uint32_t>(size);
    if (d.m_nSwfSize < kMinMovieSize) {
        status = Failed("the movie inflates to fewer than 14 bytes");
        return Step::Exit;
    }
    uint8_t head[4] = {};
    if (!ReadExact(d.m_fpSwf, head, sizeof head)) {
        status = Failed("the inflated movie could not be read");
        return Step::Exit;
    }
    return Step::Continue;
}

ConversionSession::Step ConversionSession::PrePasses(ConvertStatus& status) {
    if (d.m_bySwfVersion > 5) {
        d.AppendLogLine("searching for classes...");
        // Unless it succeeds the old input stays, at its first tag, and is converted as it is;
        // only a copy that would not fit, or an input that cannot be read, ends the conversion.
        const PrePassStatus stripped = d.StripAs2Classes();
        if (stripped == PrePassStatus::NoSpace) {
            status = Failed(d.m_strWorkSpaceShortfall);
            return Step::Exit;
        }
        if (stripped == PrePassStatus::InputError) {
            status = Failed("the movie could not be read");
            return Step::Exit;
        }
    }
    uint32_t labels = 0;
    const PrescanResult prescan = d.PrescanPlacements(labels);
    if (prescan.status != PrePassStatus::Ok) {
        StreamView view(d.m_fpSwf);
        status = prescan.status == PrePassStatus::PastEnd && view ? TagPastEnd(*view, prescan.pastEndAt, d.m_nSwfSize)
                                                          : Failed("the movie could not be read");
        return Step::Exit;
    }
    // The scripts' work files are counted before any of them is written: a run they would not
    // fit ends here, not at a write deep in the walk.
    if (const off_t firstTag = ftello(d.m_fpSwf); firstTag >= 0) {
        ScriptWorkCounts scripts =
            CountScriptWork(d.m_fpSwf, static_cast<uint64_t>(firstTag), d.m_nSwfSize, ActionCount::BoundedByBytes);
        const std::optional<uint64_t> free = scripts.bytes > 0 ? d.m_freeSpaceIn(d.m_szWorkFolder) : std::nullopt;
        // The bound never needs less than the exact count: only a run it would not fit counts them.
        if (free && ScriptWorkBytes(scripts) > *free) {
            scripts = CountScriptWork(d.m_fpSwf, static_cast<uint64_t>(firstTag), d.m_nSwfSize);
        }
        if (const std::string shortfall = free ? WorkSpaceShortfall(d.m_szWorkFolder, ScriptWorkBytes(scripts), *free)
                                               : std::string();
            !shortfall.empty()) {
            status = Failed(shortfall + " (to convert its scripts: " + std::to_string(scripts.bytes) +
                            " bytes of actions, the largest script " + std::to_string(scripts.largestBytes) +
                            " bytes)");
            return Step::Exit;
        }
    }
    d.m_run.nLabelCount = labels;
    d.m_run.nMostPlacements = prescan.mostPlacements;
    d.BeginMainTimeline();
    d.m_nComponentActions = 0;
    const TagStatus masks =
        d.m_driverServices.optimizeMaskLayers ? d.m_driverServices.optimizeMaskLayers(d) : d.OptimizeMaskLayers();
    if (!masks) {
        status = Failed(masks.cause);
        return Step::Exit;
    }
    return Step::Continue;
}

ConvertStatus ConversionSession::Walk() {
    const uint64_t size = d.m_nSwfSize;
    const off_t firstTag = ftello(d.m_fpSwf);
    StreamView view(d.m_fpSwf);
    if (firstTag < 0 || !view) return Failed("the movie could not be read");
    TagReader tags(*view, static_cast<uint64_t>(firstTag), size);
    BodyReader peek;  // the gates' bytes of every tag, in one buffer
    // One body buffer for every tag, so that a small tag costs no heap block; a large one's
    // buffer is not kept for the tags after it.
    TagContext tag;
    constexpr size_t kKeptBodySize = size_t{1} << 16;
    uint32_t abcBlocks = 0;
    while (d.m_run.bWalkRunning && tags.Pos() < size) {
        // The last tag's handler ran since the previous call: however fast the calls before it
        // came, the clock is read.
        d.PumpMessagesAfterWork();

        TagHeader header;
        if (const TagReader::Step step = tags.Next(header); step != TagReader::Step::Tag) {
            if (step == TagReader::Step::ReadFailed) return Failed("the movie could not be read");
            return TagPastEnd(*view, header.pos, size);
        }
        if (tag.body.Size() > kKeptBodySize) tag.body = BodyReader();
        tag.code = header.code;
        tag.length = header.length;
        tag.bodyPos = header.BodyPos();
        tag.redispatch = false;
        d.SetProgressPos(static_cast<int>(tag.bodyPos));
        d.PumpMessages();
        // The gates read at most the body's first bytes: a tag no row takes is passed over,
        // never read, so a huge tag of a kind not converted costs no memory.
        std::span<const uint8_t> head;
        if (!tags.PeekBody(header, kGatePeek, head)) return Failed("the movie could not be read");
        std::copy(head.begin(), head.end(), peek.Prepare(head.size()).begin());
        if (const GateInputs gates = d.CurrentGates(); FindDispatchRow(tag.code, gates, peek) == DispatchRow::None) {
            if (tag.code == tag::kDoAbc || tag.code == tag::kDoAbc2) ++abcBlocks;
            if (const std::string line = LeftOutDefinitionLine(tag.code, gates, d.m_bOptionShapes, peek); !line.empty()) {
                d.m_strMessages += line + "\n";
            }
            continue;
        }
        if (!tags.LoadBody(header, tag.body)) return Failed("the movie could not be read");
        const TagPlace place = PlaceOfTag(tag.code, tag.body.Body(), header.pos);
        if (TagStatus handled = d.DispatchTag(tag); !handled) return Failed(PlaceTagFailure(handled, place).cause);
    }
    // One line for all of them: the timelines are converted without the code.
    if (abcBlocks > 0) {
        d.m_strMessages += "skipped DoABC: the movie's ActionScript 3 code is not converted (" +
                           std::to_string(abcBlocks) + (abcBlocks == 1 ? " block)\n" : " blocks)\n");
    }
    // A movie without its End is finished as if it had one.
    if (d.m_run.bWalkRunning) {
        TagContext end;
        end.code = tag::kEnd;
        end.bodyPos = tags.Pos();
        const TagPlace place = PlaceOfTag(end.code, {}, end.bodyPos);
        if (TagStatus handled = d.DispatchTag(end); !handled) return Failed(PlaceTagFailure(handled, place).cause);
    }
    return {ConvertOutcome::Converted, {}};
}

ConvertStatus ConversionSession::Finish(bool notAMovie) {
    // What the walk no longer needs.
    d.m_decompiler.m_pBlockEnds = {};
    d.ReleaseMainTimeline();
    d.m_pMaskRows = {};
    d.m_nMaskRows = 0;
    d.SetProgressPos(static_cast<int>(d.m_nSwfSize));

    // The extra layers of the main timeline after its placement layers.
    struct Layer {
        std::FILE*& file;
        uint8_t used;
        const char* name;
    };
    Layer layers[] = {
        {d.m_fpMainActionLayer, d.m_run.bMainActionLayerUsed, kMainActionLayer},
        {d.m_fpMainEventSoundLayer, d.m_run.bMainEventSoundLayerUsed, kMainEventSoundLayer},
        {d.m_fpMainStreamSoundLayer, d.m_run.bMainStreamSoundLayerUsed, kMainStreamSoundLayer},
    };
    bool first = true;
    const char* broken = nullptr;
    for (Layer& layer : layers) {
        if (!layer.used) continue;
        const uint64_t skip = first && d.m_run.bJoinWithoutLeadByte ? 1 : 0;
        if (!broken && !AppendLayerFile(layer.file, d.m_fpMainPage, skip)) broken = layer.name;
        first = false;
    }
    for (Layer& layer : layers) {
        if (!CloseChecked(layer.file) && !broken) broken = layer.name;
    }
    if (broken) return Failed(WriteCause(broken));

    // "Page 1" is stored.
    const StoreResult page = d.m_storage.StoreStream(StreamKind::Page, d.m_fpMainPage);
    if (!page.status) return Failed(WriteCause(page.status.reason));

    // The button sounds are written with their buttons; their table goes.
    d.m_pButtonSounds = {};
    d.m_nButtonSounds = 0;

    // The input and the main timeline's files are closed and removed.
    Close(d.m_fpSwf);
    Close(d.m_fpMainPage);
    for (const char* name : {kMainPageStream, kMainActionLayer, kMainStreamSoundLayer, kMainEventSoundLayer}) {
        ::unlink(d.WorkPath(name).c_str());
    }
    if (d.m_run.bInputInflated) ::unlink(d.WorkPath(kInflatedSwf).c_str());

    // The FLA is assembled; a file that is no movie leaves the save path as it was: no file where there was none.
    ConvertStatus status{ConvertOutcome::Converted, {}};
    if (notAMovie) {
        d.m_storage.Discard();
        d.m_contents = ContentsStream{};
    } else {
        ContentsSources src;
        src.m_libraryItems = d.m_libraryItems;
        if (d.m_pFonts.size() < d.m_nFontCount) d.m_pFonts.resize(d.m_nFontCount);
        src.m_pFonts = std::span<FontEntry>(d.m_pFonts).first(d.m_nFontCount);
        if (d.m_pLinkages.size() < d.m_nLinkageCount) d.m_pLinkages.resize(d.m_nLinkageCount);
        src.m_pLinkages = std::span<const LinkageEntry>(d.m_pLinkages).first(d.m_nLinkageCount);
        src.m_pComponentActions = std::span<const ComponentActionEntry>(d.m_pComponentActions)
                                      .first(std::min<size_t>(d.m_nComponentActions, d.m_pComponentActions.size()));
        const size_t bitmaps = std::min<size_t>(d.m_nBitmapCount, d.m_pBitmapIds.size());
        auto firstOf = [](const auto& v, size_t n) { return std::span(v).first(std::min(n, v.size())); };
        src.m_pBitmapIds = firstOf(d.m_pBitmapIds, bitmaps);
        src.m_pBitmapMediaNumbers = firstOf(d.m_pBitmapMediaNumbers, bitmaps);
        src.m_pBitmapIsPixels = firstOf(d.m_pBitmapIsPixels, bitmaps);
        src.m_pBitmapIsLossless = firstOf(d.m_pBitmapIsLossless, bitmaps);
        src.m_pBitmapSizeKnown = firstOf(d.m_pBitmapSizeKnown, bitmaps);
        src.m_pBitmapSizes = firstOf(d.m_pBitmapSizes, bitmaps);
        const size_t sounds = std::min<size_t>(d.m_nSoundCount, d.m_pSoundIds.size());
        src.m_pSoundIds = firstOf(d.m_pSoundIds, sounds);
        src.m_pSoundMediaNumbers = firstOf(d.m_pSoundMediaNumbers, sounds);
        src.m_pSoundSizes = firstOf(d.m_pSoundSizes, sounds);
        src.m_pVideoStreams = firstOf(d.m_pVideoStreams, d.m_nVideoCount);
        src.stageWidth = d.m_rcFrame.xMax;
        src.stageHeight = d.m_rcFrame.yMax;
        src.m_rgbBackground = d.m_rgbBackground;
        src.m_wFrameRate = d.m_wFrameRate;
        src.m_strPicturesFolder = d.m_strPicturesFolder;
        src.m_strSoundsFolder = d.m_strSoundsFolder;
        src.m_strVideosFolder = d.m_strVideosFolder;
        src.separator = d.m_chPathSeparator;
        const StorageStatus written = d.WriteFlaFile(src, d.m_bySwfVersion);
        if (!written) status = Failed(WriteCause(written.reason));
    }

    // A converted movie says so in the log; the work copy goes.
    if (status.outcome == ConvertOutcome::Converted) d.AppendLogLine("idle...");
    if (!workCopy.empty()) ::unlink(workCopy.c_str());
    d.m_pClassSpriteIds.clear();
    return status;
}

ConvertStatus ConversionSession::Run() {
    if (ConvertStatus started = Start(); started.outcome != ConvertOutcome::Converted) return started;
    ConvertStatus status{ConvertOutcome::Converted, {}};
    switch (Header(status)) {
        case Step::Exit: return status;
        case Step::Finish: {
            ConvertStatus finished = Finish(true);
            return finished.outcome == ConvertOutcome::Converted ? status : finished;
        }
        case Step::Continue: break;
    }
    if (PrePasses(status) == Step::Exit) return status;
    if (ConvertStatus walked = Walk(); walked.outcome != ConvertOutcome::Converted) return walked;
    return Finish(false);
}

ConvertStatus CConverterDlg::ConvertSwfToFla(const std::string& swfPath, const std::string& flaPath) {
    // Relative paths mean the current folder at the call, not the work folder entered later.
    const std::string swf = Absolute(swfPath);
    const std::string fla = Absolute(flaPath);
    m_strPicturesFolder = Absolute(m_strPicturesFolder);
    m_strSoundsFolder = Absolute(m_strSoundsFolder);
    m_strVideosFolder = Absolute(m_strVideosFolder);

    ConvertStatus status;
    if (MovieOverSizeLimit(swf)) {
        // Said before anything is copied: the copy alone would take minutes and gigabytes.
        status = Failed("the movie is larger than 4 GB");
    } else {
        // The run's folder goes with every work file in it, however the run ends.
        RunScope run(*this);
        try {
            if (!run.Ok()) {
                status = Failed(run.Error());
            } else {
                ConversionSession session(*this, swf, fla);
                status = session.Run();
            }
        } catch (const std::bad_alloc&) {
            status = Failed("no memory");
        } catch (const std::length_error&) {
            status = Failed("no memory");
        } catch (const WorkFileFailure& failure) {
            status = Failed(failure.what());
        }
        // A failed write to the new FLA is said as the FLA's, whichever tag was being stored.
        if (status.outcome == ConvertOutcome::Failed && !m_storage.TargetFailure().empty())
            status.cause = m_storage.TargetFailure();
        // The decompiler lets its scratch files go before their folder goes.
        if (status.outcome != ConvertOutcome::Converted) m_decompiler.OnConvertAbort();
    }
    switch (status.outcome) {
        case ConvertOutcome::Converted: break;
        case ConvertOutcome::NotAMovie: m_strMessages += "Not a movie: " + status.cause + "\n"; break;
        case ConvertOutcome::Failed: m_strMessages += "Conversion failed: " + status.cause + "\n"; break;
    }
    return status;
}

}  // namespace tarq
