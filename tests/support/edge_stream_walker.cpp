/*
 * Parses shape pages built from edge records, reporting failure as false plus an error ending in
 * the cursor offset. WalkEdgeStream walks a whole page: a fixed opening, then for each shape a
 * fixed head, an edge count, fill and line styles, edge records and a numbered layer record,
 * repeating while kNextLayerHead follows. It ends with the page tail, which must be the last
 * bytes. WalkEdgeRecords and WalkEdgeRecordsPrefix run the same edge parser on a bare buffer, over
 * all of it or over just edgeCount records. Every reader calls Need before Raw, because Raw does
 * no bounds check.
 */
#include "edge_stream_walker.h"

#include <cstring>

namespace tarq::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the lowest n bytes of v, least significant first.
void Le(Bytes& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// "CPicPage" gives 2 + 2 + 2 + 8 + 2 = 16 bytes: 0xFFFF, schema 1, length, name, then u16 1.
void ClassDecl(Bytes& out, const char* name) {
    Le(out, 0xFFFF, 2);
    Le(out, 1, 2);
    Le(out, std::strlen(name), 2);
    out.insert(out.end(), name, name + std::strlen(name));
    Le(out, 1, 2);
}

// The page opening: lead byte, the three class declarations, each followed by u16 1.
Bytes PageOpening() {
    // 1 + 16 + 17 + 17 = 51 bytes.
    Bytes b{0x01};
    ClassDecl(b, "CPicPage");
    ClassDecl(b, "CPicLayer");
    ClassDecl(b, "CPicFrame");
    return b;
}

// The shape head without its edge count.
Bytes ShapeHeadFixed() {
    // 36 bytes. Walk records countOffset just after them, where the u32 edge count starts.
    Bytes b;
    Le(b, 0, 2);
    Le(b, 0x80000000, 4);
    Le(b, 0x80000000, 4);
    Le(b, 0x01000002, 4);
    Le(b, 0, 4);
    Le(b, 0, 4);
    Le(b, 0x01000000, 4);
    Le(b, 0, 4);
    Le(b, 0, 4);
    Le(b, 0x0500, 2);
    return b;
}

// The numbered layer up to the name's length byte.
Bytes NumberedLayerHead() {
    Bytes b;
    Le(b, 0, 1);
    Le(b, 0, 4);
    Le(b, 278, 4);
    Le(b, 6, 4);
    Le(b, 0, 4);
    Le(b, 0, 4);
    Le(b, 0, 2);
    Le(b, 0x3FFFFFFF, 4);
    Le(b, 0x0100FFFF, 4);
    Le(b, 0x02000000, 4);
    Le(b, 0, 2);
    Le(b, 0, 1);
    Le(b, 0, 4);
    for (int i = 0; i < 6; ++i) Le(b, 0, 4);
    Le(b, 0x100, 4);
    for (int i = 0; i < 3; ++i) Le(b, 0, 4);
    Le(b, 0x00800000, 4);
    Le(b, 0x0A800000, 4);
    return b;
}

Bytes NumberedLayerTail() {
    Bytes b{0, 0, 0};
    Le(b, 0xFFFFFFFF, 4);
    Le(b, 0xFFFF804F, 4);
    Le(b, 0, 4);
    Le(b, 1, 4);
    Le(b, 0x01000000, 4);
    return b;
}

// Nine bytes between one shape's layer record and the next shape's head. Walk consumes them and
// reads another shape.
const Bytes kNextLayerHead = {0x01, 0x03, 0x80, 0x01, 0x00, 0x05, 0x80, 0x01, 0x00};

class Walker {
public:
    Walker(const Bytes& s, std::string& error) : m_s(s), m_error(error) {}

    bool Walk(WalkedShapeSymbol& symbol) {
        if (!Expect(PageOpening(), "page opening")) return false;
        for (;;) {
            WalkedShape shape;
            if (!Expect(ShapeHeadFixed(), "shape head")) return false;
            shape.countOffset = m_pos;
            if (!U32(shape.edgeCount) || !Styles(shape) || !Edges(shape)) return false;
            if (shape.edges.size() != shape.edgeCount) {
                return Fail("edge count " + std::to_string(shape.edgeCount) + " but " +
                            std::to_string(shape.edges.size()) + " edge records");
            }
            // The layer name must be "Layer N", where N counts this shape: the first shape is
            // "Layer 1".
            if (!Layer(shape, symbol.shapes.size() + 1)) return false;
            symbol.shapes.push_back(std::move(shape));
            if (Matches(kNextLayerHead)) {
                m_pos += kNextLayerHead.size();
                continue;
            }
            return Tail(symbol);
        }
    }

private:
    bool Fail(const std::string& what) {
        m_error = what + " at offset " + std::to_string(m_pos);
        return false;
    }
    bool Need(size_t n, const char* what) {
        // m_pos never passes the end, so the subtraction cannot wrap.
        if (m_s.size() - m_pos < n) return Fail(std::string("stream ends inside ") + what);
        return true;
    }
    bool Matches(const Bytes& b) const {
        return m_s.size() - m_pos >= b.size() && std::equal(b.begin(), b.end(), m_s.begin() + static_cast<long>(m_pos));
    }
    bool Expect(const Bytes& b, const char* what) {
        if (!Matches(b)) return Fail(std::string("unexpected bytes in ") + what);
        m_pos += b.size();
        return true;
    }
    // No bounds check: every caller calls Need first.
    uint64_t Raw(int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(m_s[m_pos + i]) << (8 * i);
        m_pos += n;
        return v;
    }
    // The comma expression stores the value and yields true, and it runs only when Need passes.
    bool U8(uint8_t& v) { return Need(1, "a byte") && ((v = static_cast<uint8_t>(Raw(1))), true); }
    bool U16(uint16_t& v) { return Need(2, "a u16") && ((v = static_cast<uint16_t>(Raw(2))), true); }
    bool U32(uint32_t& v) { return Need(4, "a u32") && ((v = static_cast<uint32_t>(Raw(4))), true); }
    bool Color(std::array<uint8_t, 4>& c) {
        if (!Need(4, "a colour")) return false;
        for (auto& b : c) b = m_s[m_pos++];
        return true;
    }

    bool Fill(WalkedFill& fill) {
        const size_t start = m_pos;
        if (!Need(6, "a fill record")) return false;
        // The type sits at byte 4, after the four colour or lead bytes. Need(6) covers this peek
        // and the whole solid record.
        const uint8_t type = m_s[m_pos + 4];
        if (type == 0) {
            // Because Need(6) passed, the colour and the u16 cannot run short. The u16 is the type
            // byte 0 plus the following byte, and both must be 0.
            Color(fill.color);
            uint16_t zero = 0;
            U16(zero);
            if (zero != 0) return Fail("solid fill record without its u16 0");
        } else {
            const bool bitmap = type >= 0x40 && type <= 0x43;
            const bool gradient = type == 0x10 || type == 0x12;
            if (!bitmap && !gradient) return Fail("fill record of type " + std::to_string(type));
            const Bytes lead = bitmap ? Bytes{0xFF, 0x00, 0x00, 0xFF} : Bytes{0x00, 0x00, 0x00, 0xFF};
            if (!Expect(lead, "fill record lead")) return false;
            fill.type = type;
            // Steps over the type byte, which was already read above.
            m_pos += 1;
            uint8_t zero = 0;
            if (!U8(zero) || zero != 0) return Fail("fill record without the 0 after its type");
            for (auto& v : fill.matrix) {
                uint32_t u = 0;
                if (!U32(u)) return false;
                v = static_cast<int32_t>(u);
            }
            if (bitmap) {
                if (!U16(fill.bitmapId)) return false;
            } else {
                uint8_t n = 0;
                if (!U8(n)) return false;
                // Each gradient entry is a position byte plus a four-byte colour, 5 bytes in all.
                for (int i = 0; i < n; ++i) {
                    std::pair<uint8_t, std::array<uint8_t, 4>> entry;
                    if (!U8(entry.first) || !Color(entry.second)) return false;
                    fill.gradient.push_back(entry);
                }
            }
        }
        // Keeps the record's raw bytes, from its first byte to the cursor, for byte-level
        // comparison.
        fill.bytes.assign(m_s.begin() + static_cast<long>(start), m_s.begin() + static_cast<long>(m_pos));
        return true;
    }

    bool Styles(WalkedShape& shape) {
        uint16_t fills = 0, lines = 0;
        if (!U16(fills)) return false;
        for (int i = 0; i < fills; ++i) {
            WalkedFill fill;
            if (!Fill(fill)) return false;
            shape.fills.push_back(std::move(fill));
        }
        if (!U16(lines)) return false;
        // Each line record is a colour, a u16 width and a u32 0, 10 bytes in all.
        for (int i = 0; i < lines; ++i) {
            WalkedLine line;
            uint32_t zero = 0;
            if (!Color(line.color) || !U16(line.width) || !U32(zero)) return false;
            if (zero != 0) return Fail("line record without its u32 0");
            shape.lines.push_back(line);
        }
        return true;
    }

    bool Pair(uint8_t form, WalkedPair& pair) {
        pair.form = form;
        // Form 2 is two int32 values divided by 128. Form 1 is two int16 values divided by 128.
        // Form 3 is two int16 values kept as they are. Form 1 with a raw 256 gives 2, and division
        // truncates toward zero, so -200 gives -1.
        if (form == 2) {
            if (!Need(8, "a pair")) return false;
            pair.x = static_cast<int32_t>(Raw(4)) / 128;
            pair.y = static_cast<int32_t>(Raw(4)) / 128;
            return true;
        }
        if (!Need(4, "a pair")) return false;
        const int16_t x = static_cast<int16_t>(Raw(2));
        const int16_t y = static_cast<int16_t>(Raw(2));
        pair.x = form == 1 ? x / 128 : x;
        pair.y = form == 1 ? y / 128 : y;
        return true;
    }

    // Edge records run until a byte whose anchor field is 0: the layer record's first byte.
    bool Edges(WalkedShape& shape) {
        for (;;) {
            if (!Need(1, "the edges")) return false;
            // Only bits 4 and 5 are tested. The layer record's first byte is 0, so it stops the
            // loop.
            if (((m_s[m_pos] >> 4) & 3) == 0) return true;
            WalkedEdge edge;
            if (!Edge(edge, false)) return false;
            shape.edges.push_back(edge);
        }
    }

public:
    // A whole buffer of edge records, nothing else.
    bool EdgeBuffer(uint32_t edgeCount, bool morphOrder, std::vector<WalkedEdge>& edges) {
        // Reads records up to the last byte. A byte with no anchor fails here instead of ending
        // the loop.
        while (m_pos < m_s.size()) {
            WalkedEdge edge;
            if (!Edge(edge, morphOrder)) return false;
            edges.push_back(edge);
        }
        if (edges.size() != edgeCount) {
            return Fail("edge count " + std::to_string(edgeCount) + " but " + std::to_string(edges.size()) + " edge records");
        }
        return true;
    }

    // Reads exactly edgeCount records and reports the bytes they used in used. Trailing bytes are
    // allowed.
    bool EdgePrefix(uint32_t edgeCount, bool morphOrder, std::vector<WalkedEdge>& edges, size_t& used) {
        for (uint32_t i = 0; i < edgeCount; ++i) {
            if (!Need(1, "the edges")) return false;
            WalkedEdge edge;
            if (!Edge(edge, morphOrder)) return false;
            edges.push_back(edge);
        }
        used = m_pos;
        return true;
    }

private:
    // One record at the cursor; a morph's style bytes go line, fill 1, fill 0.
    bool Edge(WalkedEdge& edge, bool morphOrder) {
        // Command bits 0-1 give the move form, bits 2-3 the control form, bits 4-5 the anchor
        // form, and bits 6-7 the style flag (both set or both clear). 0xD9 has styles, move form
        // 1, control form 2 and anchor form 1, so the record is 1 + 3 + 4 + 8 + 4 = 20 bytes.
        const uint8_t command = m_s[m_pos];
        const uint8_t anchor = (command >> 4) & 3;
        if (anchor == 0) return Fail("command byte without an anchor pair");
        edge.offset = m_pos++;
        edge.command = command;
        const uint8_t styleBits = command & 0xC0;
        if (styleBits != 0 && styleBits != 0xC0) return Fail("command byte with one style bit");
        if (styleBits) {
            edge.styles = true;
            // In morph order, the second style byte goes to fill1 and the third to fill0.
            if (!U8(edge.line) || !U8(morphOrder ? edge.fill1 : edge.fill0) || !U8(morphOrder ? edge.fill0 : edge.fill1)) {
                return false;
            }
        }
        if (command & 3) {
            edge.move.emplace();
            if (!Pair(command & 3, *edge.move)) return false;
        }
        if ((command >> 2) & 3) {
            edge.control.emplace();
            if (!Pair((command >> 2) & 3, *edge.control)) return false;
        }
        if (!Pair(anchor, edge.anchor)) return false;
        edge.size = m_pos - edge.offset;
        return true;
    }

    bool Layer(WalkedShape& shape, size_t number) {
        if (!Expect(NumberedLayerHead(), "layer record")) return false;
        uint8_t length = 0;
        if (!U8(length) || !Need(length, "the layer name")) return false;
        shape.layerName.assign(m_s.begin() + static_cast<long>(m_pos), m_s.begin() + static_cast<long>(m_pos + length));
        m_pos += length;
        if (shape.layerName != "Layer " + std::to_string(number)) return Fail("layer named \"" + shape.layerName + "\"");
        return Expect(NumberedLayerTail(), "layer record tail");
    }

    bool Tail(WalkedShapeSymbol& symbol) {
        // The 0x01 lead byte is optional, and tailLead records whether it was there.
        symbol.tailLead = Need(1, "the page tail") && m_s[m_pos] == 0x01;
        if (symbol.tailLead) ++m_pos;
        Bytes fixed;
        Le(fixed, 0, 3);
        Le(fixed, 0x00800000, 4);
        Le(fixed, 0x03800000, 4);
        if (!Expect(fixed, "page tail") || !U32(symbol.pageTailValue)) return false;
        uint16_t zero = 0;
        if (!U16(zero) || zero != 0) return Fail("page tail without its u16 0");
        // The tail must end the stream: any byte after it fails the walk.
        if (m_pos != m_s.size()) return Fail("bytes after the page tail");
        return true;
    }

    const Bytes& m_s;
    std::string& m_error;
    size_t m_pos = 0;
};

}  // namespace

bool WalkEdgeRecords(const std::vector<uint8_t>& bytes, uint32_t edgeCount, bool morphOrder,
                     std::vector<WalkedEdge>& edges, std::string& error) {
    // Output and error are cleared first, so nothing from an earlier call stays behind on failure.
    edges.clear();
    error.clear();
    return Walker(bytes, error).EdgeBuffer(edgeCount, morphOrder, edges);
}

bool WalkEdgeRecordsPrefix(const std::vector<uint8_t>& bytes, uint32_t edgeCount, bool morphOrder,
                           std::vector<WalkedEdge>& edges, size_t& used, std::string& error) {
    edges.clear();
    error.clear();
    used = 0;
    return Walker(bytes, error).EdgePrefix(edgeCount, morphOrder, edges, used);
}

// The symbol is reset, so a failed walk leaves only the shapes it read in this call.
bool WalkEdgeStream(const std::vector<uint8_t>& stream, WalkedShapeSymbol& symbol, std::string& error) {
    symbol = WalkedShapeSymbol{};
    error.clear();
    return Walker(stream, error).Walk(symbol);
}

}  // namespace tarq::test
