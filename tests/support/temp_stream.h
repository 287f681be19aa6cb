// A read-write stream in a temporary file, as the writers get from the driver, and helpers
// to build and compare expected bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarq::test {

class TempStream {
public:
    // std::tmpfile may return null; the destructor then skips fclose, and get() hands the null on.
    TempStream() : fp_(std::tmpfile()) {}
    ~TempStream() {
        if (fp_) std::fclose(fp_);
    }
    TempStream(const TempStream&) = delete;
    TempStream& operator=(const TempStream&) = delete;

    FILE* get() const { return fp_; }
    operator FILE*() const { return fp_; }

    // Everything written so far; the write position is kept.
    std::string Bytes() const {
        // Flushed first so buffered writes reach the file before its size is measured.
        std::fflush(fp_);
        const long back = std::ftell(fp_);
        std::fseek(fp_, 0, SEEK_END);
        const long size = std::ftell(fp_);
        // A negative ftell result gives an empty string.
        std::string out(static_cast<size_t>(size < 0 ? 0 : size), '\0');
        std::fseek(fp_, 0, SEEK_SET);
        const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), fp_);
        // Shrinks to what fread returned, in case fewer bytes came back than the size.
        out.resize(got);
        // Restores the caller's position so writing continues where it left off.
        std::fseek(fp_, back, SEEK_SET);
        return out;
    }

private:
    FILE* fp_;
};

// Little-endian bytes for expected values in tests.
class LeBytes {
public:
    LeBytes& u8(uint32_t v) {
        s_.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    // Both are built from u8, low byte first; e.g. u32(0x01020304) gives 04 03 02 01.
    LeBytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    LeBytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    LeBytes& zeros(size_t n) {
        s_.append(n, '\0');
        return *this;
    }
    LeBytes& text(std::string_view t) {
        s_.append(t);
        return *this;
    }
    // "01 0A FF" style.
    LeBytes& hex(std::string_view h) {
        // Spaces are skipped; every other position takes two hex digits, so "0A FF" gives 0x0A,
        // 0xFF.
        for (size_t i = 0; i < h.size();) {
            if (h[i] == ' ') {
                ++i;
                continue;
            }
            s_.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
        return *this;
    }
    const std::string& str() const { return s_; }
    operator const std::string&() const { return s_; }
    operator std::string_view() const { return s_; }

private:
    std::string s_;
};

// Uses the same layout hex() reads: uppercase pairs with single spaces, e.g. bytes 0x0A 0xFF give
// "0A FF".
inline std::string Hex(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

}  // namespace tarq::test
