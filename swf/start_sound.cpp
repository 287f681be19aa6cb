// StartSound (15) of the main timeline: the sound's frame record in the event-sound layer
// "m.g15", which ShowFrame and End keep in step with the frames; a further sound of the same
// frame gets a layer of its own, put in front of "m.g15" at the End.
#include <algorithm>

#include "app/ConverterDlg.h"

namespace tarq {

TagStatus CConverterDlg::HandleStartSound(TagContext& tag) {
    ++m_anElementCounts[kCountSounds];
    AppendLogLine("adding start sound...");
    SoundFrameFields fields;
    if (const std::string cut = ReadStartSoundFields(tag.body, fields); !cut.empty()) {
        m_strMessages += "StartSound at offset " + std::to_string(tag.bodyPos) + " skipped: too short for its " + cut + "\n";
        return {};
    }
    if (!HasSound(fields.soundId) || !m_fpMainEventSoundLayer) return {};
    if (m_run.bFrameHasStartSound) {
        m_run.pExtraEventLayers.push_back(BuildExtraEventLayer(fields.soundId, std::min(m_run.nFrame, kLastCountedFrame)));
        return {};
    }
    m_run.bMainEventSoundLayerUsed = 1;
    m_run.bFrameHasStartSound = 1;
    std::FILE* layer = m_fpMainEventSoundLayer;
    // Frame 0 comes before the open empty record: the layer's first record, opened at the
    // start, stands for frame 0 and takes the sound itself.
    if (m_run.bPrevFrameHadStartSound) {
        std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, layer);
        m_run.nEventSoundLayerFramePos = m_pageRecords.WriteShortPrologue(layer);
    } else if (m_run.nFrame == 0) {
        m_run.bEmptyFrameOpen = 0;
    } else if (m_run.bEmptyFrameOpen) {
        m_pageRecords.WriteFrameEnd(layer);
        std::fwrite(kNextFrameRef, 1, sizeof kNextFrameRef, layer);
        m_run.nEventSoundLayerFramePos = m_pageRecords.WriteShortPrologue(layer);
        m_run.bEmptyFrameOpen = 0;
    }
    WriteSoundFrameFields(layer, fields);
    m_pageRecords.WriteEmptyFrameTail(layer);
    return {};
}

}  // namespace tarq
