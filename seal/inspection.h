// A file taken apart as the viewer reads itself, and checked against the
// form the builder writes, without showing what it holds: where the payload
// starts, whether each part has its written form, when it opens, whether a
// password is set. The command line's `inspect` words what this finds.
#pragma once
#include <cstdint>

#include "runtime/datetime.h"

namespace vesperin {

// What makes a file damaged or no sealed file, in the order they are found.
enum SealProblem : uint32_t {
    kProblemEmptyFile = 1u << 0,
    kProblemNoExecutableHead = 1u << 1,  // the bytes before "@AAA" are no Windows program
    kProblemNoOpenMarker = 1u << 2,      // no "@AAA": not a sealed file
    kProblemNoCloseMarker = 1u << 3,     // no "@###" after it: cut short or damaged
    kProblemNoHeaderEnd = 1u << 4,       // no "@BBB" between header and letter
    kProblemHeaderCipher = 1u << 5,      // the header cipher is not of the written form
    kProblemHeaderForm = 1u << 6,        // the header is not |password----stamp|
    kProblemStampUnreadable = 1u << 7,   // the stamp does not convert to a date
    kProblemLetterCipher = 1u << 8,      // the letter's cipher is not of the written form
    kProblemLetterZero = 1u << 9,        // the letter's cipher holds a zero byte, which the viewer drops
};
inline constexpr int32_t kSealProblemKinds = 10;

struct SealInspection {
    int32_t headLength = 0;  // the bytes before the first "@AAA" (the whole file without one)
    bool headIsExecutable = false;
    int32_t bytesAfterEnd = 0;  // after the closing "@###": the viewer ignores them
    uint32_t problems = 0;      // SealProblem bits

    bool passwordKnown = false;  // the header could be read
    bool passwordSet = false;    // a stored password other than the no-password mark
    bool opensKnown = false;     // the stamp converts
    Text stamp;                  // as stored; only when it converts
    DateTime opens = 0.0;        // the stamp's moment on the viewer's clock (GMT+8)
    bool letterKnown = false;
    Text letter;  // the letter as the viewer would show it; the caller keeps it to itself

    bool Whole() const { return problems == 0; }
};

SealInspection InspectSealedFile(BytesRef file);

// True when `cipher` has the form the cipher writes: the salt characters,
// then pairs of upper-case hex digits.
bool IsWrittenCipher(BytesRef cipher);

// True for the head of a Windows executable: "MZ" and, where its header
// points, "PE\0\0".
bool IsWindowsExecutable(BytesRef head);

}  // namespace vesperin
