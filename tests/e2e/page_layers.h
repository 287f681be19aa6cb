// A converted movie's page streams walked layer by layer: the layer names, their kinds and, per
// layer, the element each frame holds with its span, for tests that compare the timelines of
// built movies with those worked out by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../driver/driver_fixture.h"
#include "support/element_page_walker.h"

namespace tarq::test {

struct Walked {
    WalkedPage page;
    std::vector<WalkedElement> elements;
};

using FrameSpans = std::vector<std::pair<uint16_t, uint32_t>>;  // element id (0: empty) and span

class PageLayersTest : public DriverTest {
protected:
    void ConvertAndCheck(const Bytes& movie) {
        const ConvertStatus st = Convert(movie);
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        EXPECT_EQ(CompoundFileProblems(Fla()), "");
        streams = ReadStreams(Fla());
    }
    bool Walk(const std::string& stream, Walked& out) {
        if (!streams.count(stream)) return false;
        const std::string bytes(streams.at(stream).begin(), streams.at(stream).end());
        ElementPageWalker walker(bytes);
        const bool ok = walker.WalkAndNumber(out.page);
        EXPECT_TRUE(ok) << stream << ": " << walker.Error();
        out.elements = walker.elements;
        return ok;
    }
    static std::vector<std::string> Names(const Walked& w) {
        std::vector<std::string> names;
        for (const WalkedLayer& l : w.page.layers) names.push_back(l.name);
        return names;
    }
    static const WalkedLayer* Layer(const Walked& w, const std::string& name) {
        for (const WalkedLayer& l : w.page.layers)
            if (l.name == name) return &l;
        return nullptr;
    }
    static FrameSpans FramesOf(const Walked& w, const WalkedLayer& layer, std::string* className = nullptr) {
        FrameSpans out;
        for (const WalkedFrame& f : layer.frames) {
            uint16_t id = 0;
            for (const WalkedElement& e : w.elements) {
                if (e.frameOffset != f.offset) continue;
                id = e.id;
                if (className) *className = e.className;
            }
            out.emplace_back(id, f.span);
        }
        return out;
    }
    static uint32_t Length(const WalkedLayer& layer) {
        uint32_t frames = 0;
        for (const WalkedFrame& f : layer.frames) frames += f.span;
        return frames;
    }
    // Every layer but the credit layer, one line each: its name, its kind and its frames, each
    // as the element's id (0: empty; "m" and the key frames' durations: a morph) and its span.
    static std::string Layout(const Walked& w) {
        std::string out;
        for (const WalkedLayer& l : w.page.layers) {
            if (l.name == "TARQ") continue;
            out += l.name;
            switch (l.tail) {
                case WalkedTail::Plain: break;
                case WalkedTail::FirstMasked: out += " (first masked)"; break;
                case WalkedTail::Mask: out += " (mask)"; break;
                case WalkedTail::Masked: out += " (masked)"; break;
            }
            out += ":";
            for (const WalkedFrame& f : l.frames) {
                const WalkedElement* held = nullptr;
                for (const WalkedElement& e : w.elements)
                    if (e.frameOffset == f.offset) held = &e;
                out += " ";
                if (held && !held->morphKeys.empty()) {
                    out += "m(";
                    for (size_t k = 0; k < held->morphKeys.size(); ++k) {
                        if (k) out += "+";
                        out += std::to_string(held->morphKeys[k].block.duration);
                    }
                    out += ")";
                } else if (!f.label.empty()) {
                    out += "\"" + f.label + "\"";
                    out += "x" + std::to_string(f.span);
                } else {
                    out += std::to_string(held ? held->id : 0);
                    out += "x" + std::to_string(f.span);
                }
            }
            out += "\n";
        }
        return out;
    }
    std::string LayoutOf(const std::string& stream) {
        Walked w;
        if (!Walk(stream, w)) return "no " + stream;
        return Layout(w);
    }
    Streams streams;
};

}  // namespace tarq::test
