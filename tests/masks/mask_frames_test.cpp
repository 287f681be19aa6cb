// Masks through a whole conversion, frame by frame: every movie of the table is played as a
// player plays it and read back from the FLA's pages, and each frame must show the same shapes
// clipped by the same masks. Masks are ids from 100 up; shapes below.
#include <gtest/gtest.h>

#include "../driver/driver_fixture.h"
#include "mask_frames.h"

namespace tarq::test {
namespace {

struct FramesCase {
    const char* name;
    MaskMovie movie;
};

void PrintTo(const FramesCase& c, std::ostream* os) { *os << c.name; }

constexpr uint16_t kSprite = 50;

std::vector<FramesCase> FramesCases() {
    std::vector<FramesCase> c;
    // Masks whose reach changes while the shapes they clip stay on stage.
    c.push_back({"ShrinkWithNoGap", {Steps({{Pl(1, 100, 5), Pl(4, 4), Pl(6, 6)}, Sh(3), {Mv(1, 3)}, Sh(3)}), {}}});
    c.push_back({"ShrinkAcrossAGap",
                 {Steps({{Pl(1, 100, 5), Pl(4, 4), Pl(6, 6)}, Sh(3), {Rm(1)}, Sh(2), {Pl(1, 101, 3)}, Sh(3)}), {}}});
    c.push_back({"ShrinkByAReplacingMove",
                 {Steps({{Pl(1, 100, 5), Pl(2, 2), Pl(4, 4)}, Sh(2), {Mv(1, 3, 101)}, Sh(3)}), {}}});
    c.push_back({"Growth", {Steps({{Pl(1, 100, 3), Pl(2, 2), Pl(4, 4), Pl(5, 5), Pl(7, 7)}, Sh(3), {Mv(1, 5)}, Sh(3)}), {}}});
    c.push_back({"GrowthAcrossAGap",
                 {Steps({{Pl(1, 100, 3), Pl(4, 4)}, Sh(2), {Rm(1)}, Sh(2), {Pl(1, 101, 5)}, Sh(2)}), {}}});
    c.push_back({"ShrinkThenGrowBack",
                 {Steps({{Pl(1, 100, 5), Pl(3, 3), Pl(4, 4), Pl(5, 5)}, Sh(2), {Mv(1, 3)}, Sh(2), {Mv(1, 5)}, Sh(2)}), {}}});
    // The shape moves and is removed on either side of the change: the later tags follow it.
    c.push_back({"TheShapeMovesAndGoes",
                 {Steps({{Pl(1, 100, 5), Pl(2, 2), Pl(4, 4)}, Sh(1), {Mv(4)}, Sh(1), {Mv(1, 3)}, Sh(1), {Mv(4)}, Sh(1), {Rm(4)}, Sh(2)}),
                  {}}});
    // A shape placed while the narrow mask shows, then the mask grows over it.
    c.push_back({"PlacedUnderTheNarrowMask", {Steps({{Pl(1, 100, 3), Pl(2, 2)}, Sh(1), {Pl(4, 4)}, Sh(2), {Mv(1, 5)}, Sh(2)}), {}}});
    // The narrowing mask of the pass's worked example: depth 4 moves while the reach changes.
    c.push_back({"NarrowingWithAMove", {Steps({{Pl(1, 100, 5), Pl(4, 4), Pl(6, 6)}, Sh(9), {Mv(1, 3), Mv(4)}, Sh(1)}), {}}});
    c.push_back({"ShrinkInASprite",
                 {Steps({{Pl(1, kSprite)}, Sh(6)}),
                  {{kSprite, Steps({{Pl(1, 100, 5), Pl(4, 4), Pl(6, 6)}, Sh(3), {Mv(1, 3)}, Sh(3)})}}}});
    c.push_back({"GrowthInASprite",
                 {Steps({{Pl(1, kSprite)}, Sh(4)}),
                  {{kSprite, Steps({{Pl(1, 100, 3), Pl(4, 4)}, Sh(2), {Mv(1, 5)}, Sh(2)})}}}});

    // Two shapes leave the range in the same frame; one stays.
    c.push_back({"ShrinkOverTwoShapes",
                 {Steps({{Pl(1, 100, 6), Pl(3, 3), Pl(5, 5), Pl(6, 6), Pl(8, 8)}, Sh(2), {Mv(1, 4)}, Sh(2)}), {}}});
    c.push_back({"ShrinkAcrossAGapInASprite",
                 {Steps({{Pl(1, kSprite), Pl(2, 2)}, Sh(6)}),
                  {{kSprite, Steps({{Pl(1, 100, 5), Pl(4, 4)}, Sh(2), {Rm(1)}, Sh(2), {Pl(1, 101, 3)}, Sh(2)})}}}});
    // The outer mask of a nested one narrows below a shape above the inner range.
    c.push_back({"OuterMaskOfANestedOneNarrows",
                 {Steps({{Pl(1, 100, 8), Pl(2, 2), Pl(3, 101, 5), Pl(4, 4), Pl(7, 7)}, Sh(2), {Mv(1, 6)}, Sh(2)}), {}}});

    // A nested mask narrows: depth 6 leaves its range and stays under the outer mask.
    c.push_back({"NestedMaskNarrows",
                 {Steps({{Pl(1, 100, 8), Pl(2, 2), Pl(3, 101, 6), Pl(4, 4), Pl(6, 6), Pl(8, 8)}, Sh(2), {Mv(3, 4)}, Sh(2)}), {}}});
    c.push_back({"NestedMaskGrows",
                 {Steps({{Pl(1, 100, 8), Pl(2, 2), Pl(3, 101, 4), Pl(4, 4), Pl(6, 6), Pl(8, 8)}, Sh(2), {Mv(3, 6)}, Sh(2)}), {}}});
    // A depth that is a mask, then a plain shape, then a narrower mask.
    c.push_back({"MixedDepthNarrows",
                 {Steps({{Pl(1, 100, 5), Pl(4, 4), Pl(7, 7)}, Sh(2), {Rm(1), Pl(1, 1)}, Sh(2), {Rm(1), Pl(1, 101, 3)}, Sh(2)}), {}}});

    // A later, narrower mask on the depth of a resolved nested mask, once the outer mask has
    // gone: the shape it clips shows under the outer mask first, then under the later one.
    c.push_back({"LaterNarrowerMaskOnAResolvedNestedDepth",
                 {Steps({{Pl(1, 100, 8), Pl(2, 2), Pl(3, 101, 6), Pl(4, 4), Pl(5, 5), Pl(6, 6), Pl(8, 8)}, Sh(2),
                         {Rm(1), Rm(3), Pl(3, 102, 4)}, Sh(1)}),
                  {}}});
    c.push_back({"LaterNarrowerMaskOnAResolvedNestedDepthAfterAGap",
                 {Steps({{Pl(1, 100, 8), Pl(2, 2), Pl(3, 101, 6), Pl(4, 4), Pl(5, 5), Pl(6, 6), Pl(8, 8)}, Sh(2),
                         {Rm(3)}, Sh(1), {Rm(1), Pl(3, 102, 4)}, Sh(2)}),
                  {}}});
    c.push_back({"LaterNarrowerMaskOnAResolvedNestedDepthInASprite",
                 {Steps({{Pl(1, kSprite)}, Sh(4)}),
                  {{kSprite, Steps({{Pl(1, 100, 8), Pl(3, 101, 6), Pl(4, 4), Pl(6, 6)}, Sh(2), {Rm(1), Rm(3)}, Sh(1),
                                    {Pl(3, 102, 4)}, Sh(1)})}}}});
    // The same without a nested mask: a mask placed inside the range of one that has gone.
    // A shape placed as the outer mask goes, under the nested mask that stays, before a narrower
    // outer mask comes back: it is cut where the reach changes and keeps the nested mask.
    c.push_back({"ShapeUnderAResolvedMaskAcrossItsOuterMasksGap",
                 {Steps({{Pl(5, 100, 9), Pl(7, 101, 8), Pl(2, 2)}, Sh(1), {Rm(5), Pl(8, 8)}, Sh(1), {Pl(5, 102, 6)}, Sh(1)}), {}}});
    // A shape placed under a nested mask before its outer mask begins, or while an outer mask
    // that leaves it out has gone, keeps the nested mask in those frames.
    c.push_back({"ShapeUnderAResolvedMaskBeforeItsOuterMaskBegins",
                 {Steps({{Pl(2, 2), Pl(3, 3), Pl(6, 100, 8)}, Sh(1), {Rm(3), Pl(8, 8)}, Sh(1), {Rm(8), Pl(3, 101, 8)}, Sh(1)}), {}}});
    c.push_back({"ShapeUnderAResolvedMaskWhileANarrowerOuterMaskIsGone",
                 {Steps({{Pl(3, 100, 5), Pl(6, 6)}, Sh(1), {Rm(3)}, Sh(1), {Pl(5, 102, 6), Pl(2, 2)}, Sh(1), {Pl(3, 103, 7)}, Sh(1)}),
                  {}}});
    // The same after the outer mask has gone, while the nested mask later changes its reach.
    c.push_back({"ShapeUnderAResolvedMaskAfterItsOuterMaskGoes",
                 {Steps({{Pl(1, 1), Pl(4, 100, 9), Pl(5, 101, 9)}, Sh(1), {Pl(6, 6), Rm(4)}, Sh(2), {Mv(5, 8)}, Sh(1)}), {}}});
    c.push_back({"MaskInTheRangeOfOneThatHasGone",
                 {Steps({{Pl(1, 100, 8), Pl(4, 4), Pl(5, 5)}, Sh(2), {Rm(1), Pl(3, 102, 4)}, Sh(2)}), {}}});
    // A nested mask goes as another begins inside the same outer mask, over a shape placed with
    // it: the depths moved above the gone mask's range stay in the outer mask's reach.
    c.push_back({"NestedMaskGoesAsAnotherBeginsInTheSameOuterMask",
                 {Steps({{Pl(4, 100, 7), Pl(1, 1), Pl(2, 101, 7)}, Sh(1), {Rm(4), Pl(5, 103, 6), Pl(6, 6)}, Sh(1)}), {}}});

    // A mask that reaches only the depth of a mask reaching further, both kept on their depths by
    // moves: it clips no shape, so it is left reaching none, and the other is no nested mask.
    c.push_back({"MaskReachingOnlyACrossingMaskBothMoving",
                 {Steps({{Pl(6, 102, 7), Pl(7, 104, 9), Pl(9, 9)}, Sh(1), {Mv(7, 8), Mv(6, 7)}, Sh(1)}), {}}});

    // Two masks cross over the shapes, then a third begins inside the first as the second goes.
    c.push_back({"CrossingMasksThenAMaskBeginsInsideAsOneGoes",
                 {Steps({{Pl(3, 101, 8), Pl(7, 100, 9), Pl(4, 4), Pl(8, 8)}, Sh(1), {Pl(5, 102, 9), Rm(7)}, Sh(1)}), {}}});
    c.push_back({"CrossingMasksNarrowThenTheOuterGoesAsAMaskBegins",
                 {Steps({{Pl(8, 8), Pl(7, 7), Pl(6, 100, 9), Pl(2, 101, 8)}, Sh(1), {Mv(6, 7), Rm(7)}, Sh(1),
                         {Rm(2), Pl(5, 103, 9)}, Sh(1)}),
                  {}}});
    // Crossing masks over no shape; one grows over a shape as the other goes, then a mask
    // begins in its reach.
    c.push_back({"ReachGrowsOverAShapeAfterACrossing",
                 {Steps({{Pl(1, 100, 5), Pl(3, 101, 6), Pl(10, 10)}, Sh(1), {Mv(1, 6), Rm(3), Pl(6, 6)}, Sh(1),
                         {Pl(5, 102, 9)}, Sh(1)}),
                  {}}});
    // Two nested masks move in one frame: the outer one then reaches only the inner one's depth.
    c.push_back({"TwoMasksMoveAndTheOuterReachesOnlyTheInner",
                 {Steps({{Pl(5, 101, 9), Pl(6, 102, 9), Pl(7, 7)}, Sh(1), {Pl(8, 8), Mv(6, 8), Mv(5, 6)}, Sh(1), {Rm(5)}, Sh(1)}),
                  {}}});

    // Masks inside masked ranges, two, three and four deep.
    c.push_back({"TwoDeep", {Steps({{Pl(1, 100, 6), Pl(2, 2), Pl(3, 101, 5), Pl(4, 4), Pl(5, 5), Pl(6, 6), Pl(7, 7)}, Sh(2)}), {}}});
    c.push_back({"ThreeDeep",
                 {Steps({{Pl(1, 100, 10), Pl(2, 2), Pl(3, 101, 9), Pl(4, 4), Pl(5, 102, 8), Pl(6, 6), Pl(7, 7),
                          Pl(9, 9), Pl(10, 10), Pl(11, 11)},
                         Sh(2)}),
                  {}}});
    c.push_back({"FourDeep",
                 {Steps({{Pl(1, 100, 12), Pl(2, 2), Pl(3, 101, 11), Pl(4, 4), Pl(5, 102, 10), Pl(6, 6), Pl(7, 103, 9),
                          Pl(8, 8), Pl(9, 9), Pl(10, 10), Pl(11, 11), Pl(12, 12), Pl(13, 13)},
                         Sh(2)}),
                  {}}});
    // The innermost mask shows for part of the outer masks' life only.
    c.push_back({"ThreeDeepForAWhile",
                 {Steps({{Pl(1, 100, 8), Pl(2, 2), Pl(3, 101, 7), Pl(4, 4), Pl(6, 6), Pl(7, 7)}, Sh(2), {Pl(5, 102, 6)},
                         Sh(2), {Rm(5)}, Sh(2)}),
                  {}}});
    c.push_back({"ThreeDeepInASprite",
                 {Steps({{Pl(1, kSprite)}, Sh(2)}),
                  {{kSprite, Steps({{Pl(1, 100, 8), Pl(2, 2), Pl(3, 101, 7), Pl(4, 4), Pl(5, 102, 6), Pl(6, 6),
                                     Pl(7, 7), Pl(8, 8)},
                                    Sh(2)})}}}});
    // Two masks side by side inside a mask inside a mask.
    c.push_back({"ThreeDeepTwice",
                 {Steps({{Pl(1, 100, 12), Pl(2, 101, 11), Pl(3, 102, 5), Pl(4, 4), Pl(5, 5), Pl(6, 103, 9), Pl(7, 7),
                          Pl(9, 9), Pl(11, 11), Pl(12, 12)},
                         Sh(2)}),
                  {}}});
    // A later mask whose reach covers another mask's depth: each shape lies under exactly the
    // masks that reach it, however the masks come and go.
    c.push_back({"LaterMaskBelowAShapeOutOfItsReach",
                 {Steps({{Pl(1, 100, 10), Pl(5, 102, 8), Pl(6, 6)}, Sh(2), {Pl(3, 103, 5)}, Sh(1)}), {}}});
    c.push_back({"LaterMaskCoversTheDepthOfOneLeftAlone",
                 {Steps({{Pl(3, 101, 9), Pl(5, 102, 8), Pl(6, 6)}, Sh(2), {Rm(3)}, Sh(1), {Pl(3, 103, 5)}, Sh(1)}), {}}});
    c.push_back({"LaterMaskInFiveLevels",
                 {Steps({{Pl(1, 100, 10), Pl(2, 2), Pl(3, 101, 9), Pl(4, 4), Pl(5, 102, 8), Pl(6, 6), Pl(7, 7), Pl(9, 9)},
                         Sh(2), {Rm(3)}, Sh(1), {Pl(3, 103, 5)}, Sh(1)}),
                  {}}});
    // The depths a nested mask moves above another's range stay in the reach of the mask below.
    c.push_back({"AWiderMaskKeepsWhatMovesAboveANestedRange",
                 {Steps({{Pl(2, 100, 6), Pl(7, 7), Pl(3, 101, 6)}, Sh(1), {Mv(2, 7)}, Sh(1), {Pl(5, 102, 8), Rm(3)}, Sh(1)}),
                  {}}});
    // A mask nested under an outer mask while it shows, then clipping on its own when the outer
    // mask narrows, grows or goes: the nested mask is cut where the outer reach changes.
    c.push_back({"NestedMaskOutlivesItsOuterMask",
                 {Steps({{Pl(3, 100, 8), Pl(8, 8), Pl(4, 4), Pl(7, 101, 9)}, Sh(1), {Pl(1, 1)}, Sh(1),
                         {Rm(3), Rm(4), Pl(2, 2)}, Sh(1), {Pl(3, 102, 4), Rm(2)}, Sh(1)}),
                  {}}});
    // The outer mask narrows below the nested one as a new mask begins around it: from then on the
    // nested mask is the new one's.
    c.push_back({"NestedMaskChangesItsOuterMaskAsTheOldOneNarrows",
                 {Steps({{Pl(4, 100, 9), Pl(1, 1), Pl(6, 101, 7)}, Sh(1), {Mv(4, 5), Pl(2, 102, 7), Pl(7, 7)}, Sh(1)}), {}}});
    c.push_back({"NestedMaskLeftOutWhenItsOuterMaskNarrows",
                 {Steps({{Pl(5, 100, 7), Pl(1, 101, 6), Pl(4, 4), Pl(7, 102, 9), Pl(6, 6), Pl(3, 103, 6)}, Sh(1),
                         {Mv(1, 4), Rm(3)}, Sh(1)}),
                  {}}});
    c.push_back({"MasksTakenInWhenTheirOuterMaskGrows",
                 {Steps({{Pl(3, 100, 7), Pl(1, 101, 6), Pl(5, 102, 9), Pl(9, 9)}, Sh(1), {Pl(7, 103, 9), Pl(6, 104, 9)}, Sh(1),
                         {Mv(1, 9), Pl(8, 8), Rm(7)}, Sh(1), {Rm(8), Rm(3)}, Sh(1)}),
                  {}}});
    c.push_back({"NestedMaskInSpriteOutlivesItsOuterMask",
                 {Steps({{Pl(1, kSprite)}, Sh(4)}),
                  {{kSprite, Steps({{Pl(3, 100, 8), Pl(8, 8), Pl(4, 4), Pl(7, 101, 9)}, Sh(1), {Pl(1, 1)}, Sh(1),
                                    {Rm(3), Rm(4), Pl(2, 2)}, Sh(1), {Pl(3, 102, 4), Rm(2)}, Sh(1)})}}}});
    // A nested mask resolved under an outer mask goes on after it, under a later mask of the
    // nested depth: the part under the later mask goes above the outer range with it.
    c.push_back({"ResolvedMaskGoesOnUnderALaterMask",
                 {Steps({{Pl(4, 4), Pl(1, 1), Pl(5, 100, 9), Pl(7, 7), Pl(3, 101, 8), Pl(6, 102, 8)}, Sh(1),
                         {Rm(3), Pl(8, 103, 9)}, Sh(1), {Mv(5, 9)}, Sh(1)}),
                  {}}});
    c.push_back({"ResolvedMasksGoOnAfterTheirOuterMask",
                 {Steps({{Pl(4, 100, 7), Pl(1, 101, 8), Pl(7, 102, 8), Pl(6, 6)}, Sh(1), {Pl(5, 103, 6), Pl(3, 104, 4)}, Sh(1),
                         {Pl(2, 105, 8), Rm(1), Rm(3)}, Sh(1), {Pl(8, 8), Rm(7), Mv(2, 8)}, Sh(1)}),
                  {}}});
    // Two masks on either side of a nested one reach the same depths one after the other: the
    // nested mask, resolved under the later one, keeps the shape it clipped before it began.
    c.push_back({"ResolvedMaskKeepsWhatItClippedBeforeTheOuterMask",
                 {Steps({{Pl(1, 100, 7), Pl(4, 4), Pl(7, 101, 8), Pl(5, 102, 9), Pl(2, 103, 6)}, Sh(1),
                         {Rm(4), Pl(3, 3), Pl(8, 8)}, Sh(1), {Rm(5), Rm(8), Pl(6, 104, 9)}, Sh(1),
                         {Mv(1, 8), Rm(6), Mv(2, 5)}, Sh(1)}),
                  {}}});
    // A mask reaching only the next depth is removed where a wider mask begins there: with
    // nothing in the wider reach meanwhile they share a layer, else the earlier keeps its own.
    c.push_back({"HandOverJoined", {Steps({{Pl(1, 100, 2), Pl(7, 7)}, Sh(2), {Rm(1), Pl(2, 101, 5), Pl(3, 3)}, Sh(1)}), {}}});
    c.push_back({"HandOverOverAShape", {Steps({{Pl(1, 100, 2), Pl(3, 3)}, Sh(2), {Rm(1), Pl(2, 101, 5)}, Sh(1)}), {}}});
    c.push_back({"HandOverOverAShapeBesideANestedMask",
                 {Steps({{Pl(1, 100, 2), Pl(3, 3), Pl(20, 102, 25), Pl(22, 103, 24), Pl(23, 23)}, Sh(2),
                         {Rm(1), Pl(2, 101, 5)}, Sh(1)}),
                  {}}});
    // A mask that encloses a nested one begins while the nested one shows: the nested mask
    // goes on inside the later wrapper from that frame, and shows its shapes only while they show.
    c.push_back({"EnclosingMaskBeginsAsTheShapeGoes",
                 {Steps({{Pl(1, 100, 6), Pl(4, 101, 5), Pl(5, 5), Pl(6, 6)}, Sh(1), {Rm(5), Pl(3, 102, 5)}, Sh(1)}), {}}});
    c.push_back({"EnclosingMaskBeginsOverAShapePlacedWithIt",
                 {Steps({{Pl(1, 100, 8), Pl(3, 101, 5), Pl(8, 8)}, Sh(1), {Pl(2, 102, 7), Pl(4, 4)}, Sh(1)}), {}}});
    // An enclosing mask ends while the mask it holds goes on, under a mask that begins around
    // both: the held mask's wrapper is not played again from its first frame after the end.
    c.push_back({"EnclosingMaskEndsWhileTheHeldMaskGoesOn",
                 {Steps({{Pl(6, 100, 8), Pl(5, 101, 8), Pl(10, 10)}, Sh(1), {Pl(2, 102, 9), Pl(7, 7)}, Sh(1), {Rm(5)}, Sh(1)}), {}}});
    // Two masks begin around nested ones in the frame the innermost moves to a wider reach: the
    // innermost wrapper goes on through the move, so the enclosing wrappers come first.
    c.push_back({"EnclosingMasksBeginAsANestedMaskMoves",
                 {Steps({{Pl(7, 100, 8), Pl(6, 101, 8), Pl(2, 2)}, Sh(1), {Mv(7, 9), Pl(3, 102, 8), Pl(1, 103, 8)}, Sh(1),
                         {Pl(8, 8)}, Sh(1)}),
                  {}}});
    // An outer mask narrows to the nested mask's depth alone after the nested one moved: the
    // shape, cut twice, goes back to the nested mask's range where it went on.
    c.push_back({"OuterMaskNarrowsToANestedOneThatMoved",
                 {Steps({{Pl(6, 100, 9), Pl(7, 7)}, Sh(1), {Mv(6, 8), Pl(5, 101, 8)}, Sh(1), {Mv(5, 6)}, Sh(1)}), {}}});
    // A mask narrows by a move into the range of a nested one whose masks lift above it: it
    // widens to keep the lifted mask and shape, since nothing that stays lies between.
    c.push_back({"MaskNarrowsByAMoveOverALiftedNestedMask",
                 {Steps({{Pl(6, 6), Pl(4, 100, 8)}, Sh(1), {Pl(3, 101, 9)}, Sh(1), {Rm(4), Pl(5, 102, 9)}, Sh(1), {Mv(3, 6)}, Sh(1)}),
                  {}}});
    // A nested mask moves above every outer mask's range as a later split lifts it: from then
    // on it clips on its own.
    c.push_back({"NestedMaskMovedAboveEveryOuterRange",
                 {Steps({{Pl(8, 8), Pl(1, 100, 7), Pl(7, 101, 8), Pl(5, 102, 9)}, Sh(1), {Rm(5), Pl(6, 103, 8)}, Sh(1),
                         {Rm(6), Pl(4, 104, 5), Mv(1, 5)}, Sh(1), {Rm(8), Pl(6, 6), Pl(3, 105, 4)}, Sh(1)}),
                  {}}});
    // A shape cut where a nested mask begins over it and lifted with it is cut again below: the
    // lifted piece goes on from the piece just before it.
    c.push_back({"ShapeCutAgainAfterItsLaterPieceWasLifted",
                 {Steps({{Pl(6, 100, 9), Pl(7, 7), Pl(2, 101, 6), Pl(5, 102, 7), Pl(8, 103, 9)}, Sh(1), {Rm(6)}, Sh(1),
                         {Pl(4, 104, 9), Rm(5)}, Sh(1), {Pl(6, 105, 9)}, Sh(1)}),
                  {}}});
    // Crossing masks tied to their depths by moves leave a nested mask on its outer mask's clip
    // depth reaching no depth further: it is wrapped like any nested mask, not drawn.
    c.push_back({"NestedMaskOnItsOuterMasksClipDepth",
                 {Steps({{Pl(8, 100, 9), Pl(6, 101, 8), Pl(5, 102, 6), Pl(7, 103, 8), Pl(20, 20)}, Sh(1), {Pl(1, 104, 7)}, Sh(1),
                         {Mv(7, 8)}, Sh(1), {Mv(1, 8), Mv(8, 9)}, Sh(1)}),
                  {}}});
    // A mask held by another widens past the other's reach over what a split lifted: inside its
    // wrapper the lifted shape and mask stay in its group.
    c.push_back({"WrapperHoldsDepthsPastItsOuterMasksReach",
                 {Steps({{Pl(3, 100, 8), Pl(8, 8), Pl(7, 7), Pl(2, 2), Pl(4, 101, 8), Pl(5, 102, 8)}, Sh(1), {Rm(7), Rm(5), Rm(3)},
                         Sh(1), {Rm(2), Pl(7, 103, 9)}, Sh(1)}),
                  {}}});
    // Inside one mask three nested masks begin innermost first, each around the one before: the
    // last one's wrapper goes first, then the one it holds, or the shape placed last shows in none.
    c.push_back({"NestedMasksBeginInnermostFirst",
                 {Steps({{Pl(3, 3), Pl(6, 100, 9), Pl(1, 101, 8), Pl(20, 20)}, Sh(1), {Pl(5, 102, 7)}, Sh(1), {Rm(3)}, Sh(1),
                         {Pl(7, 7), Pl(4, 103, 8)}, Sh(1)}),
                  {}}});
    // Nested masks cut around a mask that moves above its outer mask's range keep, before that
    // mask begins, the shape they clip.
    c.push_back({"NestedMasksKeepTheirShapeBeforeAMovingMaskBegins",
                 {Steps({{Pl(5, 100, 9), Pl(7, 7), Pl(1, 101, 8), Pl(6, 102, 9), Pl(20, 20)}, Sh(1), {Pl(3, 3), Pl(4, 103, 8), Rm(7)}, Sh(1),
                         {Rm(3), Pl(7, 104, 8)}, Sh(1), {Rm(4), Pl(3, 105, 8)}, Sh(1)}),
                  {}}});
    // A mask narrows by a move to reach only the mask it held: that one goes on clipping the
    // shapes, the narrowed one clips none.
    c.push_back({"MaskNarrowsToTheDepthOfTheMaskItHeld",
                 {Steps({{Pl(6, 100, 8), Pl(7, 7), Pl(8, 8), Pl(5, 101, 8)}, Sh(1), {Mv(5, 6)}, Sh(1)}), {}}});
    // A shape cut where one mask's reach changes, its later piece lifted, then cut earlier where
    // another mask begins or goes: the lifted piece goes on from the piece just before it.
    c.push_back({"MaskNarrowsToTheDepthOfOneNestedInIt",
                 {Steps({{Pl(7, 7), Pl(3, 100, 7), Pl(2, 101, 9)}, Sh(1), {Mv(3, 7), Pl(6, 102, 7), Rm(2)}, Sh(1), {Mv(3, 6)}, Sh(1)}),
                  {}}});
    c.push_back({"MaskNarrowsToTheDepthOfALaterOne",
                 {Steps({{Pl(8, 8), Pl(3, 100, 8)}, Sh(1), {Pl(5, 101, 8), Rm(3)}, Sh(1), {Pl(7, 102, 8), Mv(5, 7)}, Sh(1)}), {}}});
    c.push_back({"NestedMaskBeginsInAMaskThatTookOver",
                 {Steps({{Pl(5, 102, 8), Pl(8, 8)}, Sh(1), {Pl(4, 103, 9), Rm(5)}, Sh(1), {Pl(6, 104, 8)}, Sh(1)}), {}}});
    // A nested mask widened to keep what a split lifted reaches past the mask it is resolved
    // under, which begins or goes while it shows: inside its wrapper the lifted depths stay
    // under it.
    c.push_back({"MaskBeginsInAResolvedOneAfterItsOuterMaskWent",
                 {Steps({{Pl(3, 100, 8), Pl(8, 8), Pl(7, 7), Pl(4, 101, 8), Pl(5, 102, 8)}, Sh(1), {Rm(7), Rm(5), Rm(3)}, Sh(1),
                         {Pl(7, 103, 9)}, Sh(1)}),
                  {}}});
    c.push_back({"ResolvedMaskHoldsALiftedMaskBeforeItsOuterMaskBegins",
                 {Steps({{Pl(7, 100, 9), Pl(8, 8), Pl(5, 101, 8)}, Sh(1), {Pl(6, 102, 8), Rm(7), Pl(3, 103, 8)}, Sh(1)}), {}}});
    c.push_back({"ResolvedMaskHoldsALiftedMaskWhileAnotherGrows",
                 {Steps({{Pl(2, 100, 7), Pl(5, 5), Pl(4, 102, 7)}, Sh(1), {Rm(4), Pl(3, 103, 6)}, Sh(1), {Mv(3, 7), Pl(1, 105, 7)}, Sh(1)}),
                  {}}});
    // A resolved mask cut where a mask lifted above the range begins and ends keeps its other
    // pieces in place, with the shapes they clip.
    c.push_back({"ResolvedMaskCutAroundAMovedMaskLiftedAbove",
                 {Steps({{Pl(2, 100, 5), Pl(3, 101, 9), Pl(1, 102, 9), Pl(12, 12)}, Sh(1), {Rm(1), Mv(2, 4)}, Sh(1),
                         {Rm(2), Pl(4, 4)}, Sh(1)}),
                  {}}});
    c.push_back({"ResolvedMaskCutAroundALaterMaskLiftedAbove",
                 {Steps({{Pl(7, 7), Pl(1, 101, 8), Pl(6, 102, 9), Pl(12, 12)}, Sh(1), {Pl(3, 3), Pl(4, 103, 8), Rm(7)}, Sh(1),
                         {Rm(3)}, Sh(1), {Rm(4), Pl(3, 105, 8)}, Sh(1)}),
                  {}}});
    // Masks nest three deep, each begun while the one it holds shows: the outermost wrapper is
    // made first, so the middle one's later piece does not start again with the inner mask.
    c.push_back({"EnclosingMasksBeginOneAfterAnother",
                 {Steps({{Pl(6, 100, 7), Pl(2, 101, 9), Pl(12, 12)}, Sh(1), {Pl(7, 7), Pl(4, 102, 7)}, Sh(1),
                         {Pl(3, 103, 8), Rm(6)}, Sh(1)}),
                  {}}});
    c.push_back({"EnclosingMasksBeginOneAfterAnotherAsTheShapeGoes",
                 {Steps({{Pl(6, 100, 8), Pl(8, 8), Pl(2, 101, 9), Pl(12, 12)}, Sh(1), {Pl(5, 102, 8)}, Sh(1),
                         {Rm(8), Pl(3, 103, 9)}, Sh(1)}),
                  {}}});
    // Crossing masks kept on their depths by moves leave one reaching no depth but its own, at
    // the clip depth of the mask it lies under: it gets a wrapper and is not drawn.
    c.push_back({"MaskLeftReachingItsOwnDepthAtTheOuterClipDepth",
                 {Steps({{Pl(6, 100, 8), Pl(5, 101, 9), Pl(4, 102, 6), Pl(12, 12)}, Sh(1), {Mv(4, 5), Mv(6, 8), Mv(5, 8)}, Sh(1)}),
                  {}}});
    c.push_back({"MaskLeftReachingItsOwnDepthAtTheOuterClipDepthWhileMoving",
                 {Steps({{Pl(7, 100, 8), Pl(8, 101, 9), Pl(6, 103, 8), Pl(12, 12)}, Sh(1), {Mv(7, 9), Mv(6, 8), Mv(8, 9)}, Sh(1)}),
                  {}}});
    // An outer mask ends over a shape it clipped while a nested range moves up: the shape is cut
    // where the mask ends, so the mask below widens over the nested mask and shape that moved.
    c.push_back({"OuterMaskEndsOverAShapeWhileANestedRangeMovesUp",
                 {Steps({{Pl(2, 100, 5), Pl(5, 5), Pl(4, 4)}, Sh(1), {Rm(2), Pl(1, 102, 4), Pl(3, 103, 4)}, Sh(1), {Mv(1, 9)}, Sh(1)}),
                  {}}});
    // A depth that is a shape, then a mask around a resolved one, splits: the resolved mask's
    // piece lifted above the range takes the shape it clips there with it.
    c.push_back({"ShapeThenMaskSplitLiftsAResolvedMaskWithItsShape",
                 {Steps({{Pl(5, 100, 8), Pl(7, 7), Pl(1, 1)}, Sh(1), {Rm(1), Pl(3, 101, 8)}, Sh(1), {Rm(5), Pl(1, 102, 9)}, Sh(1)}),
                  {}}});
    // A depth that holds a shape, then a mask: the shape lifted off it must land outside the
    // reach a resolved mask there was widened to, above the mask's own reach.
    c.push_back({"ShapeOffALaterMaskDepthLeavesAWidenedResolvedReach",
                 {Steps({{Pl(8, 8), Pl(5, 100, 9), Pl(4, 4), Pl(7, 101, 8)}, Sh(1), {Rm(4), Rm(7), Pl(6, 102, 9)}, Sh(1),
                         {Pl(4, 103, 9)}, Sh(1)}),
                  {}}});
    c.push_back({"ShapeAfterAMaskOnItsDepthLeavesAWidenedResolvedReach",
                 {Steps({{Pl(2, 100, 9), Pl(6, 101, 8), Pl(5, 102, 9), Pl(4, 4)}, Sh(1), {Rm(2), Pl(8, 103, 9)}, Sh(1),
                         {Mv(8, 9)}, Sh(1), {Pl(2, 2), Mv(8, 9), Pl(7, 104, 9)}, Sh(1)}),
                  {}}});
    c.push_back({"ShapeAfterAMaskOnItsDepthLeavesResolvedReachesOverIt",
                 {Steps({{Pl(2, 2), Pl(1, 100, 9), Pl(4, 101, 9), Pl(8, 102, 9)}, Sh(1), {Rm(1), Pl(5, 103, 9)}, Sh(1),
                         {Pl(6, 6), Mv(8, 9), Rm(5)}, Sh(1), {Rm(8), Pl(1, 1)}, Sh(1)}),
                  {}}});
    c.push_back({"ShapeAfterAMaskOnItsDepthLeavesNestedReachesOverIt",
                 {Steps({{Pl(7, 7), Pl(2, 100, 8), Pl(1, 101, 8)}, Sh(1), {Rm(1), Pl(4, 102, 9)}, Sh(1),
                         {Rm(4), Pl(5, 103, 7)}, Sh(1), {Rm(7), Pl(1, 1)}, Sh(1)}),
                  {}}});
    // A shape kept under a mixed depth's later mask goes up with the mask that clipped it before.
    c.push_back({"ShapeGoesUpWithTheMaskLiftedOffAMixedRange",
                 {Steps({{Pl(4, 4), Pl(2, 2), Pl(3, 3), Pl(7, 7), Pl(6, 100, 8)}, Sh(1), {Pl(5, 101, 9), Rm(4), Pl(1, 1)}, Sh(1),
                         {Rm(6), Rm(3)}, Sh(1), {Pl(4, 102, 7), Pl(8, 103, 9)}, Sh(1)}),
                  {}}});
    // A mask whose reach holds no shape shows nothing: its clip depth is its own depth, or
    // every depth it reaches is empty or a mask, also once a move gives it another character.
    c.push_back({"MaskReachingOnlyAMaskOfItsOwnDepth", {Steps({{Pl(4, 100, 5), Pl(5, 101, 5), Pl(7, 7)}, Sh(2)}), {}}});
    c.push_back({"MaskOfItsOwnDepthOverAShapeBelowAnother",
                 {Steps({{Pl(1, 100, 6), Pl(3, 101, 3), Pl(4, 4)}, Sh(1), {Mv(3, 6)}, Sh(1)}), {}}});
    c.push_back({"MaskGivenANewCharacterInsideAnother",
                 {Steps({{Pl(3, 100, 4), Pl(8, 8)}, Sh(1), {Pl(1, 101, 4), Mv(3, std::nullopt, 102)}, Sh(1)}), {}}});
    // A shape shows on a depth that later holds a mask reaching only its own depth.
    c.push_back({"ShapeBeforeAMaskOfItsOwnDepth", {Steps({{Pl(1, 8), Pl(3, 3)}, Sh(1), {Rm(1)}, Sh(1), {Pl(1, 100, 1)}, Sh(1)}), {}}});
    // A nested mask given another character by a move goes on as a mask after its outer mask
    // goes, also where a narrower mask later leaves its depth out and lifts the move above.
    c.push_back({"NestedMaskGivenANewCharacterThenLiftedOffItsDepth",
                 {Steps({{Pl(1, 100, 5), Pl(5, 5), Pl(9, 9)}, Sh(1), {Pl(3, 101, 6)}, Sh(1), {Rm(1), Mv(3, std::nullopt, 102), Rm(5)},
                         Sh(1), {Pl(1, 103, 2), Pl(5, 30), Pl(2, 27)}, Sh(1)}),
                  {}}});
    // A mask of its own depth given another character while nested in two masks goes on after
    // the inner one goes: cut off its wrapper there, the move is a nested mask of its own.
    c.push_back({"MovedNestedMaskOutlivesItsInnerOuterMask",
                 {Steps({{Pl(6, 100, 7), Pl(5, 101, 8), Pl(7, 102, 7), Pl(2, 2)}, Sh(1), {Mv(7, std::nullopt, 103)}, Sh(1),
                         {Rm(6)}, Sh(1)}),
                  {}}});
    // A mask of its own depth inside two masks is given another character as the inner of the
    // two goes: the move begins a wrapper of its own and stays a mask.
    c.push_back({"NestedMaskGivenANewCharacterAsItsInnerOuterMaskGoes",
                 {Steps({{Pl(3, 100, 7), Pl(5, 5), Pl(6, 101, 6)}, Sh(1), {Pl(4, 102, 8)}, Sh(1),
                         {Mv(6, std::nullopt, 103), Rm(4)}, Sh(1)}),
                  {}}});
    // A depth that holds a mask, then a plain shape, beside a mask that first reaches only its
    // own depth and then grows over the shape: the shape shows under the mask that reaches it.
    c.push_back({"ShapeAfterAMaskBesideAMaskThatGrowsFromItsOwnDepth",
                 {Steps({{Pl(4, 100, 5), Pl(5, 5)}, Sh(1), {Pl(3, 101, 3), Rm(4), Pl(4, 29), Pl(6, 102, 8)}, Sh(1), {Mv(3, 8)},
                         Sh(1), {Rm(3), Pl(1, 103, 6)}, Sh(2)}),
                  {}}});
    // A moved mask reaching just the next depth is removed where a wider mask begins there: the
    // move stays with the placement it carries on, which then ends with it.
    c.push_back({"MovedMaskRemovedAsAWiderOneBeginsOnTheNextDepth",
                 {Steps({{Pl(4, 102, 7), Pl(8, 8)}, Sh(1), {Mv(4, 5)}, Sh(1), {Rm(4), Pl(5, 104, 7), Pl(7, 7)}, Sh(1)}), {}}});
    // A clip depth of 0 makes no mask: not on a placement, and a move carrying it ends a mask.
    c.push_back({"ClipDepthZeroIsNoMask", {Steps({{Pl(2, 2, 0), Pl(3, 3)}, Sh(1)}), {}}});
    c.push_back({"MoveWithClipDepthZeroEndsAMask", {Steps({{Pl(1, 100, 3), Pl(2, 2)}, Sh(1), {Mv(1, 0)}, Sh(1)}), {}}});
    c.push_back({"MoveWithClipDepthZeroOnAShape", {Steps({{Pl(1, 1), Pl(2, 2)}, Sh(1), {Mv(1, 0)}, Sh(1)}), {}}});
    return c;
}

class MaskPagesTest : public DriverTest {
protected:
    // The page of the movie-clip symbol with this id, or nothing.
    std::string PageOf(const Streams& streams, uint16_t id) const {
        for (size_t i = 0; i < dlg.m_libraryItems.size(); ++i) {
            if (dlg.m_libraryItems[i].wCharacterId != id || dlg.m_libraryItems[i].kind != LibraryItemKind::MovieClip) continue;
            const auto it = streams.find("Symbol " + std::to_string(dlg.m_libraryItems[i].wSymbolNumber));
            if (it == streams.end()) return {};
            return std::string(it->second.begin(), it->second.end());
        }
        return {};
    }

    // Per frame of the converted movie: what its FLA's main page shows, and what the player
    // shows with each movie clip the messages say starts again placed anew there.
    void ReadAndPlay(const MaskMovie& movie, std::vector<ShownFrame>& read, std::vector<ShownFrame>& played) {
        const Streams streams = ReadStreams(Fla());
        ASSERT_EQ(streams.count("Page 1"), 1u);
        const std::string page(streams.at("Page 1").begin(), streams.at("Page 1").end());
        played = PlayedMasks(RestartedAsSaid(movie, dlg.m_strMessages)).Frames();
        ConvertedMasks converted([&](uint16_t id) { return PageOf(streams, id); });
        ASSERT_TRUE(converted.Frames(page, played.size(), read)) << converted.Error();
    }

    // Converts the movie, expects exactly these messages, then reads and plays it.
    void ConvertAndPlay(const MaskMovie& movie, const std::string& messages, std::vector<ShownFrame>& read,
                        std::vector<ShownFrame>& played) {
        const ConvertStatus st = Convert(BuildMaskMovie(movie, RedSquareTag));
        ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
        EXPECT_EQ(dlg.m_strMessages, messages);
        ASSERT_NO_FATAL_FAILURE(ReadAndPlay(movie, read, played));
    }
};

class MaskFramesTest : public MaskPagesTest, public ::testing::WithParamInterface<FramesCase> {};

TEST_P(MaskFramesTest, EachFrameIsMaskedAsThePlayerMasksIt) {
    const MaskMovie& movie = GetParam().movie;
    const ConvertStatus st = Convert(BuildMaskMovie(movie, RedSquareTag));
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(CompoundFileProblems(Fla()), "");
    std::vector<ShownFrame> read, played;
    ASSERT_NO_FATAL_FAILURE(ReadAndPlay(movie, read, played));
    for (size_t f = 0; f < played.size(); ++f) {
        EXPECT_EQ(Describe(read[f]), Describe(played[f])) << "frame " << f;
    }
    // Every frame shows something, or the comparison proves little.
    for (const ShownFrame& frame : played) EXPECT_FALSE(frame.empty());
}

// Crossing reaches with shapes on both sides: one mask gives up the shapes the other keeps,
// and the line says which.
TEST_F(MaskPagesTest, CrossingMasksSayWhatTheyLeaveOut) {
    const MaskMovie movie{Steps({{Pl(1, 100, 5), Pl(3, 101, 8), Pl(4, 4), Pl(7, 7)}, Sh(2)}), {}};
    const ConvertStatus st = Convert(BuildMaskMovie(movie, RedSquareTag));
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_NE(dlg.m_strMessages.find("the mask at depth 1 from frame 1 crosses the mask at depth 3: depths 3 to 5 "
                                     "shown without it\n"),
              std::string::npos)
        << dlg.m_strMessages;
    const Streams streams = ReadStreams(Fla());
    ASSERT_EQ(streams.count("Page 1"), 1u);
    const std::string page(streams.at("Page 1").begin(), streams.at("Page 1").end());
    ConvertedMasks converted([&](uint16_t id) { return PageOf(streams, id); });
    std::vector<ShownFrame> read;
    ASSERT_TRUE(converted.Frames(page, 2, read)) << converted.Error();
    EXPECT_EQ(Describe(PlayedMasks(movie).Frames()[0]), "{ 4/100.101. 7/101. }");
    for (const ShownFrame& frame : read) EXPECT_EQ(Describe(frame), "{ 4/101. 7/101. }");
}

// Beside crossing masks, a mask reaching only its own depth and a shape placed before the
// crossing begins: the line names the one mask left out, and nothing else changes.
TEST_F(MaskPagesTest, CrossingMasksLeaveOutOnlyWhatTheLineSays) {
    const MaskMovie movie{Steps({{Pl(4, 4), Pl(8, 8)}, Sh(2), {Pl(1, 100, 5), Pl(3, 101, 8), Pl(5, 102, 5), Pl(7, 7)}, Sh(2)}), {}};
    std::vector<ShownFrame> read, played;
    ASSERT_NO_FATAL_FAILURE(ConvertAndPlay(movie, "the mask at depth 1 from frame 3 crosses the mask at depth 3: depths 3 to 5 shown without it\n", read, played));
    ASSERT_EQ(played.size(), 4u);
    for (size_t f = 0; f < 2; ++f) EXPECT_EQ(Describe(read[f]), Describe(played[f])) << "frame " << f;
    EXPECT_EQ(Describe(played[2]), "{ 4/100.101. 7/101. 8/101. }");
    for (size_t f = 2; f < 4; ++f) EXPECT_EQ(Describe(read[f]), "{ 4/101. 7/101. 8/101. }") << "frame " << f;
}

// A crossing settled on a mask that a move carries on: the move keeps the cut reach, so the
// shape placed beside the move counts, and the line names what frame 0 gives up.
TEST_F(MaskPagesTest, ACrossingCountsTheMovesThatCarryAMaskOn) {
    const MaskMovie movie{Steps({{Pl(5, 5), Pl(2, 101, 6), Pl(3, 102, 8)}, Sh(1), {Mv(3), Pl(7, 7), Rm(2)}, Sh(1)}), {}};
    std::vector<ShownFrame> read, played;
    ASSERT_NO_FATAL_FAILURE(ConvertAndPlay(movie, "the mask at depth 2 from frame 1 crosses the mask at depth 3: depths 3 to 6 shown without it\n", read, played));
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(Describe(played[0]), "{ 5/101.102. }");
    EXPECT_EQ(Describe(read[0]), "{ 5/102. }");
    EXPECT_EQ(Describe(read[1]), Describe(played[1]));
}

// A split lifts a nested mask off a depth while a narrower move of the mask below still
// reaches what the nested mask's wrapper clips: the wrapper and its shape stay with that mask,
// and only what the crossing line names is shown without a mask.
TEST_F(MaskPagesTest, AWrapperStaysUnderTheMaskBelowASplit) {
    const MaskMovie movie{Steps({{Pl(4, 100, 7), Pl(7, 32), Pl(5, 101, 6), Pl(8, 33)}, Sh(1), {Rm(5), Pl(6, 102, 8), Rm(8)}, Sh(1),
                                 {Pl(8, 33), Mv(4, std::nullopt, 103)}, Sh(1), {Mv(4, 7), Pl(5, 30), Rm(7)}, Sh(1),
                                 {Rm(6), Pl(7, 104, 8)}, Sh(1), {Rm(4), Rm(5), Pl(5, 105, 9)}, Sh(1)}),
                          {}};
    std::vector<ShownFrame> read, played;
    ASSERT_NO_FATAL_FAILURE(ConvertAndPlay(movie, "the mask at depth 6 from frame 2 crosses the mask at depth 4: depths 8 to 8 shown without it\n", read, played));
    ASSERT_EQ(played.size(), 6u);
    EXPECT_EQ(Describe(played[2]), "{ 32/102.103. 33/102. }");
    EXPECT_EQ(Describe(read[2]), "{ 32/102.103. 33 }");
    EXPECT_EQ(Describe(played[3]), "{ 30/103. 33/102. }");
    EXPECT_EQ(Describe(read[3]), "{ 30/103. 33 }");
    for (const size_t f : {0u, 1u, 4u, 5u}) EXPECT_EQ(Describe(read[f]), Describe(played[f])) << "frame " << f;
}

// A movie clip under masks that change plays on as one instance: one mask added or removed
// over it on its layer; a mask that grows over it, a second one nesting over it or one of two
// going, or a mask whose own wrapper begins over it, under copies of its masks (the inner one
// in a wrapper around the clip). Under three
// masks the FLA cannot hold it: a line says where it starts again. Sprite 52 shows 70 then 71,
// and holds sprite 51 (80 then 81).
struct RestartCase {
    const char* name;
    std::vector<MaskStep> main;
    const char* lines;  // what the messages say
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class MovieClipRestartTest : public MaskPagesTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(MovieClipRestartTest, TheClipPlaysOnOrALineSaysWhereItStartsAgain) {
    MaskMovie movie{GetParam().main,
                    {{51, Steps({{Pl(1, 80)}, Sh(), {Rm(1), Pl(1, 81)}, Sh()})},
                     {52, Steps({{Pl(1, 70), Pl(2, 51)}, Sh(), {Mv(1, std::nullopt, 71)}, Sh()})}}};
    const ConvertStatus st = Convert(BuildMaskMovie(movie, RedSquareTag));
    ASSERT_EQ(st.outcome, ConvertOutcome::Converted) << st.cause;
    EXPECT_EQ(dlg.m_strMessages, GetParam().lines);
    std::vector<ShownFrame> read, played;
    ASSERT_NO_FATAL_FAILURE(ReadAndPlay(movie, read, played));
    for (size_t f = 0; f < played.size(); ++f) EXPECT_EQ(Describe(read[f]), Describe(played[f])) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(
    Movies, MovieClipRestartTest,
    ::testing::Values(
        RestartCase{"OneMaskAdded", Steps({{Pl(4, 52), Pl(6, 6)}, Sh(1), {Pl(1, 100, 4)}, Sh(2)}), ""},
        RestartCase{"OneMaskRemoved", Steps({{Pl(1, 100, 4), Pl(4, 52), Pl(6, 6)}, Sh(1), {Rm(1)}, Sh(2)}), ""},
        RestartCase{"OneOfTwoNestedMasksGoes", Steps({{Pl(1, 100, 4), Pl(2, 101, 4), Pl(4, 52), Pl(6, 6)}, Sh(1), {Rm(2)}, Sh(2)}), ""},
        RestartCase{"ASecondMaskNestsOverIt", Steps({{Pl(1, 100, 4), Pl(4, 52), Pl(6, 6)}, Sh(1), {Pl(2, 101, 4)}, Sh(2)}), ""},
        RestartCase{"AMaskGrowsOverIt", Steps({{Pl(1, 100, 2), Pl(4, 52), Pl(6, 6)}, Sh(1), {Mv(1, 4)}, Sh(2)}), ""},
        RestartCase{"AMaskShrinksOffIt", Steps({{Pl(1, 100, 4), Pl(3, 3), Pl(4, 52)}, Sh(1), {Mv(1, 3)}, Sh(2)}), ""},
        RestartCase{"GrowsNestsAndTheOuterGoes",
                    Steps({{Pl(1, 100, 2), Pl(4, 52), Pl(6, 6)}, Sh(1), {Mv(1, 4)}, Sh(1), {Pl(2, 101, 4)}, Sh(1), {Rm(1)}, Sh(2)}),
                    ""},
        RestartCase{"AMaskNestedElsewhereComesOverIt",
                    Steps({{Pl(10, 10), Pl(2, 27), Pl(9, 52)}, Sh(1), {Pl(6, 100, 9), Pl(5, 101, 6)}, Sh(1), {Rm(9), Rm(2), Pl(8, 52)}, Sh(1), {Pl(1, 102, 10)}, Sh(2)}),
                    ""},
        RestartCase{"AThirdMaskNestsOverIt",
                    Steps({{Pl(1, 100, 4), Pl(2, 101, 4), Pl(4, 52), Pl(6, 6)}, Sh(1), {Pl(3, 102, 4)}, Sh(2)}),
                    "movie clip 52 starts again from its first frame at frame 2 of the main timeline: the masks over it "
                    "change there\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Movies, MaskFramesTest, ::testing::ValuesIn(FramesCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarq::test
