/*
 * Reads a PlaceObject2 body from its start, field by field in the order its flags byte names them,
 * into a PlaceFields. It returns the name of the first required field the tag is too short for, or
 * an empty string. Fields whose flag is clear keep their defaults. A cut colour transform or a
 * name with no terminating zero does not fail the read: the position is clamped to the body's end.
 * The offsets of the clip depth and of what follows are kept for later passes.
 */
#include "swf/place_fields.h"

#include <algorithm>

namespace tarq {

std::string ReadPlaceFields(BodyReader& body, PlaceFields& f) {
    body.Seek(0);
    if (!(body.Remaining() >= 3)) return "flags and depth";
    f.flags = body.U8();
    f.depth = body.U16();
    if (f.flags & kPlaceHasCharacter) {
        if (!(body.Remaining() >= 2)) return "character id";
        f.characterId = body.U16();
    }
    if (f.flags & kPlaceHasMatrix) {
        const BitRecordRead r = ReadMatrix(body.Body().subspan(body.Pos()), f.matrix);
        if (r.overrun) return "matrix";
        body.Skip(r.bytes);
    }
    if (f.flags & kPlaceHasColorTransform) {
        // A cut transform keeps what it read; the reading stops at the end of the tag.
        uint32_t cursor = static_cast<uint32_t>(body.Pos());
        ReadColorTransform(body.Body(), cursor, f.colorTransform);
        body.Seek(std::min<size_t>(cursor, body.Size()));
    }
    if (f.flags & kPlaceHasRatio) {
        if (!(body.Remaining() >= 2)) return "ratio";
        f.ratio = body.U16();
    }
    if (f.flags & kPlaceHasName) {
        const auto rest = body.Body().subspan(body.Pos());
        const auto zero = std::find(rest.begin(), rest.end(), uint8_t{0});
        const size_t length = static_cast<size_t>(zero - rest.begin());
        f.name.assign(reinterpret_cast<const char*>(rest.data()), std::min(length, kInstanceNameKeep));
        // Skips the name and its zero; a name running to the body's end leaves the reader at the
        // end.
        body.Seek(std::min(body.Size(), body.Pos() + length + 1));
    }
    if (f.flags & kPlaceHasClipDepth) {
        if (!(body.Remaining() >= 2)) return "clip depth";
        f.clipDepthPos = body.Pos();
        f.clipDepth = body.U16();
    }
    f.clipActionsPos = body.Pos();
    return {};
}

}  // namespace tarq
