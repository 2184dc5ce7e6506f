// The strong file's reader on any bytes. Properties: a file that reads has
// its parts inside it, in order, with the footer's lengths; its tail's
// fields are within their ranges; built again from its parts it is the same
// file byte for byte (one layout, one way to write it).
#include <string>

#include "fuzz_support.h"
#include "strong/strong_file.h"

namespace vesperin::fuzz {
namespace {

void CheckInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    const BytesRef file(size > 0 ? data : nullptr, static_cast<int32_t>(size));
    StrongFile strong;
    ReadStrongFile(file, &strong);
    if (strong.problem != StrongFileProblem::kNone) return;
    FUZZ_CHECK(strong.viewerImage.p == file.p && strong.viewerImage.n >= kMinViewerImageBytes);
    FUZZ_CHECK(strong.ageFile.p == file.p + strong.viewerImage.n && strong.ageFile.n > 0);
    const StrongTail& t = strong.tail;
    FUZZ_CHECK(t.chain.genesis >= 1 && t.chain.period >= 1 && t.chain.period <= kMaxPeriod);
    FUZZ_CHECK(t.relayCount >= 1 && t.relayCount <= kMaxRelays);
    for (int32_t i = 0; i < t.relayCount; ++i) FUZZ_CHECK(IsRelayUrl(t.relays[i]));
    const ByteSet rebuilt = AssembleStrongFile(strong.viewerImage, strong.ageFile, t);
    FUZZ_CHECK(SameBytes(rebuilt, file));
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
