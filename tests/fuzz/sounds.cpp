// Fuzz target: sound tags (DefineSound, StartSound, stream heads and blocks, ShowFrame) made
// from the input into an in-memory movie and converted from start to finish; the decoding
// seam is bound to a fake that yields PCM of a length the input chooses.
//
// Input: byte 0 chooses the PCM length (x 17, so both sides of 4096 are reached); then records
// of a kind byte, a length byte and that many body bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "app/resource_ids.h"
#include "fuzz_folder.h"
#include "platform/scripted/ScriptedPlatform.h"

namespace {

constexpr uint16_t kKinds[] = {14, 15, 18, 19, 45, 1};

struct SoundFuzzRun {
    SoundFuzzRun() {
        dlg.m_szWorkFolder = tarq::fuzz::PathOf("work");
        if (::mkdir(dlg.m_szWorkFolder.c_str(), 0700) != 0) std::abort();
        for (uint8_t* option : {&dlg.m_bOptionTimeline, &dlg.m_bOptionSounds}) *option = 1;
        dlg.m_menu.AddItem(tarq::ID_OPTIONS_EXTRACT_SOUNDS, true);
        dlg.m_strSoundsFolder = tarq::fuzz::PathOf("sounds");
        dlg.m_driverServices.decodeMp3Sound = [this](tarq::CConverterDlg&, const std::string& mp3, std::FILE* staged,
                                                     const std::string&) -> std::optional<tarq::WaveCopyReport> {
            std::remove(mp3.c_str());
            const std::vector<uint8_t> pcm(pcmLength, 0x5A);
            if (!pcm.empty() && std::fwrite(pcm.data(), 1, pcm.size(), staged) != pcm.size()) return std::nullopt;
            return tarq::WaveCopyReport{};
        };
    }
    size_t pcmLength = 0;
    tarq::ScriptedPlatform platform;
    tarq::CConverterDlg dlg{platform};
};

void PutTag(std::vector<uint8_t>& out, uint16_t code, const uint8_t* body, size_t length) {
    const uint16_t head = static_cast<uint16_t>(code << 6 | (length < 63 ? length : 63));
    out.push_back(static_cast<uint8_t>(head));
    out.push_back(static_cast<uint8_t>(head >> 8));
    if (length >= 63) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    out.insert(out.end(), body, body + length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SoundFuzzRun run;
    if (size == 0) return 0;
    run.pcmLength = size_t(data[0]) * 17;
    std::vector<uint8_t> movie = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    for (size_t at = 1; at + 2 <= size;) {
        const uint16_t code = kKinds[data[at] % std::size(kKinds)];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        PutTag(movie, code, data + at + 2, length);
        at += 2 + length;
    }
    PutTag(movie, 0, nullptr, 0);
    const uint32_t total = static_cast<uint32_t>(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = static_cast<uint8_t>(total >> (8 * i));

    const std::string path = tarq::fuzz::PathOf("in.swf");
    const std::string fla = tarq::fuzz::PathOf("out.fla");
    if (!tarq::fuzz::WriteFile(path, movie.data(), movie.size())) std::abort();
    ::unlink(fla.c_str());
    run.dlg.m_strMessages.clear();
    run.dlg.m_strLogText.clear();
    const tarq::ConvertStatus status = run.dlg.ConvertSwfToFla(path, fla);
    // A failure is reported and leaves no FLA; a success leaves one.
    if (status.outcome != tarq::ConvertOutcome::Converted && run.dlg.m_strMessages.empty()) std::abort();
    if (status.outcome == tarq::ConvertOutcome::Failed && ::access(fla.c_str(), F_OK) == 0) std::abort();
    if (status.outcome == tarq::ConvertOutcome::Converted && ::access(fla.c_str(), F_OK) != 0) std::abort();
    return 0;
}
