// Writes the skin's bitmaps from skin/skin.txt: make_skin <skin.txt> <program folder>.
// Each "image" line starts a picture of its size; the lines after it draw on it, in order.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "platform/bitmap/bmp_file.h"
#include "platform/text/skin_text.h"

namespace {

using tarq::SkinImage;
// Every canvas holds 512 x 512 pixels, whatever the size of its picture; rows lie kCanvas apart,
// so an image line's width and height must each be 1 to 512.
constexpr int kCanvas = 512;

// One picture being drawn: an empty path means no image line has come yet, and Flush then writes
// nothing.
struct Canvas {
    std::string path;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kCanvas * kCanvas, 0);

    // Pixels outside width x height are dropped, so a step may draw partly off the picture: on a
    // 10 x 10 image, Set(12, 3) changes nothing.
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[y * kCanvas + x] = c;
    }
    void Fill(int x, int y, int w, int h, uint32_t c) {
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) Set(col, row, c);
    }
    // The right and bottom edges are drawn after the top and left ones, so the top-right and
    // bottom-left corners take bottomRight.
    void Frame(int x, int y, int w, int h, uint32_t topLeft, uint32_t bottomRight) {
        Fill(x, y, w, 1, topLeft);
        Fill(x, y, 1, h, topLeft);
        Fill(x + w - 1, y, 1, h, bottomRight);
        Fill(x, y + h - 1, w, 1, bottomRight);
    }
};

// Blends the three low bytes alone, rounding each one, and leaves the top byte zero: Mix(0x000000,
// 0x0000FF, 0.5) gives 127.5 in the low byte, rounded to 128, so 0x000080.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double v = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
        out |= static_cast<uint32_t>(std::lround(v)) << shift;
    }
    return out;
}

// Copies the width x height corner of the 512-wide buffer, row by row, into a packed image and
// returns whether the BMP write succeeded.
bool Flush(const Canvas& canvas) {
    if (canvas.path.empty()) return true;
    SkinImage image;
    image.width = canvas.width;
    image.height = canvas.height;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) image.pixels.push_back(canvas.pixels[y * kCanvas + x]);
    return tarq::WriteBmpFile(canvas.path, image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_skin <skin.txt> <program folder>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "make_skin: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string folder = argv[2];
    ::mkdir((folder + "/Skin").c_str(), 0755);
    // The face may be null; caption steps then draw nothing and are not reported as errors.
    std::unique_ptr<tarq::TextFace> face = tarq::LoadSystemFace("DejaVu Sans", 12);
    Canvas canvas;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string op;
        words >> op;
        int x = 0, y = 0, w = 0, h = 0;
        std::string first, second;
        // Empty or non-hex text makes stoul throw, which is caught below as a step that cannot be
        // read. A missing number reads as 0 and is not reported.
        auto colour = [](const std::string& hex) { return static_cast<uint32_t>(std::stoul(hex, nullptr, 16)); };
        try {
            if (op == "image") {
                std::string name;
                words >> name >> w >> h;
                // The previous picture is written before this line's size is checked, so a bad
                // image line still leaves the earlier file on disk.
                if (!Flush(canvas)) {
                    std::fprintf(stderr, "make_skin: cannot write %s\n", canvas.path.c_str());
                    return 1;
                }
                if (w <= 0 || h <= 0 || w > kCanvas || h > kCanvas) throw std::runtime_error("size");
                // A fresh Canvas starts with every pixel zero.
                canvas = Canvas{};
                canvas.path = folder + "/" + name;
                canvas.width = w;
                canvas.height = h;
            } else if (op == "fill") {
                words >> x >> y >> w >> h >> first;
                canvas.Fill(x, y, w, h, colour(first));
            } else if (op == "frame" || op == "bevel") {
                words >> x >> y >> w >> h >> first;
                if (op == "bevel") words >> second;
                canvas.Frame(x, y, w, h, colour(first), colour(op == "bevel" ? second : first));
            } else if (op == "gradient") {
                words >> x >> y >> w >> h >> first >> second;
                // Row 0 gets the first colour and the last row the second: with h = 3, t is 0, 0.5
                // and 1. With h = 1 only the first colour is drawn.
                for (int row = 0; row < h; ++row)
                    canvas.Fill(x, y + row, w, 1, Mix(colour(first), colour(second), h > 1 ? row / (h - 1.0) : 0));
            } else if (op == "box") {
                // An empty check box, 11 x 11, with a sunken edge.
                words >> x >> y >> first;
                canvas.Fill(x, y, 11, 11, colour(first));
                canvas.Frame(x, y, 11, 11, 0x202428, 0xA0A8B0);
            } else if (op == "check") {
                words >> x >> y >> first;
                // Each point is set together with the pixel below it, which makes the mark two
                // pixels thick.
                const int marks[][2] = {{2, 5}, {3, 6}, {4, 7}, {5, 6}, {6, 5}, {7, 4}, {8, 3}};
                for (const auto& m : marks)
                    for (int t = 0; t < 2; ++t) canvas.Set(x + m[0], y + m[1] + t, colour(first));
            } else if (op == "triangle") {
                // Pointing up or down inside w x h, centred.
                std::string direction;
                words >> x >> y >> w >> h >> first >> direction;
                // With w = 7 and h = 10, rows = 4, with widths 1, 3, 5 and 7 for up; the triangle
                // starts (10 - 4) / 2 = 3 rows down.
                const int rows = std::min(h, (w + 1) / 2);
                for (int row = 0; row < rows; ++row) {
                    const int half = direction == "up" ? row : rows - 1 - row;
                    canvas.Fill(x + w / 2 - half, y + (h - rows) / 2 + row, 2 * half + 1, 1, colour(first));
                }
            } else if (op == "caption") {
                words >> x >> y >> first;
                std::string text;
                std::getline(words, text);
                // Leading spaces after the colour are removed; text of spaces alone becomes empty,
                // because erase from npos clears the whole string.
                text.erase(0, text.find_first_not_of(' '));
                if (face) {
                    tarq::WrappedText wrapped;
                    wrapped.Layout(*face, text, kCanvas * 4);
                    // The picture's rectangle and the 512-pixel row stride are passed along with
                    // the buffer.
                    tarq::DrawWrappedText(*face, wrapped, 12, x, y, colour(first),
                                          {0, 0, canvas.width, canvas.height}, canvas.pixels.data(), kCanvas);
                }
            } else {
                throw std::runtime_error("unknown step");
            }
        } catch (const std::exception&) {
            // Every exception from a step stops the run here; pictures already written stay on
            // disk.
            std::fprintf(stderr, "make_skin: %s:%d: cannot read the step\n", argv[1], lineNumber);
            return 1;
        }
    }
    // The last picture has no image line after it, so it is written here.
    if (!Flush(canvas)) {
        std::fprintf(stderr, "make_skin: cannot write %s\n", canvas.path.c_str());
        return 1;
    }
    return 0;
}
