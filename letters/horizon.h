// How far ahead a strong letter may open: one rule, here, that the builder,
// the command line and the page present in their own words and never
// decide differently.
//
// A strong letter lives as long as the drand network publishes its chain,
// and its maintainers speak of a horizon of a few years: drand's earlier
// fastnet was shut down in 2024, and every letter locked to it can never be
// opened. Beyond kStrongWarnYears the sealer is told that the risk is
// greater (and that the classic seal is worth considering); beyond
// kStrongLimitYears the strong seal is refused, since nobody can say the
// network will run that long and a letter whose round never comes is lost
// for good, unless the sealer keeps a recovery key, with which the letter
// can always be rescued: then it is a warning. The classic seal takes any
// date.
//
// A recovery key lifts the 10 years, but not the calendar's end: no round
// may fall after kLatestRoundTime (strong/chain.h), the last moment the
// viewers, the command line and the page can show. OpeningRound is the one
// question every front end asks of a moment before it says anything more.
#pragma once
#include <cstdint>

#include "strong/chain.h"

namespace vesperin {

inline constexpr int32_t kStrongWarnYears = 3;
inline constexpr int32_t kStrongLimitYears = 10;

enum class StrongHorizon {
    kNear,    // within kStrongWarnYears
    kFar,     // beyond kStrongWarnYears: sealed after a warning
    kTooFar,  // beyond kStrongLimitYears: refused
};

// Whether a strong seal may open that far ahead: always within the limit,
// and beyond it only with a recovery key, which the sealer keeps and which
// opens the letter whether or not drand still runs (then only a warning).
inline bool HorizonAllows(StrongHorizon horizon, bool recoveryKey) {
    return horizon != StrongHorizon::kTooFar || recoveryKey;
}

// Where the opening moment lies from `now` (both seconds since 1970 UTC),
// counted on the viewer's clock (GMT+8) in calendar years: the same day and
// time of day `years` later (28 February for a 29 February that year lacks)
// is still within.
StrongHorizon HorizonOf(int64_t openingUtc, int64_t nowUtc);

// The round of `chain` a strong letter meant to open at `openingUtc`
// (seconds since 1970 UTC) is locked to, the first at or after that moment
// (never a second early), and that round's time. False, with both left as
// they were, when that time would lie after kLatestRoundTime: 9999-12-31
// 00:00 on the viewer's clock is the latest a strong letter can open, and
// such a moment is refused before anything is made.
bool OpeningRound(const ChainInfo& chain, int64_t openingUtc, uint64_t* round, int64_t* roundUtc);

}  // namespace vesperin
