// The letters layer: what kind of letter a file is, a bare age letter and
// its chain, a round's stamp and the horizon rule, each at its edges.
#include <cstring>
#include <string>

#include "letters/age_letter.h"
#include "letters/horizon.h"
#include "letters/letter_kind.h"
#include "letters/round_stamp.h"
#include "runtime/datetime.h"
#include "strong/strong_file.h"
#include "tests/strong/strong_fixture.h"

namespace vesperin {
namespace {

// Wraps the string's bytes without copying, so the string must outlive the returned BytesRef; the
// size is narrowed to int32_t.
BytesRef Of(const std::string& s) {
    return BytesRef(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

// The chain hash as 64 hex characters, which is how ToHex prints the 32 bytes ReadAgeLetter takes
// from a tlock stanza; the cases compare against this text, not raw bytes.
const char kQuicknetHash[] = "52db9ba70e0cc0f6eaf7803dd07447a1f5477735fd3f661792ba94600c84e971";

// A header-only age file with a tlock stanza for `hash` and the stanzas
// given after it (lines, each ending in LF); the MAC is not checked here.
std::string TlockAge(const std::string& hash, const std::string& more = "") {
    // The tlock stanza names round 1000, which the readers' tests expect back, and the hash; its
    // body is three lines of 64, 64 and 43 characters, and `more` is placed after it, before the
    // "--- " line that closes the header and the short payload after it.
    return "age-encryption.org/v1\n-> tlock 1000 " + hash + "\n" + std::string(64, 'A') + "\n" + std::string(64, 'A') +
           "\n" + std::string(43, 'A') + "\n" + more + "--- " + std::string(43, 'A') + "\npayload";
}

// Every case goes through the one KindOfLetter call, so the footer outranks an age start, an
// armored age file counts as age even after leading blanks, and a footer missing its first byte is
// read as nothing at all.
TEST(LetterKind, OneRuleForEveryReader) {
    // Eight bytes and the marker text make the footer; the last case drops just its first byte to
    // show the whole of it is required.
    const std::string footer = std::string("\x01\x00\x00\x00\x01\x00\x00\x00", 8) + "VSPSTRG1";
    const struct {
        const char* name;
        std::string file;
        LetterKind kind;
    } cases[] = {
        {"the strong footer", "MZ" + std::string(100, 'x') + footer, LetterKind::kStrong},
        {"the footer wins over an age start", "age-encryption.org/v1\n" + footer, LetterKind::kStrong},
        {"an age file", TlockAge(kQuicknetHash), LetterKind::kAge},
        {"an age file of another version", "age-encryption.org/v2\nwhatever", LetterKind::kAge},
        {"armored", "  \n-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n-----END AGE ENCRYPTED FILE-----\n", LetterKind::kAge},
        {"a classic seal", "MZ" + std::string(100, 'x') + "@AAAabc@BBBdef@###", LetterKind::kClassic},
        {"a program", "MZ" + std::string(100, 'x'), LetterKind::kNone},
        {"text", "hello", LetterKind::kNone},
        {"empty", "", LetterKind::kNone},
        {"a footer cut short", footer.substr(1), LetterKind::kNone},
    };
    // Enums are cast to int so a failure prints numbers, and each failure names its case.
    for (const auto& c : cases) EXPECT_EQ(static_cast<int>(KindOfLetter(Of(c.file))), static_cast<int>(c.kind)) << c.name;
}

TEST(AgeLetter, ReadsTheLockAndNamesWhatIsBesideIt) {
    // A stanza line and its 43-character body; it appears twice in one case so the counts can show
    // two stanzas of the same type.
    const std::string x25519 = "-> X25519 " + std::string(43, 'B') + "\n" + std::string(43, 'A') + "\n";
    const std::string scrypt = "-> scrypt " + std::string(22, 'A') + " 18\n" + std::string(43, 'A') + "\n";
    const struct {
        const char* name;
        std::string file;
        AgeLetterProblem problem;
        int32_t otherTypes;
    } cases[] = {
        {"the lock alone", TlockAge(kQuicknetHash), AgeLetterProblem::kNone, 0},
        {"two other stanzas of two types", TlockAge(kQuicknetHash, x25519 + scrypt + x25519), AgeLetterProblem::kNone, 2},
        {"armor that does not read", "-----BEGIN AGE ENCRYPTED FILE-----\n!!!\n", AgeLetterProblem::kBadArmor, 0},
        {"another version", "age-encryption.org/v2\n-> tlock 1\n", AgeLetterProblem::kOtherVersion, 0},
        {"a header cut short", TlockAge(kQuicknetHash).substr(0, 60), AgeLetterProblem::kBadHeader, 0},
        {"a key's file, no lock",
         "age-encryption.org/v1\n" + x25519 + "--- " + std::string(43, 'A') + "\n", AgeLetterProblem::kNotTimelocked, 0},
    };
    // A fresh AgeLetter per case keeps one case's fields from reaching the next; the type count is
    // checked on failures too, where it must stay 0.
    for (const auto& c : cases) {
        AgeLetter letter;
        ReadAgeLetter(Of(c.file), &letter);
        EXPECT_EQ(static_cast<int>(letter.problem), static_cast<int>(c.problem)) << c.name;
        EXPECT_EQ(letter.others.typeCount, c.otherTypes) << c.name;
        // Round and hash are only meaningful once the header read without a problem.
        if (c.problem == AgeLetterProblem::kNone) {
            EXPECT_EQ(letter.round, 1000u) << c.name;
            EXPECT_EQ(ToHex(letter.chainHash, 32), kQuicknetHash) << c.name;
        }
    }
    // X25519, scrypt, X25519 gives two types in order of first appearance: X25519 counted 2,
    // scrypt counted 1, and types[0] holds the type's name as it appears in the file.
    AgeLetter letter;
    ReadAgeLetter(Of(TlockAge(kQuicknetHash, x25519 + scrypt + x25519)), &letter);
    ASSERT_EQ(letter.others.typeCount, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(letter.others.types[0].p), letter.others.types[0].n), "X25519");
    EXPECT_EQ(letter.others.counts[0], 2);
    EXPECT_EQ(letter.others.counts[1], 1);
}

// ChainOfAgeLetter succeeds for quicknet whatever the reader gives, and for another chain only
// when the given ChainInfo both carries that chain's hash and its hash matches its own fields;
// IsQuicknet then tells the two apart.
TEST(AgeLetter, ItsChainIsQuicknetOrAProvenOneTheReaderNamed) {
    ChainInfo other = QuicknetChain();
    // Shifting the genesis by 60 s and recomputing the hash gives a consistent chain that is not
    // quicknet.
    other.genesis += 60;
    ChainHashOf(other, other.hash);
    ChainInfo unproven = other;
    // The period changes after the hash was taken, so the hash is kept but no longer matches the
    // fields.
    unproven.period = 4;  // its hash no longer follows
    const std::string otherHash = ToHex(other.hash, 32);
    const struct {
        const char* name;
        std::string lockedTo;
        const ChainInfo* given;
        bool known;
        bool quicknet;
    } cases[] = {
        {"quicknet, nothing given", kQuicknetHash, nullptr, true, true},
        {"quicknet, another given", kQuicknetHash, &other, true, true},
        {"another chain, nothing given", otherHash, nullptr, false, false},
        {"another chain, given", otherHash, &other, true, false},
        {"another chain, given but not proven", ToHex(unproven.hash, 32), &unproven, false, false},
    };
    for (const auto& c : cases) {
        AgeLetter letter;
        ReadAgeLetter(Of(TlockAge(c.lockedTo)), &letter);
        ASSERT_EQ(letter.problem, AgeLetterProblem::kNone) << c.name;
        // Zero-initialised because it is only written, and only read, when the chain is known.
        ChainInfo chain{};
        EXPECT_EQ(ChainOfAgeLetter(letter, c.given, &chain), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(IsQuicknet(chain), c.quicknet) << c.name;
        }
    }
}

// 2029-12-31 16:00 UTC is already 1 January on the viewer's clock (GMT+8, as the horizon test
// states), so its stamp carries the 2030 date rather than 31 December.
TEST(RoundStamp, TheRoundsTimeOnTheViewersClock) {
    const struct {
        int64_t utc;
        const char* stamp;  // GBK
    } cases[] = {
        {SecondsFromFields(DateTimeFields{2030, 1, 1, 0, 0, 0}), "2030\xC4\xEA" "1\xD4\xC2" "1\xC8\xD5" "8\xCA\xB1"},
        {SecondsFromFields(DateTimeFields{2029, 12, 31, 16, 0, 0}), "2030\xC4\xEA" "1\xD4\xC2" "1\xC8\xD5"},
        {kLatestRoundTime, "9999\xC4\xEA" "12\xD4\xC2" "31\xC8\xD5"},
    };
    // The stamp is compared as a C string, with the UTC seconds printed on failure.
    for (const auto& c : cases) EXPECT_STREQ(StampOfRoundTime(c.utc).c_str(), c.stamp) << c.utc;
    // Past the calendar: its last second, never a wrapped date.
    EXPECT_EQ(std::string(StampOfRoundTime(INT64_MAX).c_str()).substr(0, 5), "10000");
}

TEST(Horizon, CountsCalendarYearsOnTheViewersClock) {
    // 2026-12-13 10:00 on the viewer's clock.
    const int64_t now = SecondsFromFields(DateTimeFields{2026, 12, 13, 2, 0, 0});
    // Builds UTC times at minute 0, with the second as the last argument so each boundary case can
    // step exactly one second past it.
    const auto at = [](int32_t year, int32_t month, int32_t day, int32_t hour, int32_t second) {
        return SecondsFromFields(DateTimeFields{year, month, day, hour, 0, second});
    };
    const struct {
        const char* name;
        int64_t opening;
        StrongHorizon horizon;
    } cases[] = {
        {"now", now, StrongHorizon::kNear},
        {"in the past", now - 86400, StrongHorizon::kNear},
        {"3 years to the second", at(2029, 12, 13, 2, 0), StrongHorizon::kNear},
        {"3 years and a second", at(2029, 12, 13, 2, 1), StrongHorizon::kFar},
        {"10 years to the second", at(2036, 12, 13, 2, 0), StrongHorizon::kFar},
        {"10 years and a second", at(2036, 12, 13, 2, 1), StrongHorizon::kTooFar},
        {"the calendar's last round", kLatestRoundTime, StrongHorizon::kTooFar},
    };
    // The edges: an opening now or in the past is kNear, three calendar years to the second is
    // kNear and one second more kFar, ten years to the second is kFar and one second more kTooFar.
    for (const auto& c : cases) EXPECT_EQ(static_cast<int>(HorizonOf(c.opening, now)), static_cast<int>(c.horizon)) << c.name;
    // 29 February: the same day three years on is 28 February.
    const int64_t leap = SecondsFromFields(DateTimeFields{2028, 2, 29, 0, 0, 0});
    // Three years after 29 February 2028 has no 29 February, so the limit falls at 28 February
    // 2031 00:00 and one second later is kFar.
    EXPECT_EQ(HorizonOf(SecondsFromFields(DateTimeFields{2031, 2, 28, 0, 0, 0}), leap), StrongHorizon::kNear);
    EXPECT_EQ(HorizonOf(SecondsFromFields(DateTimeFields{2031, 2, 28, 0, 0, 1}), leap), StrongHorizon::kFar);
    // The viewer's clock decides the day: 16:00 UTC is the next day in GMT+8.
    const int64_t evening = SecondsFromFields(DateTimeFields{2028, 2, 28, 16, 0, 0});  // 29 February, 00:00 GMT+8
    // Local 29 February 00:00 maps three years on to local 28 February 00:00, which is 27 February
    // 16:00 UTC; that second is kNear and the next is kFar.
    EXPECT_EQ(HorizonOf(SecondsFromFields(DateTimeFields{2031, 2, 27, 16, 0, 0}), evening), StrongHorizon::kNear);
    EXPECT_EQ(HorizonOf(SecondsFromFields(DateTimeFields{2031, 2, 27, 16, 0, 1}), evening), StrongHorizon::kFar);
    // Near the calendar's end nothing overflows: everything is within.
    EXPECT_EQ(HorizonOf(kLatestRoundTime, kLatestRoundTime - 86400), StrongHorizon::kNear);
}

TEST(Horizon, TheOpeningRoundNeverFallsPastTheCalendar) {
    // Quicknet's rounds fall every 3 s from its genesis, and one falls on
    // kLatestRoundTime itself; with a 7 s period the last one falls 6 s
    // before it, so the moment kLatestRoundTime, though within the calendar,
    // has no round left.
    const ChainInfo quicknet = QuicknetChain();
    ChainInfo sevens = quicknet;
    sevens.period = 7;
    // Rounds are numbered from 1 at genesis with one every 3 s, so round(t) = (t - genesis) / 3 +
    // 1, exact here because a round falls on kLatestRoundTime itself.
    const uint64_t last = static_cast<uint64_t>((kLatestRoundTime - quicknet.genesis) / 3 + 1);
    const struct {
        const char* name;
        const ChainInfo* chain;
        int64_t opening;
        bool within;
        uint64_t round;
        int64_t roundUtc;
    } cases[] = {
        {"before genesis", &quicknet, 0, true, 1, quicknet.genesis},
        {"at genesis", &quicknet, quicknet.genesis, true, 1, quicknet.genesis},
        {"a second after: the next round", &quicknet, quicknet.genesis + 1, true, 2, quicknet.genesis + 3},
        {"a second before the last round", &quicknet, kLatestRoundTime - 1, true, last, kLatestRoundTime},
        {"the last round's moment", &quicknet, kLatestRoundTime, true, last, kLatestRoundTime},
        {"a second after it", &quicknet, kLatestRoundTime + 1, false, 0, 0},
        {"a day after it", &quicknet, kLatestRoundTime + 86400, false, 0, 0},
        {"the end of int64", &quicknet, INT64_MAX, false, 0, 0},
        {"7 s rounds: the last one's moment", &sevens, kLatestRoundTime - 1, true,
         static_cast<uint64_t>((kLatestRoundTime - 1 - quicknet.genesis) / 7 + 1), kLatestRoundTime - 1},
        {"7 s rounds: the calendar's last second has none", &sevens, kLatestRoundTime, false, 0, 0},
    };
    // Both outputs start at 0, and every case that returns false expects them still at 0
    // afterwards.
    for (const auto& c : cases) {
        uint64_t round = 0;
        int64_t roundUtc = 0;
        // Any opening at or before genesis gives round 1 at genesis; any other rounds up to the
        // next round's moment, so genesis + 1 gives round 2 at genesis + 3, and kLatestRoundTime -
        // 1 gives the last round.
        EXPECT_EQ(OpeningRound(*c.chain, c.opening, &round, &roundUtc), c.within) << c.name;
        EXPECT_EQ(round, c.round) << c.name;
        EXPECT_EQ(roundUtc, c.roundUtc) << c.name;
    }
}

}  // namespace
}  // namespace vesperin
