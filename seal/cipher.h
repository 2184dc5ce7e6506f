// The text cipher: a text becomes 4 salt characters and two upper-case hex
// digits per byte, and back. Every stored notes file and sealed file depends
// on these exact rules, so they do not change.
#pragma once
#include "runtime/text.h"

namespace vesperin {

// The salt's characters at the head of every cipher text.
inline constexpr int32_t kSaltLength = 4;

// The fixed key of both programs; the file formats depend on it.
inline constexpr char kCipherKey[] = "7352816403";

Text EncipherText(TextRef plain, TextRef key);
Text DecipherText(TextRef cipher, TextRef key);

// Enciphers with a given salt number (0..32767) instead of one drawn from
// the tick count; EncipherText draws the number and calls this.
Text EncipherTextWithSalt(TextRef plain, TextRef key, int32_t saltNumber);

}  // namespace vesperin
