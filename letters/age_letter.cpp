// Reading a bare age letter.
#include "letters/age_letter.h"

#include <cstring>
#include <utility>

#include "strong/age_armor.h"
#include "strong/age_header.h"

namespace vesperin {

void ReadAgeLetter(BytesRef file, AgeLetter* letter) {
    *letter = AgeLetter{};
    if (LooksArmored(file)) {
        Armored armored = ReadArmor(file);
        if (armored.problem != ArmorProblem::kNone) {
            letter->problem = AgeLetterProblem::kBadArmor;
            return;
        }
        letter->binary = std::move(armored.binary);
    } else {
        letter->binary = ByteSet::FromBytes(file.p, file.n);
    }
    if (!IsAgeVersion1(letter->binary)) {
        letter->problem = AgeLetterProblem::kOtherVersion;
        return;
    }
    AgeHeader header;
    ReadAgeHeader(letter->binary, &header);
    if (header.problem != AgeHeaderProblem::kNone) {
        letter->problem = AgeLetterProblem::kBadHeader;
        return;
    }
    const TlockStanza lock = FindTlockStanza(header);
    if (!lock.found) {
        letter->problem = AgeLetterProblem::kNotTimelocked;
        return;
    }
    letter->round = lock.round;
    std::memcpy(letter->chainHash, lock.chainHash, kChainHashBytes);
    letter->others = OtherStanzasThan(header, "tlock");
}

bool ChainOfAgeLetter(const AgeLetter& letter, const ChainInfo* given, ChainInfo* chain) {
    const ChainInfo quicknet = QuicknetChain();
    if (std::memcmp(letter.chainHash, quicknet.hash, kChainHashBytes) == 0) {
        *chain = quicknet;
        return true;
    }
    if (given != nullptr && IsProvenChain(*given) && std::memcmp(letter.chainHash, given->hash, kChainHashBytes) == 0) {
        *chain = *given;
        return true;
    }
    return false;
}

}  // namespace vesperin
