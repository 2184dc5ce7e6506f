// A strict reader for the small JSON objects drand's relays answer with:
// one object, its top-level members found by key. Nested values are checked
// and skipped; nothing is decoded but what a caller asks for.
#pragma once
#include <cstdint>

#include "runtime/text.h"

namespace vesperin {

inline constexpr int32_t kJsonMaxMembers = 32;  // more is not a drand answer
inline constexpr int32_t kJsonMaxDepth = 16;

enum class JsonKind { kString, kNumber, kObject, kArray, kLiteral };

struct JsonMember {
    BytesRef key;    // between the quotes, as written
    JsonKind kind;
    BytesRef value;  // a string between its quotes; anything else as written
    bool escaped;    // a string value holding a backslash escape
};

struct JsonObject {
    bool valid;      // one well-formed object, blanks around it, nothing else, no escaped key
    int32_t count;
    JsonMember members[kJsonMaxMembers];
};

void ReadJsonObject(BytesRef text, JsonObject* object);

// The member with `key`: null when there is none or when two have it.
const JsonMember* FindJsonMember(const JsonObject& object, const char* key);

// The member's value when it is a string written without escapes.
bool JsonPlainString(const JsonMember* member, BytesRef* value);

// The member's value when it is a whole number written plainly: digits
// only, no sign, no leading zero, no fraction or exponent.
bool JsonWholeNumber(const JsonMember* member, uint64_t* value);

}  // namespace vesperin
