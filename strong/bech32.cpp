// Bech32: BIP 173's polymod checksum over the expanded HRP and the 5-bit
// groups. Each step is one pass over the text, so the work is linear in it.
#include "strong/bech32.h"

#include "strong/secrets.h"

namespace vesperin {
namespace {

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr int32_t kChecksumCharacters = 6;

uint32_t Polymod(uint32_t check, uint32_t value) {
    static const uint32_t kGenerator[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    const uint32_t top = check >> 25;
    check = ((check & 0x1ffffff) << 5) ^ value;
    for (int i = 0; i < 5; ++i) {
        if ((top >> i) & 1) check ^= kGenerator[i];
    }
    return check;
}

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }
bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(uint8_t c) { return c >= 'a' && c <= 'z'; }

// The checksum state after the expanded HRP: the high bits of its
// characters, a zero, then their low five bits, all of the lower-case form.
uint32_t HrpChecksum(BytesRef hrp) {
    uint32_t check = 1;
    for (int32_t i = 0; i < hrp.n; ++i) check = Polymod(check, Lower(hrp.p[i]) >> 5);
    check = Polymod(check, 0);
    for (int32_t i = 0; i < hrp.n; ++i) check = Polymod(check, Lower(hrp.p[i]) & 31);
    return check;
}

// The 5-bit value of a data character in either case, or -1.
int32_t DataValue(uint8_t c) {
    const uint8_t lower = Lower(c);
    for (int32_t v = 0; v < 32; ++v) {
        if (static_cast<uint8_t>(kCharset[v]) == lower) return v;
    }
    return -1;
}

Bech32Decoded Refused(Bech32Problem problem, BytesRef hrp, uint8_t* out, int32_t written) {
    WipeBytes(out, written);
    return Bech32Decoded{problem, hrp, 0};
}

}  // namespace

int32_t Bech32MaxDataBytes(int32_t textLength) {
    return textLength < 8 ? 0 : static_cast<int32_t>((static_cast<int64_t>(textLength) - 8) * 5 / 8);
}

Bech32Decoded Bech32Decode(BytesRef text, uint8_t* out, int32_t room) {
    bool upper = false;
    bool lower = false;
    int32_t separator = -1;
    for (int32_t i = 0; i < text.n; ++i) {
        upper = upper || IsUpper(text.p[i]);
        lower = lower || IsLower(text.p[i]);
        if (text.p[i] == '1') separator = i;
    }
    if (upper && lower) return Bech32Decoded{Bech32Problem::kMixedCase, BytesRef(), 0};
    if (separator < 1 || separator + 1 + kChecksumCharacters > text.n) {
        return Bech32Decoded{Bech32Problem::kNoSeparator, BytesRef(), 0};
    }
    const BytesRef hrp(text.p, separator);
    for (int32_t i = 0; i < hrp.n; ++i) {
        if (hrp.p[i] < 33 || hrp.p[i] > 126) return Bech32Decoded{Bech32Problem::kBadHrp, BytesRef(), 0};
    }

    // The data groups, eight bits at a time into `out` as they come; the
    // checksum's six groups go through the polymod only.
    uint32_t check = HrpChecksum(hrp);
    const int32_t groups = text.n - separator - 1 - kChecksumCharacters;
    uint32_t acc = 0;
    int32_t bits = 0;
    int32_t written = 0;
    for (int32_t g = 0; g < groups + kChecksumCharacters; ++g) {
        const int32_t v = DataValue(text.p[separator + 1 + g]);
        if (v < 0) return Refused(Bech32Problem::kBadCharacter, hrp, out, written);
        check = Polymod(check, static_cast<uint32_t>(v));
        if (g >= groups) continue;
        acc = ((acc << 5) | static_cast<uint32_t>(v)) & 0xFFF;  // at most 12 bits are ever pending
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            if (written == room) return Refused(Bech32Problem::kNoRoom, hrp, out, written);
            out[written++] = static_cast<uint8_t>(acc >> bits);
        }
    }
    if (check != 1) return Refused(Bech32Problem::kBadChecksum, hrp, out, written);
    // What is left over must be the zero padding of the last byte, short of a group.
    if (bits >= 5 || (acc & ((1u << bits) - 1)) != 0) return Refused(Bech32Problem::kBadPadding, hrp, out, written);
    return Bech32Decoded{Bech32Problem::kNone, hrp, written};
}

int32_t Bech32EncodedLength(int32_t hrpLength, int32_t dataLength) {
    return hrpLength + 1 + static_cast<int32_t>((static_cast<int64_t>(dataLength) * 8 + 4) / 5) + kChecksumCharacters;
}

void Bech32Encode(BytesRef hrp, BytesRef data, bool upperCase, char* out) {
    const auto put = [upperCase](uint8_t c) {
        if (!upperCase) return static_cast<char>(Lower(c));
        return static_cast<char>(IsLower(c) ? c - 32 : c);
    };
    int32_t n = 0;
    for (int32_t i = 0; i < hrp.n; ++i) out[n++] = put(hrp.p[i]);
    out[n++] = '1';
    uint32_t check = HrpChecksum(hrp);
    uint32_t acc = 0;
    int32_t bits = 0;
    const auto group = [&](uint32_t v) {
        check = Polymod(check, v);
        out[n++] = put(static_cast<uint8_t>(kCharset[v]));
    };
    for (int32_t i = 0; i < data.n; ++i) {
        acc = ((acc << 8) | data.p[i]) & 0xFFF;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            group((acc >> bits) & 31);
        }
    }
    if (bits > 0) group((acc << (5 - bits)) & 31);
    for (int i = 0; i < kChecksumCharacters; ++i) check = Polymod(check, 0);
    check ^= 1;
    for (int i = 0; i < kChecksumCharacters; ++i) {
        out[n++] = put(static_cast<uint8_t>(kCharset[(check >> (5 * (5 - i))) & 31]));
    }
}

}  // namespace vesperin
