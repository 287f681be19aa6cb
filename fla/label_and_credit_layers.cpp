// The two layers a top-level timeline may end with: the Labels layer of its frame labels and the
// credit layer of the main timeline.
#include <string>
#include <string_view>
#include <vector>

#include "app/ConverterDlg.h"
#include "fla/action_records.h"
#include "fla/le_bytes.h"

namespace tarq {
namespace {

constexpr int32_t kCreditStatementId = 28;
constexpr size_t kCreditFrameHeadSize = 80;  // offsets 0..79 of a frame with an empty label

}  // namespace

// The Labels layers, when the timeline keeps a label. A frame holds one label per layer, so the
// second label of a frame goes on a second layer ("Labels 2"), the third on a third, and so on.
void CConverterDlg::WriteLabelsLayer(PageRecordWriter& w, const TimelineTable& table, uint16_t frameCount,
                                     ElementClassRefs& refs) {
    FILE* fp = w.Page();
    std::vector<std::vector<const LabelRow*>> layers;
    const LabelRow* previous = nullptr;
    size_t ofFrame = 0;  // the labels of the previous label's frame before it
    for (const LabelRow& label : table.labels) {
        // A label after the last frame has no frame to hold it.
        if (label.wFrame >= frameCount) {
            const std::string line =
                "frame label \"" + std::string(table.LabelName(label)) + "\" left out: it follows the last frame";
            m_strMessages += line + "\n";
            AppendLogLine(line);
            continue;
        }
        ofFrame = previous && previous->wFrame == label.wFrame ? ofFrame + 1 : 0;
        previous = &label;
        if (layers.size() <= ofFrame) layers.emplace_back();
        layers[ofFrame].push_back(&label);
    }
    for (size_t k = 0; k < layers.size(); ++k) {
        const std::vector<const LabelRow*>& labels = layers[k];
        w.WriteLayerHead(fp);
        ++refs.layersAfterFirst;
        ++refs.framesAfterFirst;
        for (size_t i = 0; i < labels.size(); ++i) {
            const LabelRow& label = *labels[i];
            const int32_t gap = label.wFrame - (i == 0 ? 0 : labels[i - 1]->wFrame + 1);
            if (gap > 0) w.WriteSpanFrame(fp, static_cast<uint16_t>(gap));
            w.WriteLabelFrame(fp, table.LabelName(label), i + 1 < labels.size(), label.bNamedAnchor != 0);
        }
        w.WriteLayerRecord(fp, k == 0 ? std::string("Labels") : "Labels " + std::to_string(k + 1), true, false, false, 0,
                           false);
    }
}

// The credit layer: one frame whose script holds the credit lines.
void CConverterDlg::WriteCreditLayer(PageRecordWriter& w, ElementClassRefs& refs) {
    FILE* fp = w.Page();
    w.WriteLayerHead(fp);
    ++refs.layersAfterFirst;
    ++refs.framesAfterFirst;
    std::string out = BuildFrameRecord(std::string(1, '\0'), 1, false, false).substr(0, kCreditFrameHeadSize);
    for (uint32_t value : {0u, 0x29u, 0u, 0u, static_cast<uint32_t>(kCreditTexts.size())}) AppendLe32(out, value);
    for (std::string_view text : kCreditTexts) {
        ActionRecord record;
        record.head = {kCreditStatementId, 0};
        record.T[0] = std::string(text);
        if (const auto entry = BuildActionEntry(record)) out += *entry;
    }
    out += ScriptFrameEnd();
    std::fwrite(out.data(), 1, out.size(), fp);
    w.WriteLayerRecordAlt(fp, "TARQ", true, false, false, 0, false);
}

}  // namespace tarq
