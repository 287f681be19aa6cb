/*
 * Converts a morph shape body into a MorphEntry. Run skips the two bounding rectangles, reads the
 * little-endian offset of the end edges, and reads the style set. It then reads the records twice:
 * first the start shape, then the end shape from that offset. Each pass is cut into segments at
 * style changes, and the end pass also cuts wherever the end segment's start twin ends. Start and
 * end segments that hold curves must pair count for count. Each pass's edge bytes are merged so
 * that an outline drawn twice is written once, and only then does Fill write the entry and result
 * become 1. Any failure adds one message and leaves the entry unwritten.
 */
#include "shapes/morph_shape.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "shapes/edge_encoder.h"
#include "shapes/shape_styles.h"
#include "swf/bit_reader.h"

namespace tarq {
namespace {

// Stored with the 4-bit count; field widths run from 2 to 17 bits.
constexpr unsigned kEdgeNumBitsBias = 2;
// The end-edge offset is a 4-byte little-endian field.
constexpr size_t kOffsetFieldBytes = 4;
// The end shape's byte of fill and line bits, which the end edges do without.
constexpr uint64_t kEndShapeBitsByte = 1;

constexpr uint32_t kFlagNewStyles = 0x10;
constexpr uint32_t kFlagLineStyle = 0x08;
constexpr uint32_t kFlagFillStyle1 = 0x04;
constexpr uint32_t kFlagFillStyle0 = 0x02;
constexpr uint32_t kFlagMoveTo = 0x01;

// Where a segment's bounding box starts before its first curve.
constexpr int32_t kBoxMinStart = 536870911;
// Minimums start high and maximums low, so a segment's first curve replaces both. A segment with
// no curves keeps these values as its box.
constexpr int32_t kBoxMaxStart = -268435456;

// Cuts to 32 bits through unsigned types, so wrapping is defined.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Positions in doubled units, in 64 bits: a hostile movie cannot overflow them.
struct Point64 {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const Point64&) const = default;
};

// One run of edges between two style changes. Its curves and edge bytes lie in the pass's
// shared stores; only the open segment, always the last, grows.
struct WorkSegment {
    // The start is the pen position halved, stored when the segment's first curve is read.
    int64_t startX = 0;  // twips
    int64_t startY = 0;
    EdgeStyles styles;
    // firstCurve and curveCount index m_curves, and firstByte and byteCount index m_bytes. Only
    // the open segment still grows them.
    size_t firstCurve = 0;
    size_t curveCount = 0;
    size_t firstByte = 0;
    size_t byteCount = 0;
    // Edges actually written. Zero-length straight edges add a curve but no edge, so edgeCount can
    // be lower than curveCount.
    uint64_t edgeCount = 0;
};

struct Box {
    // Box of a segment's control and anchor points, used to group segments that may draw the same
    // outline.
    int32_t minX = kBoxMinStart, maxX = kBoxMaxStart, minY = kBoxMinStart, maxY = kBoxMaxStart;
    bool operator==(const Box&) const = default;
};

struct BoxHash {
    size_t operator()(const Box& b) const {
        // An xor-then-multiply hash over the four values, each taken as 32 unsigned bits.
        uint64_t h = 1469598103934665603ull;
        for (int32_t v : {b.minX, b.maxX, b.minY, b.maxY}) h = (h ^ static_cast<uint32_t>(v)) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

struct EdgeBuffer {
    // The merged edge bytes of one pass and the number of edge records in them.
    std::vector<uint8_t> bytes;
    uint64_t edgeCount = 0;
};

// Two uppercase hex digits; for example, 0x1F gives "1F".
std::string Hex2(uint8_t v) {
    static const char kHex[] = "0123456789ABCDEF";
    return std::string{kHex[v >> 4], kHex[v & 0x0F]};
}

class MorphConverter {
public:
    MorphConverter(uint8_t* body, size_t length, MorphEntry& entry)
        : m_body(body), m_length(length), m_entry(entry), m_reader(body, length) {}

    // The order matters. Both passes must finish before pairing, and pairing and the limits must
    // pass before Merge. Merge must succeed before Fill touches the entry.
    MorphConversion Run() {
        SkipRect();
        SkipRect();
        m_reader.AlignToByte();
        uint64_t offset = 0;
        // Little-endian; for example, bytes 10 00 00 00 give 16.
        for (size_t i = 0; i < kOffsetFieldBytes; ++i) offset |= static_cast<uint64_t>(m_reader.ReadUnsigned(8)) << (8 * i);
        if (m_reader.Overrun()) return Fail("the morph shape's data ends early");
        // The offset counts from just after its own field, plus the end shape's bits byte. For
        // example, a position of 20 and an offset of 100 place the end edges at 121.
        const uint64_t endEdgesPos = m_reader.BytePos() + offset + kEndShapeBitsByte;
        // An offset equal to the length passes here, but the end pass then overruns at once and
        // fails as data that ends early.
        if (endEdgesPos > m_length) return Fail("its end shape lies outside the tag");

        MorphStyleSet styles = ReadMorphStyleSet(m_reader);
        if (styles.stop == StyleStop::kUnknownFillType) {
            return Fail("fill style type 0x" + Hex2(styles.unknownType) + " is not supported");
        }
        if (styles.stop != StyleStop::kComplete) return Fail("the morph shape's data ends early");
        if (styles.fills.size() > kMorphStyleCountLimit || styles.lines.size() > kMorphStyleCountLimit) {
            return Fail("it has more than " + std::to_string(kMorphStyleCountLimit) + " fill or line styles");
        }

        // The first segment of the start pass is opened before any record.
        m_segments.emplace_back();
        if (!Pass(false, styles.fillBits, styles.lineBits)) return Result();
        // The end record closes the last start segment and opens an empty one. That empty segment
        // is not counted, and it becomes the first end segment.
        m_startSegments = m_segments.size() - 1;
        // The end shape has no fill or line bits, so its style fields are read as zero bits. Its
        // segments take their styles from their twins.
        m_reader = ClearingBitReader(m_body, m_length, static_cast<size_t>(endEdgesPos));
        if (!Pass(true, 0, 0)) return Result();
        // The empty segment opened by the end record is again left out.
        const size_t endSegments = m_segments.size() - 1 - m_startSegments;

        // Only segments with curves are paired, in order. Empty ones, such as a style change
        // followed by no edge, are dropped.
        const std::vector<size_t> start = Drawn(0, m_startSegments);
        const std::vector<size_t> end = Drawn(m_startSegments, m_startSegments + endSegments);
        if (!Paired(start, end)) return Fail("its end shape does not pair with its start shape curve for curve");
        if (start.size() + end.size() > kMorphFieldLimit) {
            return Fail("it has more than " + std::to_string(kMorphFieldLimit) + " segments");
        }
        for (size_t i : start) {
            // Only start segments are checked, since pairing has already made each end segment's
            // count equal its twin's.
            if (m_segments[i].curveCount > kMorphFieldLimit) {
                return Fail("a segment has more than " + std::to_string(kMorphFieldLimit) + " curves");
            }
        }
        EdgeBuffer startEdges, endEdges;
        if (!Merge(0, m_startSegments, startEdges) ||
            !Merge(m_startSegments, m_startSegments + endSegments, endEdges)) {
            return Result();
        }

        Fill(std::move(styles), start, end, std::move(startEdges), std::move(endEdges));
        // Set only here, after Fill, so every failure path keeps the default result.
        m_result.result = 1;
        return Result();
    }

private:
    // Only the first failure is recorded, as "morph shape <id>: <why>; the morph is left out";
    // later ones add nothing.
    MorphConversion Fail(const std::string& why) {
        if (!m_failed) {
            m_failed = true;
            m_result.messages.push_back("morph shape " + std::to_string(m_entry.wCharacterId) + ": " + why +
                                        "; the morph is left out");
        }
        return Result();
    }
    MorphConversion Result() { return m_result; }

    void SkipRect() {
        m_reader.AlignToByte();
        // A 5-bit field width, then four fields of that width. The rectangle is read only to move
        // past it.
        const unsigned bits = m_reader.ReadUnsigned(5);
        for (int i = 0; i < 4; ++i) m_reader.ReadUnsigned(bits);
    }

    // The open segment is always the last one. CloseAndOpen may reallocate the vector, so
    // references to it must be taken again afterwards.
    WorkSegment& Current() { return m_segments.back(); }

    // The start segment that an end segment matches, by its place in order.
    const WorkSegment* Twin(size_t index) const {
        // End segment i pairs with start segment i minus m_startSegments. For example, with 3
        // start segments, segment 4 pairs with segment 1, and segments from 6 up have no twin.
        if (index < m_startSegments) return nullptr;
        const size_t twin = index - m_startSegments;
        return twin < m_startSegments ? &m_segments[twin] : nullptr;
    }
    EdgeStyles TwinStyles(size_t index) const {
        const WorkSegment* twin = Twin(index);
        // A segment with no twin gets all-zero styles.
        return twin ? twin->styles : EdgeStyles{};
    }

    // Closes the open segment and opens the next, empty one.
    bool CloseAndOpen() {
        // Only segments with curves count against the limit, and the count runs across both
        // passes.
        if (Current().curveCount > 0 && ++m_drawnSegments > kMorphFieldLimit) {
            Fail("it has more than " + std::to_string(kMorphFieldLimit) + " segments");
            return false;
        }
        WorkSegment next;
        next.firstCurve = m_curves.size();
        next.firstByte = m_bytes.size();
        // The new segment's index is the current size. In the end pass it takes its twin's styles,
        // and in the start pass the styles last read.
        next.styles = m_second ? TwinStyles(m_segments.size()) : m_styles;
        m_segments.push_back(next);
        return true;
    }

    // One shape's records; false when the morph fails.
    bool Pass(bool second, uint8_t fillBits, uint8_t lineBits) {
        // Every per-pass field is reset so that nothing from the start pass leaks into the end
        // pass.
        m_second = second;
        m_fillBits = fillBits;
        m_lineBits = lineBits;
        m_position = {};
        m_pendingMove = {};
        m_carry = {};
        m_styles = {};
        m_subpathStart = {};
        m_closure.reset();
        m_moveSeen = false;
        // The segment left open by the start pass becomes the first end segment and gets its
        // twin's styles.
        if (second) Current().styles = TwinStyles(m_segments.size() - 1);

        for (;;) {
            // A set type bit means an edge record; a clear one means a style change or the end
            // record.
            if (m_reader.ReadFlag()) {
                if (!ReadEdge()) return false;
                continue;
            }
            const uint32_t flags = m_reader.ReadUnsigned(5);
            if (m_reader.Overrun()) break;
            // The end record ends the pass. It closes the open segment and leaves an empty one
            // that Run does not count.
            if (flags == 0) return CloseAndOpen();
            if (!ReadStyleChange(flags)) return false;
        }
        Fail("the morph shape's data ends early");
        return false;
    }

    bool ReadStyleChange(uint32_t flags) {
        // Before the first move-to, edges stay in the segment that is open.
        if (m_moveSeen && !CloseAndOpen()) return false;
        const bool moveTo = (flags & kFlagMoveTo) != 0;
        if (moveTo) {
            m_moveSeen = true;
            if (m_carry.state == StyleState::kStylesAndMove) {
                // A move that no written edge used is undone, so the new move is measured from the
                // last point an edge reached.
                m_position = {m_position.x - m_pendingMove.x, m_position.y - m_pendingMove.y};
            }
            const unsigned bits = m_reader.ReadUnsigned(5);
            const int64_t x = m_reader.ReadSigned(bits);
            const int64_t y = m_reader.ReadSigned(bits);
            // The move's fields are read before the failure, and the whole morph is then dropped.
            if (flags & kFlagNewStyles) {
                Fail("a new style set inside its edges is not supported");
                return false;
            }
            // Positions are kept doubled, as the edge records store them.
            const Point64 point{x * 2, y * 2};
            m_pendingMove = {point.x - m_position.x, point.y - m_position.y};
            m_position = point;
            m_subpathStart = point;
            // A new subpath starts here, so an earlier closure no longer applies.
            m_closure.reset();
        }
        // Styles whose flag is clear keep their previous index.
        uint32_t fill0 = m_styles.fill0, fill1 = m_styles.fill1, line = m_styles.line;
        if (flags & kFlagFillStyle0) fill0 = m_reader.ReadUnsigned(m_fillBits);
        if (flags & kFlagFillStyle1) fill1 = m_reader.ReadUnsigned(m_fillBits);
        if (flags & kFlagLineStyle) line = m_reader.ReadUnsigned(m_lineBits);
        // On an overrun the styles are not applied; Pass reads the next flags, sees the overrun
        // and fails.
        if (m_reader.Overrun()) return true;  // the pass ends at the next read

        // Style indices are one byte wide in the edge records.
        m_styles = EdgeStyles{static_cast<uint8_t>(line), static_cast<uint8_t>(fill0), static_cast<uint8_t>(fill1)};
        // End edges always take their twin's styles, never the zero-bit indices just read.
        if (m_second) {
            Current().styles = TwinStyles(m_segments.size() - 1);
        } else {
            Current().styles = m_styles;
        }
        m_carry.styles = Current().styles;
        // The pending move, still in doubled units, is cut to 32 bits for the record.
        m_carry.move = EdgePair{Low32(m_pendingMove.x), Low32(m_pendingMove.y)};
        // A move that no edge has used yet stays with the next edge.
        const bool carriesMove = moveTo || m_carry.state == StyleState::kStylesAndMove;
        m_carry.state = carriesMove ? StyleState::kStylesAndMove : StyleState::kStyles;
        return true;
    }

    bool ReadEdge() {
        // The record is read field by field: straight flag, 4-bit count, then the deltas.
        const bool straight = m_reader.ReadFlag();
        const unsigned bits = m_reader.ReadUnsigned(4) + kEdgeNumBitsBias;
        int64_t cx = 0, cy = 0, ax = 0, ay = 0;
        if (straight) {
            if (m_reader.ReadFlag()) {
                ax = m_reader.ReadSigned(bits);
                ay = m_reader.ReadSigned(bits);
            } else if (m_reader.ReadFlag()) {
                ay = m_reader.ReadSigned(bits);
            } else {
                ax = m_reader.ReadSigned(bits);
            }
        } else {
            cx = m_reader.ReadSigned(bits);
            cy = m_reader.ReadSigned(bits);
            // A curve's anchor is the control plus the anchor delta, so ax and ay are measured
            // from the edge's start.
            ax = cx + m_reader.ReadSigned(bits);
            ay = cy + m_reader.ReadSigned(bits);
        }
        // On an overrun the edge is dropped, and the next read in Pass ends the pass with a
        // failure.
        if (m_reader.Overrun()) return true;  // the pass ends at the next read

        if (m_second) {
            // The end edges are cut where their start twin ends, so each pair matches.
            for (const WorkSegment* twin = Twin(m_segments.size() - 1); twin && Current().curveCount >= twin->curveCount;
                 twin = Twin(m_segments.size() - 1)) {
                if (!CloseAndOpen()) return false;
                m_carry.styles = Current().styles;
                // The new segment must restate its styles; a move still waiting is kept.
                if (m_carry.state != StyleState::kStylesAndMove) m_carry.state = StyleState::kStyles;
            }
        }

        // Taken only after the loop, since CloseAndOpen may have moved the segments.
        WorkSegment& segment = Current();
        // The pen position halved. Positions come from doubled fields, so they are even and the
        // halving is exact.
        const Point64 start{m_position.x / 2, m_position.y / 2};
        if (segment.curveCount == 0) {
            segment.startX = start.x;
            segment.startY = start.y;
        }
        MorphCurveRecord curve;
        if (straight) {
            // A straight edge's control point is its midpoint, with the delta halved toward zero;
            // for example, ax = 7 puts it 3 past the start.
            curve.nControlX = Low32(start.x + ax / 2);
            curve.nControlY = Low32(start.y + ay / 2);
        } else {
            curve.nControlX = Low32(start.x + cx);
            curve.nControlY = Low32(start.y + cy);
        }
        curve.nAnchorX = Low32(start.x + ax);
        curve.nAnchorY = Low32(start.y + ay);
        // Every edge adds a curve, even one the encoder does not write, so curve counts pair
        // between the passes even where the edge bytes differ.
        m_curves.push_back(curve);
        ++segment.curveCount;

        EdgeInput edge;
        edge.curve = !straight;
        edge.control = EdgePair{Low32(cx * 2), Low32(cy * 2)};
        edge.anchor = EdgePair{Low32(ax * 2), Low32(ay * 2)};
        const EdgeRecord record = EncodeEdge(EdgePolicy::kMorphShape, edge, m_carry);
        // The carry is spent whether or not the edge is written. The morph policy drops the styles
        // of a zero-length straight edge.
        m_carry.state = StyleState::kNone;
        if (record.size == 0) return true;

        ++segment.edgeCount;
        // The pen moves only for written edges. An unwritten one has a zero anchor, so nothing is
        // lost.
        m_position = {m_position.x + ax * 2, m_position.y + ay * 2};
        m_bytes.insert(m_bytes.end(), record.bytes.begin(), record.bytes.begin() + static_cast<std::ptrdiff_t>(record.size));
        segment.byteCount += record.size;
        // Back at the subpath's start, a second closing may repeat the first.
        if (m_position == m_subpathStart) CheckClosure(segment);
        return true;
    }

    // A closed loop drawn twice in a row keeps its first drawing.
    void CheckClosure(WorkSegment& segment) {
        // The first return to the start only records the byte and edge counts. A later one
        // compares the bytes written since then with the tail of the first drawing, leaving out
        // the byte at the mark. For example, with a mark of 10 and a length of 21, k is 10, and
        // bytes 0 to 9 are compared with bytes 11 to 20. If they match, the bytes are trimmed back
        // to 10 and the edge count is restored. The curves stay, so pairing is unchanged.
        const int64_t length = static_cast<int64_t>(segment.byteCount);
        if (!m_closure) {
            m_closure = Closure{length, segment.edgeCount};
            return;
        }
        const int64_t mark = m_closure->length;
        const int64_t k = length - mark - 1;
        if (k < 0 || k > mark || mark > length) return;
        const auto base = m_bytes.begin() + static_cast<std::ptrdiff_t>(segment.firstByte);
        if (!std::equal(base + (mark - k), base + mark, base + mark + 1)) return;
        m_bytes.resize(segment.firstByte + static_cast<size_t>(mark));
        segment.byteCount = static_cast<size_t>(mark);
        segment.edgeCount = m_closure->edgeCount;
    }

    // Indices of the segments in [from, to) that hold curves; the others are left out.
    std::vector<size_t> Drawn(size_t from, size_t to) const {
        std::vector<size_t> out;
        // Offsets are relative to the segment's first byte. Segments that are not the open one are
        // never trimmed.
        for (size_t i = from; i < to; ++i)
            if (m_segments[i].curveCount > 0) out.push_back(i);
        return out;
    }

    // Both passes must have the same number of drawn segments, and the segments at the same place
    // must have equal curve counts.
    bool Paired(const std::vector<size_t>& start, const std::vector<size_t>& end) const {
        if (start.size() != end.size()) return false;
        for (size_t i = 0; i < start.size(); ++i)
            if (m_segments[start[i]].curveCount != m_segments[end[i]].curveCount) return false;
        return true;
    }

    Box BoxOf(const WorkSegment& s) const {
        Box b;
        // Both control and anchor points widen the box. A straight edge's control point is its
        // midpoint, so it adds nothing new.
        for (size_t i = s.firstCurve; i < s.firstCurve + s.curveCount; ++i) {
            const MorphCurveRecord& c = m_curves[i];
            b.minX = std::min({b.minX, c.nControlX, c.nAnchorX});
            b.maxX = std::max({b.maxX, c.nControlX, c.nAnchorX});
            b.minY = std::min({b.minY, c.nControlY, c.nAnchorY});
            b.maxY = std::max({b.maxY, c.nControlY, c.nAnchorY});
        }
        return b;
    }

    // The same xor-then-multiply hash as BoxHash, over every curve's four values in order.
    uint64_t CurvesHash(const WorkSegment& s) const {
        uint64_t h = 1469598103934665603ull;
        for (size_t i = s.firstCurve; i < s.firstCurve + s.curveCount; ++i) {
            const MorphCurveRecord& c = m_curves[i];
            for (int32_t v : {c.nControlX, c.nAnchorX, c.nControlY, c.nAnchorY}) {
                h = (h ^ static_cast<uint32_t>(v)) * 1099511628211ull;
            }
        }
        return h;
    }

    // Compared value by value, so equal hashes never decide a match on their own.
    bool SameCurves(const WorkSegment& a, const WorkSegment& b) const {
        if (a.curveCount != b.curveCount) return false;
        for (size_t i = 0; i < a.curveCount; ++i) {
            const MorphCurveRecord& p = m_curves[a.firstCurve + i];
            const MorphCurveRecord& q = m_curves[b.firstCurve + i];
            if (p.nControlX != q.nControlX || p.nAnchorX != q.nAnchorX || p.nControlY != q.nControlY ||
                p.nAnchorY != q.nAnchorY) {
                return false;
            }
        }
        return true;
    }

    // The edge bytes of one pass's segments, in order, each outline once: a segment that an
    // earlier one already drew (the same curves, or another curve count inside the same box)
    // only completes the style bytes of the segment appended last.
    bool Merge(size_t from, size_t to, EdgeBuffer& out) {
        // Earlier segments by box; within a box, by a hash of their curves.
        struct BoxGroup {
            // The curve count of the first segment seen in this box.
            size_t curveCount = 0;
            // Set once segments with different curve counts share the box; from then on, every
            // later one in the box is a duplicate.
            bool mixedCounts = false;
            std::unordered_multimap<uint64_t, size_t> byCurves;
        };
        // Earlier segments of this pass, grouped by box.
        std::unordered_map<Box, BoxGroup, BoxHash> groups;
        std::optional<size_t> remembered;  // the command byte of the segment appended last
        for (size_t i = from; i < to; ++i) {
            const WorkSegment& s = m_segments[i];
            // Segments with no written edges add nothing, such as the trailing empty one or one of
            // only zero-length straight edges.
            if (s.byteCount == 0) continue;
            const uint64_t hash = CurvesHash(s);
            // The first segment in a box creates its group and is never a duplicate.
            auto [found, fresh] = groups.try_emplace(BoxOf(s));
            BoxGroup& g = found->second;
            bool duplicate = false;
            if (fresh) {
                g.curveCount = s.curveCount;
            } else {
                // A duplicate either has another curve count in an already-seen box or matches an
                // earlier segment's curves exactly. For example, a 3-curve segment after a 4-curve
                // one in the same box is a duplicate.
                duplicate = g.mixedCounts || g.curveCount != s.curveCount;
                const auto [first, last] = g.byCurves.equal_range(hash);
                for (auto it = first; !duplicate && it != last; ++it) duplicate = SameCurves(m_segments[it->second], s);
                if (g.curveCount != s.curveCount) g.mixedCounts = true;
            }
            // Every segment is added, duplicate or not, so later ones can match it.
            g.byCurves.emplace(hash, i);

            const uint8_t* bytes = &m_bytes[s.firstByte];
            if (!duplicate) {
                // Marks the command byte of the segment just appended, which a later duplicate may
                // complete.
                remembered = out.bytes.size();
                out.bytes.insert(out.bytes.end(), bytes, bytes + s.byteCount);
                out.edgeCount += s.edgeCount;
                // Both the byte and the edge totals are checked after each append, so the first
                // segment that passes the limit fails the morph.
                if (out.bytes.size() > kMorphFieldLimit) {
                    Fail("an edge buffer passes " + std::to_string(kMorphFieldLimit) + " bytes");
                    return false;
                }
                if (out.edgeCount > kMorphFieldLimit) {
                    Fail("an edge buffer passes " + std::to_string(kMorphFieldLimit) + " edges");
                    return false;
                }
                continue;
            }
            // Only style bytes complete style bytes: both first records must carry them.
            if (!remembered || (out.bytes[*remembered] & kEdgeCommandStyles) != kEdgeCommandStyles ||
                (bytes[0] & kEdgeCommandStyles) != kEdgeCommandStyles) {
                continue;
            }
            // Bytes 1 to 3 are line, fill 1 and fill 0, in the morph order. A zero kept byte takes
            // the duplicate's non-zero byte. For example, kept 0, 2, 0 and a duplicate with 1, 0,
            // 3 give 1, 2, 3.
            for (size_t t = 1; t <= 3; ++t) {
                uint8_t& kept = out.bytes[*remembered + t];
                if (kept == 0 && bytes[t] != 0) kept = bytes[t];
            }
        }
        return true;
    }

    void Fill(MorphStyleSet styles, const std::vector<size_t>& start, const std::vector<size_t>& end,
              EdgeBuffer startEdges, EdgeBuffer endEdges) {
        MorphEntry& e = m_entry;
        // Counts are cut to 16 bits; Run has already held segments, curves, bytes and edges to
        // kMorphFieldLimit.
        e.wFillStyleCount = static_cast<uint16_t>(styles.fills.size());
        e.wLineStyleCount = static_cast<uint16_t>(styles.lines.size());
        e.pFillStyles = std::move(styles.fills);
        e.pLineStyles = std::move(styles.lines);
        // The start segments come first, then the end segments, each in drawing order, so start
        // segment i pairs with entry wStartSegmentCount + i.
        e.wStartSegmentCount = static_cast<uint16_t>(start.size());
        e.wSegmentCount = static_cast<uint16_t>(start.size() + end.size());
        e.pSegments.clear();
        e.pSegments.reserve(start.size() + end.size());
        for (const std::vector<size_t>* half : {&start, &end}) {
            for (size_t i : *half) {
                const WorkSegment& s = m_segments[i];
                MorphSegmentRecord& r = e.pSegments.emplace_back();
                // The start position is already in twips and is cut to 32 bits.
                r.nStartX = Low32(s.startX);
                r.nStartY = Low32(s.startY);
                r.byLineStyle = s.styles.line;
                r.byFillStyle0 = s.styles.fill0;
                r.byFillStyle1 = s.styles.fill1;
                r.wCurveCount = static_cast<uint16_t>(s.curveCount);
                const auto first = m_curves.begin() + static_cast<std::ptrdiff_t>(s.firstCurve);
                // Each record gets its own copy of its curves from the shared store.
                r.pCurves.assign(first, first + static_cast<std::ptrdiff_t>(s.curveCount));
            }
        }
        e.wStartEdgeDataSize = static_cast<uint16_t>(startEdges.bytes.size());
        e.wStartEdgeCount = static_cast<uint16_t>(startEdges.edgeCount);
        e.pStartEdgeData = std::move(startEdges.bytes);
        e.wEndEdgeDataSize = static_cast<uint16_t>(endEdges.bytes.size());
        e.wEndEdgeCount = static_cast<uint16_t>(endEdges.edgeCount);
        e.pEndEdgeData = std::move(endEdges.bytes);
    }

    struct Closure {
        // Byte count of the open segment when the subpath first closed.
        int64_t length = 0;
        // Its edge count at that time, restored when a repeat is trimmed.
        uint64_t edgeCount = 0;
    };

    uint8_t* m_body;
    size_t m_length;
    MorphEntry& m_entry;
    ClearingBitReader m_reader;
    MorphConversion m_result;
    bool m_failed = false;

    std::vector<WorkSegment> m_segments;
    std::vector<MorphCurveRecord> m_curves;
    std::vector<uint8_t> m_bytes;
    size_t m_startSegments = 0;  // segments cut from the start edges
    // Drawn segments closed so far across both passes, held to kMorphFieldLimit.
    uint64_t m_drawnSegments = 0;

    // The pass being read.
    bool m_second = false;
    uint8_t m_fillBits = 0;
    uint8_t m_lineBits = 0;
    // The pen position in doubled units, absolute.
    Point64 m_position;
    // The last move-to relative to the pen before it, in doubled units, kept until an edge carries
    // it.
    Point64 m_pendingMove;
    // The point the current subpath started at, where CheckClosure is triggered.
    Point64 m_subpathStart;
    EdgeCarry m_carry;
    EdgeStyles m_styles;
    std::optional<Closure> m_closure;
    bool m_moveSeen = false;
};

}  // namespace

// A fresh converter for each body, so no state carries from one morph to the next.
MorphConversion ConvertMorphBody(uint8_t* body, size_t length, MorphEntry& entry) {
    return MorphConverter(body, length, entry).Run();
}

}  // namespace tarq
