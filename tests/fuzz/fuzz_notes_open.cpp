// Opening a notes file of arbitrary bytes: no crash, at most one byte per
// hex pair, and whatever Save writes for a text opens as that text again, also
// with anything after a zero byte appended.
//
// Input: the whole input is the file; with its zero bytes left out it is
// also the text saved.
#include <string>

#include "fuzz_support.h"
#include "runtime/host_native.h"
#include "seal/notes.h"

namespace vesperin::fuzz {
namespace {

void CheckInput(const uint8_t* data, size_t size) {
    const BytesRef file(size > 0 ? data : nullptr, static_cast<int32_t>(size));
    const Text opened = NotesTextFromFile(file);
    // Never more than one byte per hex pair after the salt.
    FUZZ_CHECK(TextLength(opened) <= (size > 4 ? static_cast<int32_t>((size - 4) / 2) : 0));

    const std::string text = WithoutZeros(data, size);
    native::SetTickCount(static_cast<uint32_t>(size * 2654435761u));
    const ByteSet saved = NotesFileBytes(text.c_str());
    FUZZ_CHECK(saved.Length() == static_cast<int32_t>(4 + 2 * text.size()));
    FUZZ_CHECK(!HasZeroByte(saved));
    FUZZ_CHECK(Str(NotesTextFromFile(saved)) == text);

    // A zero byte ends the file for Open, whatever follows it.
    const std::string tail = std::string(1, '\0') + InputBytes(data, size);
    const BytesRef parts[] = {saved, Bytes(tail)};
    const ByteSet withTail = JoinBytes(parts, 2);
    FUZZ_CHECK(Str(NotesTextFromFile(withTail)) == text);
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
