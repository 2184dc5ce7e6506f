// The viewer's reading path on a sealed file's bytes: payload body, header
// cipher, seal header, stored password and unlock stamp, the unlock decision
// against a network time, the password comparison and the message. Then the
// writer's side: a file built from parts of the input reads back exactly
// whenever the builder would have accepted those parts.
//
// Input: the whole input is the file. A parameter block at its end (see
// ParamReader; the seeds put it after "@###", where the reader ignores it)
// gives:
//   flags       bits 0-1: how the network time is made (see NetworkTime)
//               bit 2: the stamp for the rebuilt file is a date-time text
//                      made from the time bits rather than the stamp string
//   time bits   8 bytes
//   entry       short string: what the reader types at the prompt
//   password    short string: as typed in the builder
//   stamp       short string
//   message     long string
//   image       long string: the viewer image ("@" bytes left out, so it
//               holds no marker)
//   ticks       4 bytes: the tick count that seeds the salts
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "runtime/datetime.h"
#include "seal/cipher.h"
#include "seal/nettime.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"
#include "seal/unlock.h"

namespace vesperin::fuzz {
namespace {

constexpr double kOneSecond = 1.0 / 86400;

struct Params {
    uint8_t flags;
    uint64_t timeBits;
    std::string entry, password, stamp, message, image;
    uint32_t ticks;
};

Params ReadParams(const uint8_t* data, size_t size) {
    ParamReader in(data, size);
    Params p;
    p.flags = in.Byte();
    p.timeBits = in.U64();
    p.entry = WithoutZeros(in.ShortString());
    p.password = WithoutZeros(in.ShortString());
    p.stamp = WithoutZeros(in.ShortString());
    p.message = WithoutZeros(in.LongString());
    for (char c : in.LongString()) {
        if (c != '@') p.image += c;
    }
    p.ticks = in.U32();
    return p;
}

// The network time the decision is taken against.
DateTime NetworkTime(const Params& p, TextRef unlockStamp) {
    const uint64_t b = p.timeBits;
    switch (p.flags & 3) {
        case 0: {  // any double at all, NaN and infinities included
            double v;
            std::memcpy(&v, &b, sizeof v);
            return v;
        }
        case 1:  // exactly the moment the stamp names
            return TextToDateTime(unlockStamp);
        case 2: {  // through the Date header, as the viewer gets it
            static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                                  "Aug", "Sep", "Oct", "Nov", "Dec", "APR"};
            char header[160];
            std::snprintf(header, sizeof header,
                          "HTTP/1.1 200 OK\r\nServer: t\r\nDate: Thu, %02u %s %04u %02u:%02u:%02u GMT\r\n\r\n",
                          static_cast<unsigned>(b % 32), kMonths[(b >> 8) % 13],
                          static_cast<unsigned>(1900 + (b >> 16) % 300), static_cast<unsigned>((b >> 32) % 25),
                          static_cast<unsigned>((b >> 40) % 61), static_cast<unsigned>((b >> 48) % 61));
            return ParseNetworkDate(header).value;
        }
        default: {  // a day from 100 to 9999 with some time of day
            const double days = static_cast<double>(static_cast<int64_t>(b % 3700000) - 700000);
            const double fraction = static_cast<double>((b >> 32) & 0xFFFF) / 65536.0;
            return days >= 0 ? days + fraction : -(-days + fraction);
        }
    }
}

// A stamp of the form the builder writes: the date-time text of a moment.
std::string StampFromBits(uint64_t b) {
    const DateTime v = ComposeDateTime(static_cast<int32_t>(1 + b % 9999), static_cast<int32_t>(1 + (b >> 16) % 12),
                                       static_cast<int32_t>(1 + (b >> 24) % 28), static_cast<int32_t>((b >> 32) % 24),
                                       static_cast<int32_t>((b >> 40) % 60), static_cast<int32_t>((b >> 48) % 60));
    return Str(DateTimeToText(v));
}

// What the reader cut out of any file: the markers bound every field.
void CheckContents(const SealContents& seal, BytesRef file) {
    const std::string body = Str(seal.payloadBody);
    const std::string password = Str(seal.storedPassword);
    const std::string stamp = Str(seal.unlockStamp);
    if (!body.empty()) FUZZ_CHECK(static_cast<int64_t>(body.size()) + 8 <= file.n);
    FUZZ_CHECK(!Contains(body, "@###"));
    // Both come out of a deciphered Text, which holds no zero byte.
    FUZZ_CHECK(!HasZeroByte(seal.storedPassword));
    FUZZ_CHECK(!HasZeroByte(seal.unlockStamp));
    // Each ends at the first closing marker after its start.
    FUZZ_CHECK(!Contains(password, "----"));
    FUZZ_CHECK(!Contains(stamp, "|"));
    // Deciphering yields at most one byte per hex pair of the header cipher.
    FUZZ_CHECK(password.size() + stamp.size() <= body.size() / 2);
}

void CheckDecision(TextRef stored, TextRef stamp, DateTime now) {
    const StartAction action = DecideStart(stored, stamp, now);
    const bool noPassword = CompareTexts(stored, kNoPasswordMark) == 0;
    if (action == StartAction::kOpenMessage) FUZZ_CHECK(noPassword);
    if (action == StartAction::kAskPassword) FUZZ_CHECK(!noPassword);

    DateTime moment = 0.0;
    if (!TryTextToDateTime(stamp, &moment)) {
        // An unreadable stamp is the earliest date-time: always due, even
        // against a time that is not a number.
        FUZZ_CHECK(action != StartAction::kTooEarly);
        return;
    }
    // The moment itself is due; one second before it is not.
    FUZZ_CHECK(DecideStart(stored, stamp, moment) != StartAction::kTooEarly);
    if (moment >= 1.0 && moment <= kLatestDateTime) {
        FUZZ_CHECK(DecideStart(stored, stamp, moment - kOneSecond) == StartAction::kTooEarly);
    }
    // A failed network time (0) never opens a stamp after 30 December 1899.
    if (moment > 0.0) FUZZ_CHECK(DecideStart(stored, stamp, 0.0) == StartAction::kTooEarly);
}

void CheckPassword(const std::string& stored, const std::string& entry) {
    const bool accepted = IsPasswordAccepted(stored.c_str(), entry.c_str());
    // Blanks around the entry never matter.
    const std::string padded = "\xA1\xA1 " + entry + " ";
    FUZZ_CHECK(IsPasswordAccepted(stored.c_str(), padded.c_str()) == accepted);
    // A stored password the builder could have written (trimmed) opens with
    // itself.
    if (Str(TrimBoth(stored.c_str())) == stored) FUZZ_CHECK(IsPasswordAccepted(stored.c_str(), stored.c_str()));
}

void ReadAnyFile(BytesRef file, const Params& p) {
    const SealContents seal = ReadSeal(file);
    CheckContents(seal, file);
    const Text stored = BytesToText(seal.storedPassword);
    const Text stamp = BytesToText(seal.unlockStamp);
    CheckDecision(stored, stamp, NetworkTime(p, stamp));
    CheckPassword(Str(stored), p.entry);
    const Text message = ReadSealedMessage(seal.payloadBody);
    FUZZ_CHECK(TextLength(message) <= seal.payloadBody.Length() / 2);
}

// A file built from the parts reads back as written, whenever the builder
// would have sealed them (CheckSeal accepts the password and the stamp).
void RoundTrip(const Params& p, BytesRef input) {
    const std::string stamp = (p.flags & 4) ? StampFromBits(p.timeBits) : p.stamp;
    native::SetTickCount(p.ticks);
    const Text header = BuildSealHeader(p.password.c_str(), stamp.c_str());
    const ByteSet file = BuildSealedFile(Bytes(p.image), header, p.message.c_str());
    const int64_t expectedLength = static_cast<int64_t>(p.image.size()) + 20 + 2 * TextLength(header) +
                                   2 * static_cast<int64_t>(p.message.size());
    FUZZ_CHECK(file.Length() == expectedLength);

    DateTime moment = 0.0;
    if (!TryTextToDateTime(stamp.c_str(), &moment)) return;
    if (CheckSeal(p.password.c_str(), stamp.c_str(), moment) != SealRefusal::kNone) {
        return;
    }
    FUZZ_CHECK(VerifySealedFile(file, Bytes(p.image), p.password.c_str(), stamp.c_str(), p.message.c_str()));

    // The viewer's side, with any bytes after the payload (the input itself).
    const BytesRef parts[] = {file, input};
    const ByteSet extended = JoinBytes(parts, 2);
    const SealContents seal = ReadSeal(extended);
    const Text stored = BytesToText(seal.storedPassword);
    const Text trimmed = TrimBoth(p.password.c_str());
    FUZZ_CHECK(Str(stored) == (trimmed.IsEmpty() ? std::string(kNoPasswordMark) : Str(trimmed)));
    FUZZ_CHECK(Str(seal.unlockStamp) == stamp);
    FUZZ_CHECK(Str(ReadSealedMessage(seal.payloadBody)) == p.message);

    const StartAction action = DecideStart(stored, BytesToText(seal.unlockStamp), moment);
    FUZZ_CHECK(action == (trimmed.IsEmpty() ? StartAction::kOpenMessage : StartAction::kAskPassword));
    if (!trimmed.IsEmpty()) FUZZ_CHECK(IsPasswordAccepted(stored, p.password.c_str()));
}

void CheckInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return;
    const BytesRef input(size > 0 ? data : nullptr, static_cast<int32_t>(size));
    const Params p = ReadParams(data, size);
    ReadAnyFile(input, p);
    RoundTrip(p, input);
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
