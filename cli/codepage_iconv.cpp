// Code page 936 natively, through iconv. Each direction has one descriptor,
// opened on first use; a character that does not come back as itself is
// refused, as Windows refuses a best fit under WC_NO_BEST_FIT_CHARS.
#include <errno.h>
#include <iconv.h>

#include <array>
#include <cstring>

#include "cli/codepage.h"

namespace vesperin::cli {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // All of `in` converted into `out` (at most `room` bytes); the number of
    // bytes written, or -1.
    int Run(const char* in, size_t inLength, char* out, size_t room) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return -1;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in);
        char* outPtr = out;
        size_t inLeft = inLength;
        size_t outLeft = room;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return -1;
        // Flush any shift state (none for these encodings, but the protocol asks for it).
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return -1;
        return static_cast<int>(room - outLeft);
    }

    // True when `byte` alone starts a character that needs more bytes.
    bool IsIncomplete(char byte) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = &byte;
        size_t inLeft = 1;
        char out[16];
        char* outPtr = out;
        size_t outLeft = sizeof out;
        return iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) && errno == EINVAL;
    }

private:
    iconv_t cd_;
};

Converter& ToCp936() {
    static Converter c("CP936", "UTF-32LE");
    return c;
}

Converter& FromCp936() {
    static Converter c("UTF-32LE", "CP936");
    return c;
}

void PutUtf32(char32_t c, char* out) {
    const uint32_t v = static_cast<uint32_t>(c);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

char32_t GetUtf32(const char* in) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[i]);
    return static_cast<char32_t>(v);
}

}  // namespace

bool DecodeCp936(std::string_view character, char32_t* codePoint) {
    if (character.empty() || character.size() > 2) return false;
    char out[16];
    if (FromCp936().Run(character.data(), character.size(), out, sizeof out) != 4) return false;
    *codePoint = GetUtf32(out);
    return true;
}

bool IsCp936LeadByte(uint8_t byte) {
    // iconv tells a byte that starts a character it has not seen the end of
    // (EINVAL) from one that is no character (EILSEQ). Asked once per byte.
    static const auto table = [] {
        std::array<bool, 256> lead{};
        Converter probe("UTF-32LE", "CP936");
        for (int b = 0x80; b < 0x100; ++b) lead[b] = probe.IsIncomplete(static_cast<char>(b));
        return lead;
    }();
    return table[byte];
}

bool EncodeCp936(char32_t codePoint, std::string* out) {
    char in[4];
    PutUtf32(codePoint, in);
    char bytes[16];
    const int n = ToCp936().Run(in, sizeof in, bytes, sizeof bytes);
    if (n < 1 || n > 2) return false;
    char32_t back = 0;
    if (!DecodeCp936(std::string_view(bytes, static_cast<size_t>(n)), &back) || back != codePoint) return false;
    out->append(bytes, static_cast<size_t>(n));
    return true;
}

}  // namespace vesperin::cli
