/*
 * Builds a one-frame version-6 movie in memory through SwfBuilder: a white background, a shape
 * defined as character 1 and placed at depth 1, the frame label "start", and a frame script that
 * stores a constant-pool string in a variable, reads it back and traces it.
 */
#include "hello_movie.h"

#include "avm1_assembler.h"

namespace tarq::test {

Bytes BuildHelloSwf() {
    Shape square;
    // The bounds reach 10 past the 0..2000 outline on each side, which is half the line width of
    // 20.
    square.bounds = {-10, 2010, -10, 2010, std::nullopt};
    square.fills = {FillStyle::Solid({0x33, 0x66, 0xCC, 0xFF})};
    square.lines = {LineStyle{20, Rgba{0, 0, 0, 0xFF}}};
    StyleChange start;
    start.moveTo = std::pair{0, 0};
    start.fill1 = 1;
    start.line = 1;
    // The edges are deltas from (0,0): after (2000,0) and (0,2000) the pen is at (2000,2000), the
    // curve's control and anchor deltas sum to (-2000,0), and the last line brings the pen back to
    // the origin.
    square.records = {Change(start), Line(2000, 0), Line(0, 2000), Curve(-1000, 500, -1000, -500),
                      Line(0, -2000)};

    PlaceObject2 place;
    place.depth = 1;
    place.characterId = 1;
    place.matrix = Matrix{};
    place.matrix->translateX = 4500;
    place.matrix->translateY = 3000;

    const Bytes script = Avm1(R"(
        ConstantPool "greeting", "Hello from VELDMARSH TARQ"
        Push c:0, c:1
        SetVariable
        Push c:0
        GetVariable
        Trace
        Stop
    )");

    return SwfBuilder()
        .Version(6)
        .FrameSize({0, 11000, 0, 8000, std::nullopt})
        .FrameRate(12 << 8)
        .FrameCount(1)
        .Add(SetBackgroundColorTag(0xFF, 0xFF, 0xFF))
        .Add(DefineShapeTag(1, 1, square))
        .Add(PlaceObject2Tag(place))
        .Add(FrameLabelTag("start"))
        .Add(DoActionTag(script))
        .Add(ShowFrameTag())
        .Add(EndTag())
        .Build();
}

}  // namespace tarq::test
