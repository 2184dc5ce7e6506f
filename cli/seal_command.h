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
};

int RunSeal(const SealOptions& options, Failure* failure);

}  // namespace vesperin::cli
