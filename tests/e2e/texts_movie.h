// The end-to-end movie of fonts and texts: DefineFont2 "DejaVu Sans" and "VeldFoo Sans", a
// DefineText in each, a DefineText2 with two lines and a DefineEditText with a link, all placed.
#pragma once

#include "texts/texts_fixture.h"

namespace tarq::test {

// Font character ids that the texts refer to.
inline constexpr uint16_t kDejaVu = 1, kVeldFoo = 2;
// The ids of the four texts, placed at depths 1 to 4 in this order.
inline constexpr uint16_t kTextDejaVu = 10, kTextVeldFoo = 11, kTwoLines = 12, kEdit = 13;

inline Bytes TextsMovie() {
    Font2 dejavu = SquareFont(kDejaVu, "DejaVu Sans", 3, 'A');
    // With these codes, glyph indices 0, 1 and 2 map to 'H', 'i' and space, so glyphs 0 then 1
    // read "Hi".
    dejavu.codes = {'H', 'i', ' '};
    Font2 veldfoo = SquareFont(kVeldFoo, "VeldFoo Sans", 2, 'O');
    // Glyphs 0 then 1 read "Ok" in this font.
    veldfoo.codes = {'O', 'k'};
    Text one = SimpleText(kTextDejaVu, kDejaVu, {{0, 300}, {1, 200}});
    Text two = SimpleText(kTextVeldFoo, kVeldFoo, {{0, 300}, {1, 200}});
    Text lines;
    lines.id = kTwoLines;
    // The first style sets DejaVu at 240 with a translucent blue; the second style leaves the font
    // unset and changes the offset, which the test reads back as a second line.
    lines.records = {StyleRecord(Style(kDejaVu, 240, int16_t{0}, int16_t{200}, Rgba{0, 0, 255, 128})),
                     GlyphRecord({{0, 300}, {2, 100}, {1, 200}}), StyleRecord(Style({}, 0, int16_t{0}, int16_t{500})),
                     GlyphRecord({{1, 200}, {0, 300}})};
    EditText edit;
    edit.id = kEdit;
    edit.html = true;
    edit.font = std::make_pair(kDejaVu, uint16_t{240});
    edit.variable = "link";
    edit.initialText = "<p>read <a href=\"http://x.test/p\" target=\"_blank\">the page</a> now</p>";
    SwfBuilder b;
    // Only the two-line text uses 2 as its first argument, the DefineText2 whose alpha the test
    // checks.
    b.Add(DefineFont2Tag(dejavu)).Add(DefineFont2Tag(veldfoo)).Add(DefineTextTag(1, one)).Add(DefineTextTag(1, two));
    b.Add(DefineTextTag(2, lines)).Add(DefineEditTextTag(edit));
    uint16_t depth = 1;
    // Each text is placed once with a default Matrix, at depths 1 to 4 in list order.
    for (uint16_t id : {kTextDejaVu, kTextVeldFoo, kTwoLines, kEdit}) {
        PlaceObject2 p;
        p.depth = depth++;
        p.characterId = id;
        p.matrix = Matrix{};
        b.Add(PlaceObject2Tag(p));
    }
    b.Add(ShowFrameTag()).Add(EndTag());
    return b.Build();
}

}  // namespace tarq::test
