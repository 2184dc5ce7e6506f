// The builder's strong seal: how far ahead it may open, the notice the user
// reads before sealing strongly, and the sealed file itself.
#pragma once
#include <windows.h>

#include <cstdint>

#include "letters/horizon.h"
#include "runtime/datetime.h"
#include "runtime/text.h"
#include "win/utf16.h"

namespace vesperin {

struct RecoveryKey;
class AttachedFiles;
class ReadFiles;

// The index of the first surrogate without its other half, or -1. Such a
// unit has no UTF-8 form: converting it would put U+FFFD in its place.
int32_t UnpairedSurrogateAt(const wchar_t* s, int32_t length);

// Shows the notice over `owner`, with what the recovery key means when the
// letter is sealed to one (`key`, else null) and whether it is a new one;
// true when the user goes on to seal.
bool ConfirmStrongSeal(HWND owner, StrongHorizon horizon, const RecoveryKey* key);

// The letter and password (UTF-16, as the windows hold them) as UTF-8,
// exactly as they are; false after naming a broken character. Asked before
// the notice, so that nobody reads it only to be told the letter is at fault.
bool StrongTexts(const WideText& letter, const WideText& password, ByteSet* letterUtf8, ByteSet* passwordUtf8);

// The strong sealed file of the UTF-8 letter and password, with the files
// read from the list (none: the words alone), locked to `round` of `chain`
// (OpeningRound's), naming the default relays, sealed to the recovery key's
// public key too unless it is null, read back before it is handed on.
// False after saying why not (a file the core refuses by its name in the list).
bool BuildStrongFile(BytesRef letter, BytesRef password, const ReadFiles& files, const AttachedFiles& listed,
                     const ChainInfo& chain, uint64_t round, const uint8_t* recoveryKey, ByteSet* file);

}  // namespace vesperin
