// DefineButton and DefineButton2: the button's page ("butt") with one layer "B" per depth and
// the four state frames, one "EventSound" layer per DefineButtonSound, stored as "Symbol N" or
// made an alias of an identical earlier item; its conditions go into its action file "bNNNNN",
// which every placed instance copies.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "app/ConverterDlg.h"
#include "fla/le_bytes.h"
#include "fla/patch_window_file.h"
#include "swf/buttons.h"
#include "swf/temp_files.h"

namespace tarq {

namespace {

// Records past this count are still parsed, so the position stays right, but they are only counted
// in recordsBeyondLimit.
constexpr size_t kMaxButtonRecords = 90;
constexpr size_t kButtonHeadSize = 2;   // id
constexpr size_t kButton2HeadSize = 5;  // id, flags, ActionOffset
constexpr size_t kRecordFixedSize = 5;  // flags, character id, depth
// The low four record flags are the up, over, down and hit states; hit is the last bit, so each
// layer gets at most four frames.
constexpr uint8_t kStateBits = 0x0F;
constexpr uint8_t kHitState = 8;
constexpr uint8_t kHasFilterList = 0x10;
constexpr uint8_t kHasBlendMode = 0x20;
constexpr uint32_t kLastDepth = 0xFFFF;
// Markers written before and after each condition's records in the action block; each handler adds
// kEntriesPerHandler to the count, and a block whose count stays below kFewestWrittenEntries is
// dropped.
constexpr uint32_t kHandlerHead = 11;
constexpr uint32_t kHandlerEnd = 12;
constexpr uint32_t kEntriesPerHandler = 2;
constexpr uint32_t kFewestWrittenEntries = 3;
constexpr size_t kConditionHeadSize = 4;  // CondActionSize and the two condition bytes


// SOUNDINFO flags.
constexpr uint8_t kInfoSyncStop = 0x20;
constexpr uint8_t kInfoSyncNoMultiple = 0x10;
constexpr uint8_t kSoundHasEnvelope = 0x08;
constexpr uint8_t kSoundHasLoops = 0x04;
constexpr uint8_t kSoundHasOutPoint = 0x02;
constexpr uint8_t kSoundHasInPoint = 0x01;
// An envelope point is a 32-bit position and two 16-bit levels.
constexpr size_t kEnvelopePointSize = 8;

// A short write is not reported here; HandleButton tests ferror on the page once it is composed.
void Put(std::FILE* fp, std::span<const uint8_t> bytes) { std::fwrite(bytes.data(), 1, bytes.size(), fp); }

// `head` and u16 1, the first two bytes of the frame record it leads to: one write for both.
template <size_t N>
constexpr std::array<uint8_t, N + 2> ThenFirstFrameBytes(const uint8_t (&head)[N]) {
    std::array<uint8_t, N + 2> bytes{};
    for (size_t i = 0; i < N; ++i) bytes[i] = head[i];
    // bytes[N + 1] stays zero from the value-initialisation, giving the little-endian u16 1.
    bytes[N] = 0x01;
    return bytes;
}
// A new layer's head, and the next frame's reference.
constexpr auto kNextLayerBytes = ThenFirstFrameBytes(kLayerFileHead);
constexpr auto kNextFrameBytes = ThenFirstFrameBytes(kNextFrameRef);

void PutU16(std::FILE* fp, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Put(fp, b);
}

uint16_t Le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Eight bytes a step; the rotation carries every byte's bits into the low ones the index's
// buckets use, and the finish mixes the last steps through.
uint64_t PageHash(std::span<const uint8_t> bytes) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    // Seeding with the size keeps pages that differ only by trailing zero bytes apart, since the
    // last partial word is zero-padded below.
    uint64_t h = static_cast<uint64_t>(bytes.size()) * kMultiplier;
    auto step = [&h](uint64_t word) { h = (std::rotl(h, 23) ^ word) * kMultiplier; };
    size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        step(word);
    }
    if (at < bytes.size()) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, bytes.size() - at);
        step(word);
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 33);
}

}  // namespace

// Returns the position after a FILTERLIST, or 0 when a filter runs past `bound` or has an unknown
// kind; a success is always past the count byte, so it is never 0. Gradient filters hold a colour
// count: 2 colours give 1 + 10 + 19 = 30 bytes, and a 3 by 3 convolution gives 15 + 36 = 51.
size_t SkipFilterList(std::span<const uint8_t> body, size_t pos, size_t bound) {
    // at is tested first, so bound - at cannot wrap.
    auto fits = [&](size_t at, size_t count) { return at <= bound && count <= bound - at; };
    if (!fits(pos, 1)) return 0;
    const uint8_t count = body[pos++];
    for (uint8_t f = 0; f < count; ++f) {
        if (!fits(pos, 1)) return 0;
        const uint8_t kind = body[pos++];
        size_t size = 0;
        switch (kind) {
            case 0: size = 23; break;  // drop shadow
            case 1: size = 9; break;   // blur
            case 2: size = 15; break;  // glow
            case 3: size = 27; break;  // bevel
            case 4:                    // gradient glow
            case 7:                    // gradient bevel
                if (!fits(pos, 1)) return 0;
                size = 1 + 5 * static_cast<size_t>(body[pos]) + 19;
                break;
            case 5:  // convolution
                if (!fits(pos, 2)) return 0;
                size = 15 + 4 * static_cast<size_t>(body[pos]) * body[pos + 1];
                break;
            case 6: size = 80; break;  // colour matrix
            default: return 0;
        }
        if (!fits(pos, size)) return 0;
        pos += size;
    }
    return pos;
}

// Walks the BUTTONRECORDs that follow the head. For DefineButton2 the bound is the action offset,
// so records never read into the conditions. Every cut stops the walk and sets recordsCut, and the
// records read so far are kept.
ParsedButton ParseButtonRecords(std::span<uint8_t> body, bool button2) {
    ParsedButton parsed;
    const size_t n = body.size();
    parsed.actionStart = n;
    size_t bound = n;
    if (button2) {
        // ActionOffset counts from its own field at byte 3: an offset of 40 puts the actions at
        // 43, and 0 means there are none.
        const uint16_t offset = Le16(body, 3);
        // An offset past the body leaves the button without actions.
        if (offset != 0 && static_cast<size_t>(offset) + 3 <= n) parsed.actionStart = static_cast<size_t>(offset) + 3;
        bound = parsed.actionStart;
    }
    size_t pos = button2 ? kButton2HeadSize : kButtonHeadSize;
    bool cut = false;
    while (true) {
        // DefineButton2 ends when only the end-flag byte is left before the bound. DefineButton
        // ends at its zero end flag or at the body's end, and the pos >= n test guards the read.
        if (button2 ? pos + 1 >= bound : pos >= n || body[pos] == 0) break;
        if (pos + kRecordFixedSize > bound) {
            cut = true;
            break;
        }
        ButtonRecord r;
        r.flags = body[pos];
        r.characterId = Le16(body, pos + 1);
        r.depth = Le16(body, pos + 3);
        pos += kRecordFixedSize;
        SwfMatrix m;
        // The matrix reader sees only the bytes up to the bound, so an overrun means the record is
        // cut.
        const BitRecordRead mr = ReadMatrix(body.subspan(pos, bound - pos), m);
        if (mr.overrun) {
            cut = true;
            break;
        }
        pos += mr.bytes;
        r.matrix = {m.scaleX, m.scaleY, m.rotateSkew0, m.rotateSkew1, m.translateX, m.translateY};
        if (button2) {
            SwfColorTransform c;
            uint32_t cursor = static_cast<uint32_t>(pos);
            const BitRecordRead cr = ReadColorTransform(body.first(bound), cursor, c);
            if (cr.overrun) {
                cut = true;
                break;
            }
            pos = cursor;
            r.cxform = c.terms;
            // Filters and blend modes are stepped over so that the next record is read in place.
            if (r.flags & kHasFilterList) {
                const size_t after = SkipFilterList(body, pos, bound);
                if (after == 0) {
                    cut = true;
                    break;
                }
                pos = after;
            }
            if (r.flags & kHasBlendMode) {
                if (pos + 1 > bound) {
                    cut = true;
                    break;
                }
                ++pos;
            }
        }
        if (parsed.records.size() < kMaxButtonRecords) {
            parsed.records.push_back(r);
        } else {
            ++parsed.recordsBeyondLimit;
        }
    }
    parsed.recordsCut = cut;
    // DefineButton's actions start after the zero end flag; a cut or a missing flag gives n, which
    // WriteButtonActionFile takes as no actions.
    if (!button2) parsed.actionStart = !cut && pos < n && body[pos] == 0 ? pos + 1 : n;
    return parsed;
}

// Maps the state transitions in the first condition byte to the event mask that the action file
// records, and maps any key code in the upper seven bits of the second byte to 0x80. A release
// (0x08) gives 0x02, the event DefineButton's single handler gets; c2 0x1A holds key 13 and gives
// 0x80.
uint32_t ConditionEvents(uint8_t c1, uint8_t c2) {
    uint32_t events = 0;
    if (c1 & 0x04) events |= 0x01;                    // OverUpToOverDown
    if (c1 & 0x08) events |= 0x02;                    // OverDownToOverUp
    if (c1 & 0x40) events |= 0x04;                    // OutDownToIdle
    if (c1 & 0x01) events |= 0x08;                    // IdleToOverUp
    if (c1 & 0x02) events |= 0x10;                    // OverUpToIdle
    if (c1 & 0xA0) events |= 0x20;                    // IdleToOverDown, OutDownToOverDown
    if (c1 & 0x10) events |= 0x40;                    // OverDownToOutDown, as players fire drag out
    if (c2 >> 1) events |= 0x80;
    return events;
}

// Reads DefineButtonSound's four sound slots in order; an id of 0 is an empty slot with no
// SOUNDINFO after it. The sync mode and loop count are kept, and the in point, out point and
// envelope are stepped over. The first cut stops the reading and leaves the remaining slots
// absent.
std::vector<ButtonSoundState> ReadButtonSoundStates(std::span<const uint8_t> data) {
    std::vector<ButtonSoundState> states(4);
    size_t pos = 0;
    auto fits = [&](size_t count) { return count <= data.size() - pos; };
    for (ButtonSoundState& state : states) {
        if (!fits(2)) break;
        const uint16_t id = Le16(data, pos);
        pos += 2;
        if (id == 0) continue;
        if (!fits(1)) break;
        const uint8_t flags = data[pos++];
        SoundFrameFields fields;
        fields.soundId = id;
        // Stop wins over no-multiple; with neither flag set, the sound plays as an event.
        fields.sync = (flags & kInfoSyncStop) ? kSoundSyncStop : (flags & kInfoSyncNoMultiple) ? kSoundSyncStart : kSoundSyncEvent;
        if (flags & kSoundHasInPoint) {
            if (!fits(4)) break;
            pos += 4;
        }
        if (flags & kSoundHasOutPoint) {
            if (!fits(4)) break;
            pos += 4;
        }
        if (flags & kSoundHasLoops) {
            if (!fits(2)) break;
            fields.loopCount = Le16(data, pos);
            pos += 2;
        }
        if (flags & kSoundHasEnvelope) {
            if (!fits(1)) break;
            // A count of 3 points takes 1 + 24 = 25 bytes.
            const size_t size = 1 + kEnvelopePointSize * data[pos];
            if (!fits(size)) break;
            pos += size;
        }
        state.fields = fields;
        state.present = true;
    }
    return states;
}

// Gives each record the placed kind and library row of its character; only kinds at or after
// StaticText in CharacterKind's order get one here, and skipped records keep the kind and item
// index they were built with.
void CConverterDlg::ClassifyButtonRecords(std::vector<ButtonRecord>& records) {
    for (ButtonRecord& r : records) {
        const DefinedCharacter* defined = FindCharacter(r.characterId);
        // A button state shows items and texts, the strongest kinds; any other id stays a
        // symbol without a row.
        if (!defined || defined->kind < CharacterKind::StaticText) continue;
        r.itemIndex = static_cast<int32_t>(defined->index);
        if (defined->kind == CharacterKind::EditText) {
            r.kind = kPlacedEditText;
        } else if (defined->kind == CharacterKind::StaticText) {
            r.kind = kPlacedStaticText;
        } else {
            const bool clip = m_libraryItems[defined->index].kind == LibraryItemKind::MovieClip;
            r.kind = clip ? kPlacedMovieClip : kPlacedSymbol;
        }
    }
}

// Writes the class tag before the element record. refs comes from WriteButtonLayers and is shared
// by every instance, frame and layer of the page; text kinds are built as text records.
void CConverterDlg::WriteButtonInstance(PageRecordWriter& page, const ButtonRecord& r, ElementClassRefs& refs) {
    std::FILE* fp = page.Page();
    ElementClassFlags flags;
    flags.movieClip = r.kind == kPlacedMovieClip;
    flags.editText = r.kind == kPlacedEditText;
    flags.staticText = r.kind == kPlacedStaticText;
    page.WriteClassTag(fp, flags, refs);
    FrameRow row;
    row.wCharacterId = r.characterId;
    row.aMatrix = r.matrix;
    row.aColorTransform = r.cxform;
    row.nItemIndex = r.itemIndex;
    row.byKind = r.kind;
    const std::string element = r.kind == kPlacedEditText || r.kind == kPlacedStaticText
                                    ? BuildTextRecord(row, r.kind)
                                    : BuildInstanceRecord(row, r.kind);
    std::fwrite(element.data(), 1, element.size(), fp);
}

// Writes one layer per used depth with up to four state frames, placing in each frame every record
// of that depth whose state bit is set. Example: A at depth 1 with flags 0x0F and B at depth 3
// with 0x01 give a depth-1 layer with A in all four frames, then a layer whose first frame holds
// B. The loop ends once the last state is written, so that layer stops there. Returns the last
// layer's depth, or 1 when there are no records.
uint32_t CConverterDlg::WriteButtonLayers(PageRecordWriter& page, const std::vector<ButtonRecord>& records) {
    std::FILE* fp = page.Page();
    // A record at depth 0 shows in the first layer; one without state bits is done at once.
    std::vector<uint8_t> left(records.size());
    std::vector<uint32_t> depth(records.size());
    size_t done = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        left[i] = records[i].flags & kStateBits;
        depth[i] = std::max<uint32_t>(records[i].depth, 1);
        if (left[i] == 0) ++done;
    }
    ElementClassRefs refs;
    uint32_t current = 1;
    uint8_t bit = 1;
    while (done < records.size()) {
        size_t found = records.size();
        for (size_t i = 0; i < records.size(); ++i) {
            // The first record left for this depth and state is written and its bit cleared; the
            // search then restarts, so records are written in their order.
            if (depth[i] == current && (left[i] & bit)) {
                found = i;
                break;
            }
        }
        if (found < records.size()) {
            left[found] &= static_cast<uint8_t>(~bit);
            if (left[found] == 0) ++done;
            WriteButtonInstance(page, records[found], refs);
            continue;
        }
        // No record is left for this state: the frame is closed, and the next state bit is tried.
        Put(fp, std::array<uint8_t, 1>{0});
        page.WriteFrameWithHeader(fp);
        bit = static_cast<uint8_t>(bit << 1);
        if (bit <= kHitState) {
            Put(fp, kNextFrameBytes);
            ++refs.framesAfterFirst;
            continue;
        }
        bit = 1;
        // Every record of this depth is used up: the next layer is the nearest depth above
        // with states left. One exists, since fewer records are done than read.
        uint32_t next = kLastDepth;
        for (size_t i = 0; i < records.size(); ++i)
            if (left[i] != 0 && depth[i] > current) next = std::min(next, depth[i]);
        current = next;
        page.WriteLayerRecord(fp, "B", true, false, false, 0, false);
        Put(fp, kNextLayerBytes);
        ++refs.framesAfterFirst;
        ++refs.layersAfterFirst;
    }
    Put(fp, std::array<uint8_t, 1>{0});
    page.WriteFrameWithHeader(fp);
    page.WriteLayerRecord(fp, "B", true, false, false, 0, false);
    return current;
}

// Writes one layer whose frames follow the four sound slots: each slot with a known sound gets a
// frame of its own, and a run of silent slots shares one frame whose span is extended. frameOpen
// says a silent frame is open, and spanOpen says silent slots are in it. The result is false only
// when a span extension fails.
bool CConverterDlg::WriteButtonSoundLayer(PageRecordWriter& page, const ButtonSoundEntry& entry) {
    std::FILE* fp = page.Page();
    AppendLogLine("adding button sound...");
    // The reading never passes the bytes the entry holds, even if its length says more.
    const size_t length = std::min<size_t>(entry.nDataLength, entry.pData.size());
    const std::vector<ButtonSoundState> states = ReadButtonSoundStates(std::span(entry.pData).first(length));
    Put(fp, kLayerFileHead);
    int64_t spanPos = page.WriteShortPrologue(fp);
    bool frameOpen = true;
    bool spanOpen = false;
    bool previousSound = false;
    bool ok = true;
    for (size_t s = 0; s < states.size(); ++s) {
        const bool sound = states[s].present && HasSound(states[s].fields.soundId);
        if (sound) {
            // A sound in the first slot uses the prologue written before the loop. After a sound
            // or a silent run, a new frame is started, and an open silent frame is closed first.
            if (!frameOpen || spanOpen) {
                if (spanOpen) page.WriteFrameEnd(fp);
                PutU16(fp, kFrameClassRef);
                spanPos = page.WriteShortPrologue(fp);
                spanOpen = false;
            }
            WriteSoundFrameFields(fp, states[s].fields);
            page.WriteEmptyFrameTail(fp);
            frameOpen = false;
        } else {
            if (previousSound || !frameOpen) {
                PutU16(fp, kFrameClassRef);
                spanPos = page.WriteShortPrologue(fp);
                frameOpen = true;
            } else if (s > 0) {
                // The first slot already sits in the opening frame, so only later silent slots
                // widen it.
                ok = ok && ExtendFrameSpan(fp, spanPos, 1) == SpanResult::Ok;
            }
            spanOpen = true;
        }
        previousSound = sound;
    }
    if (frameOpen) page.WriteFrameEnd(fp);
    page.WriteLayerRecord(fp, "EventSound", true, false, false, 0, false);
    return ok;
}

// Finds a stored library item whose stream equals `page` byte for byte and whose trackAsMenu
// matches, and returns its character id. Rows added since the last call are first hashed from
// storage. m_nPageIndexRows counts the rows already looked at, including ones with nothing stored
// or that could not be read; those are never hashed.
std::optional<uint16_t> CConverterDlg::FindEqualItem(std::span<const uint8_t> page, uint64_t key, uint8_t trackAsMenu) {
    // Rows stored since the last look are hashed from their stored bytes once.
    std::vector<uint8_t> stored;
    const size_t rows = m_libraryItems.size();
    for (; m_nPageIndexRows < rows; ++m_nPageIndexRows) {
        const LibraryItem& item = m_libraryItems[m_nPageIndexRows];
        if (item.nStoredSize == 0 || !m_storage.ReadStoredStream(item.nStoredStart, item.nStoredSize, stored)) continue;
        m_pageIndex.emplace(PageHash(stored), static_cast<uint32_t>(m_nPageIndexRows));
    }
    const auto [first, last] = m_pageIndex.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second >= rows) continue;
        const LibraryItem& item = m_libraryItems[it->second];
        // Equal hashes are only candidates: the size, trackAsMenu and then the bytes must match.
        if (item.nStoredSize != page.size() || item.bTrackAsMenu != trackAsMenu) continue;
        if (!m_storage.ReadStoredStream(item.nStoredStart, item.nStoredSize, stored)) continue;
        if (std::equal(stored.begin(), stored.end(), page.begin(), page.end())) return item.wCharacterId;
    }
    return std::nullopt;
}

// Builds the block of handlers for `id`: a 32-bit count, then for each condition a head, the
// events and key, the converted records and an end marker. DefineButton has one handler with event
// 0x02 and no key for the whole rest of the body. For DefineButton2, a CondActionSize of 20 at 100
// puts the condition bytes at 102 and 103, the actions at 104 to 119 and the next condition at
// 120; a size of 0 marks the last condition, which runs to the body's end.
TagStatus CConverterDlg::WriteButtonActionFile(std::span<const uint8_t> body, bool button2, size_t actionStart,
                                               uint16_t id) {
    std::string block;
    AppendLe32(block, 0);  // the entry count, known at the end
    m_nActionEntries = 0;
    const size_t n = body.size();
    size_t cursor = actionStart;
    // An actionStart equal to n, as ParseButtonRecords gives when there are no actions, writes no
    // handler.
    if (actionStart > 0 && actionStart < n) {
        uint16_t size = 0;
        do {
            uint32_t events = 0x02;
            uint32_t key = 0;
            size_t length = n - cursor;
            if (button2) {
                if (cursor + kConditionHeadSize > n) break;
                size = Le16(body, cursor);
                // 1 to 3 cannot hold the head: such a condition is the last one.
                if (size < kConditionHeadSize) size = 0;
                events = ConditionEvents(body[cursor + 2], body[cursor + 3]);
                key = body[cursor + 3] >> 1;
                cursor += kConditionHeadSize;
                length = size > 0 ? std::min<size_t>(size - kConditionHeadSize, n - cursor) : n - cursor;
            }
            AppendLe32(block, kHandlerHead);
            AppendLe32(block, 0);
            AppendLe32(block, events);
            AppendLe32(block, key);
            DecompileScript(body.subspan(cursor, length));
            WriteActionRecords(ActionStream(block));
            cursor += length;
            AppendLe32(block, kHandlerEnd);
            m_nActionEntries += kEntriesPerHandler;
        } while (button2 && size > 0);
    }
    if (m_nActionEntries < kFewestWrittenEntries) {
        // An earlier definition of the same id must not lend this one its actions.
        m_buttonActionBlocks.erase(id);
        return {};
    }
    // Patches the count into the first four bytes, little-endian.
    for (int i = 0; i < 4; ++i) block[static_cast<size_t>(i)] = static_cast<char>(m_nActionEntries >> (8 * i));
    m_buttonActionBlocks[id] = std::move(block);
    return {};
}

std::FILE* CConverterDlg::EmptyButtonPage() {
    // The window is reused when it can be emptied; otherwise a new one replaces it, and the result
    // may be null, as HandleButton tests.
    if (m_buttonPage && EmptyScratchWindow(m_buttonPage.get())) return m_buttonPage.get();
    m_buttonPage.reset(OpenScratchWindow(WorkPath(kButtonPageStream)));
    return m_buttonPage.get();
}

// Converts one button tag: it parses the records, composes the page in the scratch window, stores
// the page or aliases an equal item, then writes the action block and adds the library row. A body
// shorter than its head is only reported.
TagStatus CConverterDlg::HandleButton(TagContext& tag) {
    const bool button2 = tag.code == tag::kDefineButton2;
    std::span<uint8_t> body = tag.body.Body();
    const size_t n = body.size();
    if (n < (button2 ? kButton2HeadSize : kButtonHeadSize)) {
        m_strMessages += "skipped a button (tag code " + std::to_string(tag.code) + ") whose body is too short\n";
        return {};
    }
    ++m_anElementCounts[kCountButtons];
    AppendLogLine("adding button...");
    const uint16_t id = Le16(body, 0);
    // Any nonzero DefineButton2 flags byte counts as track-as-menu; a DefineButton never does.
    const uint8_t trackAsMenu = button2 && body[2] != 0 ? 1 : 0;
    BeginLibraryItem(id);
    m_nActionEntries = 0;

    // The bit reader clears what it reads: the records are read from a copy.
    std::vector<uint8_t> copy(body.begin(), body.end());
    // The original body must stay whole, since WriteButtonActionFile reads the actions from it
    // later.
    ParsedButton parsed = ParseButtonRecords(copy, button2);
    if (parsed.recordsBeyondLimit > 0) {
        const bool one = parsed.recordsBeyondLimit == 1;
        m_strMessages += "button " + std::to_string(id) + ": " + std::to_string(parsed.recordsBeyondLimit) +
                         (one ? " record" : " records") + " beyond the first " + std::to_string(kMaxButtonRecords) +
                         (one ? " is" : " are") + " not converted\n";
    }
    if (parsed.recordsCut) AppendLogLine("button " + std::to_string(id) + ": its records are cut off");
    ClassifyButtonRecords(parsed.records);

    auto fail = [](const std::string& what) {
        return TagStatus::Fail(WriteCause(what));
    };
    // Composed in a window in memory that every button uses in turn: only a page larger than
    // the window reaches the disk, and its file goes when the window is emptied.
    std::FILE* fp = EmptyButtonPage();
    if (!fp) return fail("\"butt\" cannot be opened");
    PageRecordWriter writer = PageWriter(fp);
    writer.WritePageClassDecls(fp);
    const uint32_t lastDepth = WriteButtonLayers(writer, parsed.records);
    uint32_t soundLayers = 0;
    bool ok = true;
    // Only sound entries within both the count and the vector are looked at, and each one for this
    // id adds a layer.
    const size_t sounds = std::min<size_t>(m_nButtonSounds, m_pButtonSounds.size());
    for (size_t i = 0; i < sounds; ++i) {
        if (m_pButtonSounds[i].wButtonId != id) continue;
        ok = WriteButtonSoundLayer(writer, m_pButtonSounds[i]) && ok;
        ++soundLayers;
    }
    // The value passed is the last depth plus one plus the sound layers, kept to 8 bits: depth 3
    // and one sound give 5.
    writer.WritePageTail(fp, (lastDepth + 1 + soundLayers) & 0xFF);

    // The page is taken where it was composed; only one that outgrew the window is read back.
    std::span<const uint8_t> page;
    std::vector<uint8_t> readBack;
    // Flushing first puts every written byte into the window or the file before it is measured.
    ok = ok && std::fflush(fp) == 0 && !std::ferror(fp);
    if (ok) {
        if (const std::optional<std::span<const char>> whole = WholeStreamInWindow(fp)) {
            page = {reinterpret_cast<const uint8_t*>(whole->data()), whole->size()};
        } else {
            // After the writes the position is at the page's end, so ftell gives its size.
            const long size = std::ftell(fp);
            ok = size >= 0 && std::fseek(fp, 0, SEEK_SET) == 0;
            if (ok) {
                readBack.resize(static_cast<size_t>(size));
                ok = std::fread(readBack.data(), 1, readBack.size(), fp) == readBack.size();
                page = readBack;
            }
        }
    }
    if (!ok) return fail("\"butt\"");

    const uint64_t key = PageHash(page);
    const std::optional<uint16_t> equal = FindEqualItem(page, key, trackAsMenu);
    StoreResult stored;
    // An equal item makes this id an alias and nothing is stored; the action block is still
    // written under this id.
    if (equal) {
        AddIdAlias(id, *equal);
    } else {
        stored = m_storage.StoreStream(StreamKind::Symbol, page);
        if (!stored.status) return fail(stored.status.reason);
    }

    if (const TagStatus actions = WriteButtonActionFile(body, button2, parsed.actionStart, id); !actions) return actions;

    if (!equal) {
        const uint32_t item = AddLibraryItem(id, LibraryItemKind::Button, trackAsMenu);
        // The new row is indexed from the page in hand when the index has caught up to it, so
        // FindEqualItem does not read it back to hash it.
        if (m_nPageIndexRows == item) {
            m_pageIndex.emplace(key, item);
            ++m_nPageIndexRows;
        }
        StoreLibraryItem(item, stored);
    }
    return {};
}

}  // namespace tarq
