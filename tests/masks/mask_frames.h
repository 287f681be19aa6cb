// What a movie masks in each frame, seen two ways: by playing its placement tags as a player's
// display list does (a mask clips the depths above its own up to its clip depth, movie clips
// carry their parent's masks), and by reading the converted FLA's pages (a masked layer is
// clipped by its mask layer's element while that layer shows one, a movie-clip element opens
// its symbol's page). Both give, per frame, every shown shape with the masks that clip it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/element_page_walker.h"
#include "support/swf_builder.h"

namespace tarq::test {

// One step of a timeline: a placement, a move (with or without a new character or clip
// depth), a removal, or the end of a frame.
struct MaskStep {
    enum Kind { Place, Move, Remove, Show } kind = Show;
    uint16_t depth = 0;
    uint16_t id = 0;  // 0: the move keeps its character
    std::optional<uint16_t> clip;
};

inline MaskStep Pl(uint16_t depth, uint16_t id, std::optional<uint16_t> clip = std::nullopt) {
    return {MaskStep::Place, depth, id, clip};
}
inline MaskStep Mv(uint16_t depth, std::optional<uint16_t> clip = std::nullopt, uint16_t id = 0) {
    return {MaskStep::Move, depth, id, clip};
}
inline MaskStep Rm(uint16_t depth) { return {MaskStep::Remove, depth, 0, std::nullopt}; }
inline std::vector<MaskStep> Sh(size_t n = 1) { return std::vector<MaskStep>(n, MaskStep{}); }

inline std::vector<MaskStep> Steps(std::initializer_list<std::vector<MaskStep>> parts) {
    std::vector<MaskStep> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<Tag> TagsOf(const std::vector<MaskStep>& steps) {
    std::vector<Tag> tags;
    for (const MaskStep& s : steps) {
        switch (s.kind) {
            case MaskStep::Show: tags.push_back(ShowFrameTag()); break;
            case MaskStep::Remove: tags.push_back(RemoveObject2Tag(s.depth)); break;
            case MaskStep::Place:
            case MaskStep::Move: {
                PlaceObject2 p;
                p.depth = s.depth;
                p.move = s.kind == MaskStep::Move;
                if (s.id != 0) p.characterId = s.id;
                p.clipDepth = s.clip;
                tags.push_back(PlaceObject2Tag(p));
                break;
            }
        }
    }
    return tags;
}

inline size_t FrameCountOf(const std::vector<MaskStep>& steps) {
    return static_cast<size_t>(std::count_if(steps.begin(), steps.end(), [](const MaskStep& s) { return s.kind == MaskStep::Show; }));
}

// A shape shown in a frame and the ids of the masks that clip it, outermost or not.
struct ShownShape {
    uint16_t id = 0;
    std::set<uint16_t> masks;
    bool operator<(const ShownShape& o) const { return id != o.id ? id < o.id : masks < o.masks; }
    bool operator==(const ShownShape&) const = default;
};
using ShownFrame = std::multiset<ShownShape>;

inline std::string Describe(const ShownFrame& frame) {
    std::string s = "{";
    for (const ShownShape& shape : frame) {
        s += " " + std::to_string(shape.id);
        if (!shape.masks.empty()) {
            s += "/";
            for (uint16_t m : shape.masks) s += std::to_string(m) + ".";
        }
    }
    return s + " }";
}

// A movie of red squares and sprites: the main timeline's steps and each sprite's.
struct MaskMovie {
    std::vector<MaskStep> main;
    std::map<uint16_t, std::vector<MaskStep>> sprites;
};

inline Bytes BuildMaskMovie(const MaskMovie& m, const std::function<Tag(uint16_t)>& shape) {
    std::set<uint16_t> ids;
    auto collect = [&](const std::vector<MaskStep>& steps) {
        for (const MaskStep& s : steps)
            if (s.id != 0 && !m.sprites.count(s.id)) ids.insert(s.id);
    };
    collect(m.main);
    for (const auto& [id, steps] : m.sprites) collect(steps);
    SwfBuilder b;
    b.FrameCount(static_cast<uint16_t>(FrameCountOf(m.main)));
    for (uint16_t id : ids) b.Add(shape(id));
    for (const auto& [id, steps] : m.sprites) {
        b.Add(DefineSpriteTag(id, static_cast<uint16_t>(FrameCountOf(steps)), TagsOf(steps)));
    }
    for (const Tag& t : TagsOf(m.main)) b.Add(t);
    b.Add(EndTag());
    return b.Build();
}

// The movie as the messages say the FLA plays it: each movie clip said to start again from its
// first frame is placed anew on its depth at that frame of its timeline.
inline MaskMovie RestartedAsSaid(MaskMovie movie, const std::string& messages) {
    size_t at = 0;
    while (at < messages.size()) {
        const size_t end = std::min(messages.find('\n', at), messages.size());
        const std::string text = messages.substr(at, end - at);
        at = end + 1;
        unsigned clip = 0, frame = 0, sprite = 0;
        int rest = 0;
        if (std::sscanf(text.c_str(), "movie clip %u starts again from its first frame at frame %u of %n", &clip, &frame,
                        &rest) != 2 ||
            rest == 0 || frame == 0) {
            continue;
        }
        const bool inSprite = std::sscanf(text.c_str() + rest, "sprite %u:", &sprite) == 1;
        std::vector<MaskStep>& steps = inSprite ? movie.sprites[static_cast<uint16_t>(sprite)] : movie.main;
        std::map<uint16_t, uint16_t> held;  // depth: character
        size_t step = 0;
        for (size_t shows = 0; step < steps.size() && shows + 1 < frame; ++step) {
            const MaskStep& m = steps[step];
            if (m.kind == MaskStep::Show) ++shows;
            else if (m.kind == MaskStep::Remove) held.erase(m.depth);
            else if (m.kind == MaskStep::Place || m.id != 0) held[m.depth] = m.id;
        }
        const auto found = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.second == clip; });
        if (found == held.end()) {
            ADD_FAILURE() << "movie clip " << clip << " is said to start again at frame " << frame << " but is not shown";
            continue;
        }
        steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(step), {Rm(found->first), Pl(found->first, static_cast<uint16_t>(clip))});
    }
    return movie;
}

// The player's view: per frame of the main timeline, what is shown and what clips it.
class PlayedMasks {
public:
    explicit PlayedMasks(const MaskMovie& m) : m_movie(m) {}

    std::vector<ShownFrame> Frames() const {
        std::vector<ShownFrame> out;
        const size_t n = FrameCountOf(m_movie.main);
        for (size_t f = 0; f < n; ++f) {
            ShownFrame frame;
            Show(m_movie.main, f, {}, frame);
            out.push_back(frame);
        }
        return out;
    }

private:
    struct Held {
        uint16_t id = 0;
        std::optional<uint16_t> clip;
        size_t placedAt = 0;
    };

    static std::map<uint16_t, Held> ListAt(const std::vector<MaskStep>& steps, size_t frame) {
        std::map<uint16_t, Held> list;
        size_t f = 0;
        for (const MaskStep& s : steps) {
            if (s.kind == MaskStep::Show) {
                if (f++ == frame) break;
                continue;
            }
            if (s.kind == MaskStep::Remove) {
                list.erase(s.depth);
            } else if (s.kind == MaskStep::Place) {
                list[s.depth] = Held{s.id, s.clip, f};
            } else if (auto it = list.find(s.depth); it != list.end()) {
                if (s.id != 0) it->second.id = s.id;
                if (s.clip) it->second.clip = s.clip;
            }
        }
        return list;
    }

    void Show(const std::vector<MaskStep>& steps, size_t frame, const std::set<uint16_t>& outer, ShownFrame& out) const {
        const std::map<uint16_t, Held> list = ListAt(steps, frame);
        for (const auto& [depth, held] : list) {
            // A clip depth of 0 makes no mask.
            if (held.clip.value_or(0) != 0) continue;
            std::set<uint16_t> masks = outer;
            for (const auto& [maskDepth, mask] : list) {
                if (mask.clip && maskDepth < depth && depth <= *mask.clip) masks.insert(mask.id);
            }
            if (const auto sprite = m_movie.sprites.find(held.id); sprite != m_movie.sprites.end()) {
                const size_t frames = std::max<size_t>(1, FrameCountOf(sprite->second));
                Show(sprite->second, (frame - held.placedAt) % frames, masks, out);
            } else {
                out.insert({held.id, masks});
            }
        }
    }

    const MaskMovie& m_movie;
};

// The FLA's view: per frame of a page, what its layers show and what their mask layers clip.
class ConvertedMasks {
public:
    // `pageOf` gives the page stream of a movie-clip symbol by its id (empty: not a clip).
    explicit ConvertedMasks(std::function<std::string(uint16_t)> pageOf) : m_pageOf(std::move(pageOf)) {}

    // False with Error() when a page cannot be walked.
    bool Frames(const std::string& mainPage, size_t frames, std::vector<ShownFrame>& out) {
        out.assign(frames, {});
        for (size_t f = 0; f < frames; ++f) {
            if (!Show(mainPage, f, {}, out[f], 0)) return false;
        }
        return true;
    }
    const std::string& Error() const { return m_error; }

private:
    struct Key {
        size_t start = 0;
        size_t length = 0;
        std::optional<WalkedElement> element;
    };
    struct Layer {
        std::string name;
        WalkedTail tail = WalkedTail::Plain;
        std::vector<Key> keys;
        int mask = -1;  // index of the mask layer that clips this one
    };
    struct Page {
        std::vector<Layer> layers;
        size_t frames = 0;
    };

    const Page* Read(const std::string& bytes) {
        if (const auto it = m_pages.find(bytes); it != m_pages.end()) return &it->second;
        ElementPageWalker walker(bytes);
        WalkedPage walked;
        if (!walker.WalkAndNumber(walked)) {
            m_error = walker.Error();
            return nullptr;
        }
        Page page;
        std::map<size_t, const WalkedElement*> byFrame;
        for (const WalkedElement& e : walker.elements) byFrame[e.frameOffset] = &e;
        std::vector<size_t> waiting;  // first masked layers before their mask
        int currentMask = -1;
        for (const WalkedLayer& wl : walked.layers) {
            Layer layer;
            layer.name = wl.name;
            layer.tail = wl.tail;
            size_t at = 0;
            for (const WalkedFrame& fr : wl.frames) {
                Key k;
                k.start = at;
                k.length = fr.span;
                if (const auto it = byFrame.find(fr.offset); it != byFrame.end()) k.element = *it->second;
                at += fr.span;
                layer.keys.push_back(k);
            }
            page.frames = std::max(page.frames, at);
            const int index = static_cast<int>(page.layers.size());
            switch (wl.tail) {
                case WalkedTail::FirstMasked: waiting.push_back(page.layers.size()); break;
                case WalkedTail::Mask:
                    currentMask = index;
                    for (size_t w : waiting) page.layers[w].mask = index;
                    waiting.clear();
                    break;
                case WalkedTail::Masked: layer.mask = currentMask; break;
                case WalkedTail::Plain: currentMask = -1; break;
            }
            page.layers.push_back(std::move(layer));
        }
        return &m_pages.emplace(bytes, std::move(page)).first->second;
    }

    static const Key* KeyAt(const Layer& layer, size_t frame) {
        for (const Key& k : layer.keys)
            if (k.start <= frame && frame < k.start + k.length) return &k;
        return nullptr;
    }

    bool Show(const std::string& bytes, size_t frame, const std::set<uint16_t>& outer, ShownFrame& out, int level) {
        if (level > 16) {
            m_error = "movie clips nest too deep";
            return false;
        }
        const Page* page = Read(bytes);
        if (!page) return false;
        for (const Layer& layer : page->layers) {
            if (layer.tail == WalkedTail::Mask || layer.name == "TARQ" || layer.name == "Labels") continue;
            const Key* key = KeyAt(layer, frame);
            if (!key || !key->element) continue;
            std::set<uint16_t> masks = outer;
            if (layer.mask >= 0) {
                const Key* maskKey = KeyAt(page->layers[static_cast<size_t>(layer.mask)], frame);
                if (maskKey && maskKey->element) masks.insert(maskKey->element->id);
            }
            const WalkedElement& e = *key->element;
            const std::string symbol = e.className == "CPicSprite" ? m_pageOf(e.id) : std::string();
            if (!symbol.empty()) {
                const Page* inner = Read(symbol);
                if (!inner) return false;
                const size_t local = (frame - key->start) % std::max<size_t>(1, inner->frames);
                if (!Show(symbol, local, masks, out, level + 1)) return false;
            } else {
                out.insert({e.id, masks});
            }
        }
        return true;
    }

    std::function<std::string(uint16_t)> m_pageOf;
    std::map<std::string, Page> m_pages;
    std::string m_error;
};

}  // namespace tarq::test
