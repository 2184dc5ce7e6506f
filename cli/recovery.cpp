// The recovery key on the command line.
#include "cli/recovery.h"

#include <cstring>

#include "cli/command_table.h"
#include "cli/iso8601.h"
#include "cli/local_time.h"
#include "cli/system.h"
#include "runtime/platform.h"
#include "strong/secrets.h"

namespace vesperin::cli {
namespace {

constexpr char kPublicKeyComment[] = "# public key: ";

std::string Trimmed(const std::string& line) {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    size_t start = 0;
    while (start < end && (line[start] == ' ' || line[start] == '\t')) ++start;
    return line.substr(start, end - start);
}

// The one key a file names: its recipient lines and "# public key:" lines,
// and the recipients of the identities it holds. False with a reason.
bool RecipientOfFile(const std::string& text, uint8_t recipient[kX25519Bytes], std::string* why) {
    bool found = false;
    uint8_t key[kX25519Bytes];
    const auto take = [&](const uint8_t candidate[kX25519Bytes]) {
        if (found && std::memcmp(candidate, recipient, kX25519Bytes) != 0) {
            *why = "names more than one key: give the one recipient to use";
            return false;
        }
        std::memcpy(recipient, candidate, kX25519Bytes);
        found = true;
        return true;
    };
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.compare(0, sizeof kPublicKeyComment - 1, kPublicKeyComment) == 0) {
            line = Trimmed(line.substr(sizeof kPublicKeyComment - 1));
        }
        if (line.compare(0, 4, "age1") == 0 && ReadX25519Recipient(Bytes(line), key) && !take(key)) return false;
    }
    // An identity's own recipient, where the file holds identities.
    IdentityFile identities;
    ReadIdentityFile(Bytes(text), &identities);
    for (int32_t i = 0; identities.problem == IdentityFileProblem::kNone && i < identities.count; ++i) {
        X25519Base(identities.identities.Data() + 32 * i, key);
        if (!take(key)) return false;
    }
    if (!found) *why = "holds no age recipient (age1…) and no identity (AGE-SECRET-KEY-1…)";
    return found;
}

std::string IdentityProblemText(const IdentityFile& file) {
    switch (file.problem) {
        case IdentityFileProblem::kTooLarge: return "is larger than an identity file can be (64 KiB)";
        case IdentityFileProblem::kBadLine:
            return "line " + std::to_string(file.line) + " is neither a comment nor an age identity (AGE-SECRET-KEY-1…)";
        case IdentityFileProblem::kBadKey:
            return "line " + std::to_string(file.line) + " is no valid age identity (its checksum or form is wrong)";
        case IdentityFileProblem::kNoIdentity: return "holds no age identity (AGE-SECRET-KEY-1…)";
        case IdentityFileProblem::kNone: break;
    }
    return "is no identity file";
}

}  // namespace

bool RecoveryRecipient(const std::string& given, uint8_t recipient[kX25519Bytes], Failure* failure) {
    if (given.compare(0, 4, "age1") == 0) {
        if (ReadX25519Recipient(Bytes(given), recipient)) return true;
        *failure = {kExitUsage, "--recovery-key \"" + given + "\" is no age recipient (age1…: its checksum or form is "
                                                              "wrong)"};
        return false;
    }
    std::string text, why;
    if (!ReadInput(given, &text, failure)) return false;
    const bool ok = RecipientOfFile(text, recipient, &why);
    WipeBytes(text.data(), static_cast<int32_t>(text.size()));  // it may hold the identity itself
    if (!ok) *failure = {kExitUsage, "--recovery-key " + InputName(given) + " " + why};
    return ok;
}

bool NewRecoveryKey(const std::string& path, uint8_t recipient[kX25519Bytes], Failure* failure) {
    uint8_t identity[kX25519Bytes];
    if (!FillRandomBytes(identity, kX25519Bytes)) {
        *failure = {kExitWriteFailed, "the system's random source gave no random bytes for a new recovery key; "
                                      "nothing was written"};
        return false;
    }
    const std::string created = "created: " + IsoTextOfSecond(NowUtcSeconds(), 0, true) + " by vesperin";
    const std::string what =
        "Vesperin recovery key: it opens every letter sealed with it at any time, without waiting for drand.";
    const std::string keep = "Keep it as safely as the letters themselves, and never give it to a letter's recipient.";
    const std::string how = "Open with it: vesperin open LETTER --identity THIS_FILE, the page vesperin.html, "
                            "or age -d -i THIS_FILE after vesperin export.";
    const BytesRef comments[] = {Bytes(created), Bytes(what), Bytes(keep), Bytes(how)};
    ByteSet file = WriteIdentityFile(identity, comments, 4);
    X25519Base(identity, recipient);
    WipeBytes(identity, kX25519Bytes);
    std::string bytes(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Length()));
    WipeBytes(file.MutableData(), file.Length());
    std::string error;
    const bool written = !bytes.empty() && WriteNewPrivateFile(path, bytes, &error);
    WipeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (!written) {
        *failure = {kExitWriteFailed, error.empty() ? "the new recovery key could not be written" : error};
        return false;
    }
    return true;
}

bool ReadIdentities(const std::string& path, IdentityFile* identities, Failure* failure) {
    std::string text;
    if (!ReadInput(path, &text, failure)) return false;
    ReadIdentityFile(Bytes(text), identities);
    WipeBytes(text.data(), static_cast<int32_t>(text.size()));
    if (identities->problem == IdentityFileProblem::kNone) return true;
    *failure = {kExitUsage, "--identity " + InputName(path) + " " + IdentityProblemText(*identities)};
    return false;
}

}  // namespace vesperin::cli
