// The recovery key on the command line: the core's answers, worded.
#include "cli/recovery.h"

#include <cstring>

#include "cli/command_table.h"
#include "cli/iso8601.h"
#include "cli/local_time.h"
#include "cli/system.h"
#include "letters/recovery.h"
#include "runtime/platform.h"
#include "strong/secrets.h"

namespace vesperin::cli {
namespace {

// What is wrong with a recipient, after the words that name it.
std::string RecipientProblemText(RecipientProblem problem) {
    switch (problem) {
        case RecipientProblem::kEmpty: return "is empty: give an age recipient (age1…) or a key file";
        case RecipientProblem::kWrongCase:
            return "is in upper or mixed case: an age recipient is written in lower case, as age-keygen -y prints it";
        case RecipientProblem::kBadChecksum:
            return "is no age recipient: its checksum fails (a character copied wrongly, lost or doubled)";
        case RecipientProblem::kSecretKey:
            return "is a secret key (AGE-SECRET-KEY-1…), which stays in its file: give its public key (age1…, as "
                   "age-keygen -y prints it) or the key file's name";
        case RecipientProblem::kUnusable:
            return "names a key no identity can open a stanza for (a point of small order, or a key not written "
                   "canonically): a letter sealed to it would never open with it";
        case RecipientProblem::kNotRecipient:
            return "is no age recipient (age1… of " + std::to_string(kX25519RecipientChars) + " characters)";
        case RecipientProblem::kNone: break;
    }
    return "is no recipient";
}

std::string KeyFileProblemText(const KeyFileRecipient& read) {
    const std::string line = "line " + std::to_string(read.line);
    switch (read.problem) {
        case KeyFileProblem::kTooLarge:
            return "is larger than a key file can be (" + std::to_string(kIdentityFileMaxBytes >> 10) + " KiB)";
        case KeyFileProblem::kBadLine:
            return line + " is neither a comment, an age recipient (age1…) nor an identity (AGE-SECRET-KEY-1…)";
        case KeyFileProblem::kBadIdentity:
            return line + " is no valid age identity (its checksum or form is wrong): the key it holds cannot be "
                          "known, and a comment is not taken for it";
        case KeyFileProblem::kBadRecipient: return line + " " + RecipientProblemText(read.recipient);
        case KeyFileProblem::kNoKey: return "holds no age recipient (age1…) and no identity (AGE-SECRET-KEY-1…)";
        case KeyFileProblem::kTwoKeys:
            return "names more than one key (" + line + " is another): a strong letter names one recovery key";
        case KeyFileProblem::kCommentDisagrees:
            return line + ": its \"# public key:\" names another key than the file holds: the file was changed, and "
                          "which key is meant cannot be told";
        case KeyFileProblem::kNone: break;
    }
    return "is no key file";
}

std::string IdentityProblemText(const IdentityFile& file) {
    const std::string line = "line " + std::to_string(file.line);
    switch (file.problem) {
        case IdentityFileProblem::kTooLarge:
            return "is larger than an identity file can be (" + std::to_string(kIdentityFileMaxBytes >> 10) + " KiB)";
        case IdentityFileProblem::kBadLine: return line + " is neither a comment nor an age identity (AGE-SECRET-KEY-1…)";
        case IdentityFileProblem::kBadKey: return line + " is no valid age identity (its checksum or form is wrong)";
        case IdentityFileProblem::kNoIdentity: return "holds no age identity (AGE-SECRET-KEY-1…)";
        case IdentityFileProblem::kNone: break;
    }
    return "is no identity file";
}

}  // namespace

bool RecoveryRecipient(const std::string& given, uint8_t recipient[kX25519Bytes], Failure* failure) {
    if (IsKeyText(Bytes(given))) {
        const RecipientProblem problem = ReadRecipientText(Bytes(given), recipient);
        if (problem == RecipientProblem::kNone) return true;
        // A secret is never repeated, not even to its owner's screen.
        return Refuse(failure, kExitUsage,
                      problem == RecipientProblem::kSecretKey
                          ? "--recovery-key was given a secret key (AGE-SECRET-KEY-1…), which stays in its "
                            "file: give its public key (age1…, as age-keygen -y prints it) or the key "
                            "file's name"
                          : "--recovery-key \"" + given + "\" " + RecipientProblemText(problem));
    }
    std::string text;
    if (!ReadInput(given, &text, failure)) return false;
    KeyFileRecipient read;
    ReadRecipientOfKeyFile(Bytes(text), &read);
    Wipe(&text);  // it may hold the identity itself
    if (read.problem != KeyFileProblem::kNone) {
        return Refuse(failure, kExitUsage, "--recovery-key " + InputName(given) + " " + KeyFileProblemText(read));
    }
    std::memcpy(recipient, read.key, kX25519Bytes);
    return true;
}

bool NewRecoveryIdentity(uint8_t identity[kX25519Bytes], uint8_t recipient[kX25519Bytes], Failure* failure) {
    if (!FillRandomBytes(identity, kX25519Bytes)) {
        return Refuse(failure, kExitWriteFailed,
                      "the system's random source gave no random bytes for a new recovery key; "
                      "nothing was written");
    }
    X25519Base(identity, recipient);
    return true;
}

bool WriteRecoveryKeyFile(const std::string& path, const uint8_t identity[kX25519Bytes], Failure* failure) {
    // Made at this computer's local time, with its offset, as the file says.
    const int64_t now = NowUtcSeconds();
    LocalTime local;
    const std::string made = LocalFromUtc(now, &local) ? IsoText(local.fields, local.offsetSeconds)
                                                       : IsoTextOfSecond(now, 0, true);
    ByteSet file = NewKeyFile(identity, KeyFileLanguage::kEnglish, SealingFront::kCommandLine, Bytes(made), false);
    std::string bytes(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.Length()));
    if (file.Length() > 0) WipeBytes(file.MutableData(), file.Length());
    std::string error;
    const bool written = !bytes.empty() && WriteNewPrivateFile(path, bytes, &error);
    Wipe(&bytes);
    if (!written) {
        *failure = {kExitWriteFailed, error.empty() ? "the new recovery key could not be written" : error};
    }
    return written;
}

bool ReadIdentities(const std::string& path, IdentityFile* identities, Failure* failure) {
    std::string text;
    if (!ReadInput(path, &text, failure)) return false;
    ReadIdentityFile(Bytes(text), identities);
    Wipe(&text);
    if (identities->problem == IdentityFileProblem::kNone) return true;
    return Refuse(failure, kExitUsage, "--identity " + InputName(path) + " " + IdentityProblemText(*identities));
}

}  // namespace vesperin::cli
