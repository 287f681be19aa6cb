// Prints the scripts of converted FLA documents as ActionScript source, for the differential
// test of the decompiler (tests/node/differential.mjs): every page is walked, and each frame
// script, clip handler and button handler is read back from its action entries.
// Usage: fla_scripts FLA...   one JSON line per file:
//   {"fla":PATH,"scripts":[{"page":P,"kind":"frame"|"clip"|"button","where":W,"text":T}...]}
//   or {"fla":PATH,"error":MESSAGE}
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/action_entry_reader.h"
#include "support/compound_file_checks.h"
#include "support/element_page_walker.h"
#include "support/script_source.h"

namespace {

using tarq::test::Bytes;
using tarq::test::CfbDirectoryEntry;
using tarq::test::CfbLayout;
using tarq::test::SourceOfEntries;

// Streams shorter than this cutoff live in the mini stream, in 64-byte mini sectors. Larger ones
// sit in full sectors reached through the FAT, as the compound file format lays them out.
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSectorSize = 64;

// Reads a little-endian 32-bit value, and the caller keeps at + 3 inside b. The top byte is cast
// before its shift so that the value is built unsigned.
uint32_t U32At(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Follows a FAT chain from `start` and returns the bytes of its sectors; false on a chain that
// leaves the file or loops.
bool ReadChain(const Bytes& file, const CfbLayout& layout, uint32_t start, Bytes& out) {
    // The result is made of whole sectors, so it can be longer than the stream, and callers cut it
    // to the size they know.
    out.clear();
    uint32_t sector = start;
    for (size_t guard = 0; sector != tarq::test::kEndOfChain; ++guard) {
        // Sector n starts one sector further in, past the header that fills the first sector: with
        // 512-byte sectors, sector 0 begins at 512 and sector 2 at 1536.
        const size_t at = static_cast<size_t>(sector + 1) * layout.sectorSize;
        // A chain can have no more links than the FAT has entries, so a guard past that count
        // means a loop. A sector number without a FAT entry, or a sector reaching past the file's
        // end, also fails.
        if (guard > layout.fatEntryOffsets.size() || sector >= layout.fatEntryOffsets.size() ||
            at + layout.sectorSize > file.size())
            return false;
        out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + layout.sectorSize));
        // The next link is this sector's FAT entry, read at the file offset the layout recorded
        // for it.
        sector = U32At(file, layout.fatEntryOffsets[sector]);
    }
    return true;
}

// Every stream of the root storage by name.
bool ReadStreams(const Bytes& file, std::map<std::string, std::string>& streams, std::string& error) {
    // On failure, error holds the message of the layout or directory reader, or one of the
    // messages set below.
    CfbLayout layout;
    std::vector<CfbDirectoryEntry> entries;
    if (!tarq::test::ReadCfbLayout(file, layout, error) || !tarq::test::ReadCfbDirectory(file, entries, error))
        return false;
    if (entries.empty()) {
        error = "no root entry";
        return false;
    }
    // The root entry's chain is the mini stream itself, and the header field at 0x3C starts the
    // mini FAT chain. Both are read once, up front, for every small stream below.
    Bytes miniStream, miniFat;
    if (!ReadChain(file, layout, entries[0].start, miniStream) || !ReadChain(file, layout, U32At(file, 0x3C), miniFat)) {
        error = "mini stream chain broken";
        return false;
    }
    for (const CfbDirectoryEntry& e : entries) {
        // Only stream objects (type 2) are taken, and storages and the root entry are passed over.
        if (e.type != 2) continue;
        std::string name;
        // Names are UTF-16, and anything outside ASCII becomes '?'. Two names that differ only
        // there share one map key, and the later entry wins.
        for (char16_t c : e.name) name += c < 0x80 ? static_cast<char>(c) : '?';
        Bytes bytes;
        // The size decides where the stream lives: 4096 bytes or more go through the FAT, anything
        // less through the mini FAT.
        if (e.size >= kMiniCutoff) {
            if (!ReadChain(file, layout, e.start, bytes) || bytes.size() < e.size) {
                error = "stream " + name + " chain broken";
                return false;
            }
        } else {
            uint32_t sector = e.start;
            // The walk stops once the stream's size is covered, even before the end-of-chain mark.
            for (size_t guard = 0; sector != tarq::test::kEndOfChain && bytes.size() < e.size; ++guard) {
                // Mini sector n sits at n * 64 in the mini stream, with no header to skip.
                const size_t at = static_cast<size_t>(sector) * kMiniSectorSize;
                // The same three refusals as ReadChain: more links than the mini FAT has entries,
                // a sector outside the mini stream, or a sector with no mini FAT entry.
                if (guard > miniFat.size() / 4 || at + kMiniSectorSize > miniStream.size() ||
                    4 * static_cast<size_t>(sector) + 4 > miniFat.size()) {
                    error = "stream " + name + " mini chain broken";
                    return false;
                }
                bytes.insert(bytes.end(), miniStream.begin() + static_cast<std::ptrdiff_t>(at),
                             miniStream.begin() + static_cast<std::ptrdiff_t>(at + kMiniSectorSize));
                sector = U32At(miniFat, 4 * static_cast<size_t>(sector));
            }
            if (bytes.size() < e.size) {
                error = "stream " + name + " is short";
                return false;
            }
        }
        // Cuts the whole sectors down to the recorded size: a 100-byte stream reads two 64-byte
        // mini sectors, 128 bytes, and keeps 100.
        bytes.resize(static_cast<size_t>(e.size));
        streams[name] = std::string(bytes.begin(), bytes.end());
    }
    return true;
}

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c >= 0x80) {
            // Latin-1 bytes of the record texts, as their code points.
            out += static_cast<char>(0xC0 | (c >> 6));
            // The two UTF-8 bytes of a code point below 0x100: 0xE9 gives 0xC3, then 0xA9.
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// One entry of the scripts array. kind goes in without escaping, so callers pass only the plain
// words frame, clip and button.
std::string Script(const std::string& page, const char* kind, const std::string& where, const std::string& text) {
    return "{\"page\":" + Json(page) + ",\"kind\":\"" + kind + "\",\"where\":" + Json(where) + ",\"text\":" +
           Json(text) + "}";
}

// Builds the one JSON line for a file. It is an error object when the file or its streams cannot
// be read or a page cannot be walked, and otherwise it lists every script found. The first page
// that fails ends the file's output and drops the scripts already gathered.
std::string ScriptsOfFla(const std::string& path) {
    Bytes file;
    std::map<std::string, std::string> streams;
    std::string error;
    if (!tarq::test::ReadFileBytes(path, file)) error = "cannot read the file";
    else ReadStreams(file, streams, error);
    // Failure is told by a non-empty message, not by ReadStreams' return value.
    if (!error.empty()) return "{\"fla\":" + Json(path) + ",\"error\":" + Json(error) + "}";
    std::string scripts;
    // Joins the entries with commas, with none before the first.
    auto add = [&](const std::string& s) { scripts += (scripts.empty() ? "" : ",") + s; };
    // The map gives the pages in name order, so "Page 10" comes before "Page 2".
    for (const auto& [name, bytes] : streams) {
        // Only streams whose names begin with "Page " are pages.
        if (name.rfind("Page ", 0) != 0) continue;
        tarq::test::ElementPageWalker walker(bytes);
        tarq::test::WalkedPage page;
        if (!walker.WalkAndNumber(page))
            return "{\"fla\":" + Json(path) + ",\"error\":" + Json(name + ": " + walker.Error()) + "}";
        for (const auto& layer : page.layers) {
            // The layer named TARQ is skipped, so its frames give no scripts.
            if (layer.name == "TARQ") continue;
            // Frames are numbered from 1, and each frame record covers span frames: spans of 3 and
            // 2 put the second record at frame 4.
            uint32_t frame = 1;
            for (const auto& f : layer.frames) {
                if (f.script) add(Script(name, "frame", layer.name + " " + std::to_string(frame), SourceOfEntries(f.entries)));
                frame += f.span;
            }
        }
        // Clip handlers are listed per element in their order, each placed by the element id and
        // its events value.
        for (const auto& e : walker.elements) {
            for (size_t h = 0; h < e.clipActions.handlers.size(); ++h) {
                const auto& handler = e.clipActions.handlers[h];
                add(Script(name, "clip", std::to_string(e.id) + " " + std::to_string(handler.events),
                           SourceOfEntries(handler.entries)));
            }
            // A button's handlers sit between their heads (11) and ends (12).
            std::vector<tarq::test::ReadActionEntry> body;
            // Holds the events value of the last head, so a button with an end before any head
            // reports 0.
            uint32_t events = 0;
            for (const auto& a : e.buttonActions) {
                // A head statement starts a new body and takes its events from its first field.
                if (a.statement && a.code == 11) {
                    body.clear();
                    events = a.F[0];
                } else if (a.statement && a.code == 12) {
                    add(Script(name, "button", std::to_string(e.id) + " " + std::to_string(events), SourceOfEntries(body)));
                } else if (!a.statement && a.code == 12) {
                    add(Script(name, "button", std::to_string(e.id) + " " + std::to_string(events), SourceOfEntries(body)));
                } else {
                    body.push_back(a);
                }
            }
        }
    }
    return "{\"fla\":" + Json(path) + ",\"scripts\":[" + scripts + "]}";
}

}  // namespace

// Prints one line per file named on the command line and returns 0 even when some of the lines are
// errors. With no file named, it prints the usage and returns 2.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FLA...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) std::printf("%s\n", ScriptsOfFla(argv[i]).c_str());
    return 0;
}
