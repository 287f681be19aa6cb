// The bridge from the decompiler to the document: one script's record buffer becomes action
// entries in the stream its caller gives.
#include <algorithm>
#include <cstring>

#include "actionscript/literals.h"
#include "app/ConverterDlg.h"
#include "fla/action_record_fields.h"
#include "fla/le_bytes.h"

namespace tarq {
namespace {

// A script's entries leave for their stream in pieces of about this size: one write call for
// a typical script, and a bounded buffer for a huge one.
constexpr size_t kEntryPieceSize = 256 * 1024;

}  // namespace

void CConverterDlg::WriteActionEntry(ActionStream out, const std::string& bytes) {
    WriteActionEntries(out, bytes, 1);
}

void CConverterDlg::WriteActionEntries(ActionStream out, std::string_view bytes, uint32_t count) {
    if (count == 0) return;
    if (std::string* block = out.Block()) {
        block->append(bytes);
        m_nActionEntries += count;
        return;
    }
    FILE* fp = out.File();
    if (!fp) {
        // No stream to hold them: an entry counted but never written would break the header.
        for (uint32_t i = 0; i < count; ++i) AppendLogLine("Action entry not written: no action stream is open");
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    m_nActionEntries += count;
}

void CConverterDlg::PutActionMarker(ActionStream out, int32_t kind, int32_t value) {
    if (kind != kActionMarkerKind) return;
    std::string bytes;
    AppendLe32(bytes, static_cast<uint32_t>(value));
    WriteActionEntry(out, bytes);
}

void CConverterDlg::WriteActionRecord(ActionStream out, ActionRecordHead head, int32_t p2, std::string t1,
                                      std::string t2, std::string t3, std::string t4, std::string t5,
                                      const std::array<int32_t, kActionRecordFlags>& flags) {
    ActionRecord record;
    record.head = head;
    record.P2 = p2;
    record.T = {std::move(t1), std::move(t2), std::move(t3), std::move(t4), std::move(t5)};
    record.F = flags;
    const std::optional<std::string> entry = BuildActionEntry(record);
    if (!entry) {
        // An entry without its operands would misalign every entry after it.
        AppendLogLine("Action statement " + std::to_string(head.StatementId) + " has no entry form; not written");
        return;
    }
    WriteActionEntry(out, *entry);
}

void CConverterDlg::FreeActionLists() {
    m_decompiler.ClearTokenStack();
    m_decompiler.ClearConstantPool();
    if (m_decompiler.m_RecordBuffer.Used() != 0) m_decompiler.m_RecordBuffer.Release();
}

void CConverterDlg::WriteActionRecords(ActionStream out) {
    m_decompiler.AppendRecordLine(kRecordEndMarker, -1);
    RecordFrameReader reader(m_decompiler.m_RecordBuffer);
    // Entries gather here and leave in large pieces. With no stream to take them they leave
    // one by one, so that each lost entry is reported in its place.
    const size_t pieceSize = out.IsOpen() ? kEntryPieceSize : 0;
    // Kept from script to script: a short script allocates nothing here.
    std::string& pending = m_strPendingEntries;
    pending.clear();
    // The entries take about the bytes their frames take, or fewer: sized once, not grown.
    pending.reserve(static_cast<size_t>(std::min<uint64_t>(pieceSize, m_decompiler.m_RecordBuffer.Size())));
    uint32_t pendingEntries = 0;
    auto entryAdded = [&] {
        ++pendingEntries;
        if (pending.size() >= pieceSize) {
            WriteActionEntries(out, pending, pendingEntries);
            pending.clear();
            pendingEntries = 0;
        }
    };
    auto putMarker = [&](int32_t code) {
        AppendLe32(pending, static_cast<uint32_t>(code));
        entryAdded();
    };
    uint32_t openTellTargets = 0;
    // Counts a statement's appended entry, or reports the statement that has no entry form.
    auto statementAppended = [&](int32_t id, bool appended) {
        if (appended) {
            entryAdded();
        } else {
            // An entry without its operands would misalign every entry after it.
            AppendLogLine("Action statement " + std::to_string(id) + " has no entry form; not written");
        }
    };
    auto countTellTarget = [&](int32_t id) {
        if (id == kStatementTellTarget) ++openTellTargets;
    };
    int32_t previousCode = 0;
    while (true) {
        const uint64_t offset = reader.Position();
        std::string_view frame;
        if (!reader.Next(frame)) {
            if (reader.ReadFailed()) {
                const std::string lost = "Action records could not be read back from their scratch file; "
                                         "the script's statements from byte " +
                                         std::to_string(offset) + " on are lost";
                AppendLogLine(lost);
                m_decompilerHost.AddConverterMessage(lost);
            } else {
                AppendLogLine("Action records end early: a record at byte " + std::to_string(offset) +
                              " runs past the end of the script");
            }
            break;
        }
        if (frame == kRecordEndMarker) break;
        if (IsFreeStatementFrame(frame)) {
            // Nearly every statement: its text goes into its entry as it stands.
            previousCode = 0;
            AppendFreeStatementEntry(pending, FreeStatementFrameText(frame));
            entryAdded();
            continue;
        }
        RecordFields fields;
        if (IsFieldsFrame(frame)) {
            if (!ReadRecordFields(frame, fields)) continue;  // skipped, as an empty line is
            previousCode = 0;
            countTellTarget(static_cast<int32_t>(fields.id));
            statementAppended(static_cast<int32_t>(fields.id), AppendFieldsEntry(pending, fields));
            continue;
        }
        // A line is a C string to every reader of it; anything after a zero byte is not part of it.
        const std::string_view line(frame.data(), strnlen(frame.data(), frame.size()));
        if (line.empty()) continue;
        if (IsIntegerLiteral(line)) {
            const int32_t code = ParseIntegerLiteral(line);
            // A run of breaks is one break.
            if (!(code == kBlockBreak && previousCode == kBlockBreak)) putMarker(code);
            previousCode = code;
            if (code == kBlockEndTellTarget && openTellTargets > 0) --openTellTargets;
            continue;
        }
        previousCode = 0;
        const ActionRecordView record = ParseActionRecordEntryFields(line);
        countTellTarget(record.head.StatementId);
        statementAppended(record.head.StatementId, AppendActionEntry(pending, record));
    }
    // Nested tellTargets still open at the end are each closed here.
    for (; openTellTargets > 0; --openTellTargets) putMarker(kBlockEndTellTarget);
    WriteActionEntries(out, pending, pendingEntries);
    // A huge entry may have grown it past a piece; only a piece's worth is kept.
    if (pending.capacity() > kEntryPieceSize) std::string().swap(pending);
    FreeActionLists();
}

}  // namespace tarq
