// `vesperin seal`: a letter into a classic sealed file (the viewer and the
// letter in GBK, opened by a time server's clock) or, with --strong, into a
// strong one (the strong viewer and a tlock age file of the letter, opened
// by drand's round).
#pragma once
#include <string>
#include <vector>

#include "cli/command_support.h"

namespace vesperin::cli {

inline constexpr char kDefaultSealedName[] = "已经生成加密文件_请改名.exe";

struct SealOptions {
    std::string messageFile;
    std::string opens;
    PasswordSource password;
    std::string output = kDefaultSealedName;
    std::string encoding = "utf-8";
    bool strong = false;
    std::string chainInfo;            // --chain-info (strong only); empty: quicknet
    std::vector<std::string> relays;  // --relay (strong only); empty: the default relays
    std::string recoveryKey;          // --recovery-key (strong only): age1…, or a file holding one
    std::string newRecoveryKey;       // --new-recovery-key (strong only): the new key's file
    std::vector<std::string> attach;  // --attach (strong only): files beside the letter, in this order
};

int RunSeal(const SealOptions& options, Failure* failure);

// `vesperin reseal`: a strong letter (or an age file) opened with its
// recovery key and sealed again to a new moment, chain or relays; the
// password layer carried over as it is, so no password is needed.
struct ResealOptions {
    std::string file;
    std::string identity;             // --identity: the recovery key's file
    std::string opens;
    std::string chainInfo;            // empty: the letter's own chain (a bare age file: quicknet)
    std::vector<std::string> relays;  // empty: the letter's own relays (a bare age file: the default ones)
    std::string recoveryKey;          // empty: the key that opened it
    std::string newRecoveryKey;
    std::string output = kDefaultSealedName;
};

int RunReseal(const ResealOptions& options, Failure* failure);

}  // namespace vesperin::cli
