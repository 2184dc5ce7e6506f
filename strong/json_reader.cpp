// Recursive descent over RFC 8259's grammar, bounded in depth and members.
#include "strong/json_reader.h"

#include <cstring>

#include "strong/encoding.h"

namespace vesperin {
namespace {

struct Cursor {
    const uint8_t* p;
    int32_t n;
    int32_t pos;
};

void SkipBlanks(Cursor* c) {
    while (c->pos < c->n &&
           (c->p[c->pos] == ' ' || c->p[c->pos] == '\t' || c->p[c->pos] == '\n' || c->p[c->pos] == '\r')) {
        ++c->pos;
    }
}

bool Take(Cursor* c, uint8_t ch) {
    if (c->pos < c->n && c->p[c->pos] == ch) {
        ++c->pos;
        return true;
    }
    return false;
}

bool IsHex(uint8_t ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }
bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

// A string from its opening quote; `inside` gets the bytes between the quotes.
bool ReadString(Cursor* c, BytesRef* inside, bool* escaped) {
    if (!Take(c, '"')) return false;
    const int32_t start = c->pos;
    *escaped = false;
    while (c->pos < c->n) {
        const uint8_t ch = c->p[c->pos++];
        if (ch == '"') {
            *inside = BytesRef(c->p + start, c->pos - 1 - start);
            return true;
        }
        if (ch < 0x20) return false;
        if (ch != '\\') continue;
        *escaped = true;
        if (c->pos >= c->n) return false;
        const uint8_t e = c->p[c->pos++];
        if (e == 'u') {
            for (int i = 0; i < 4; ++i) {
                if (c->pos >= c->n || !IsHex(c->p[c->pos++])) return false;
            }
        } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == 0) {
            return false;
        }
    }
    return false;
}

bool ReadNumber(Cursor* c) {
    Take(c, '-');
    if (Take(c, '0')) {
        // no digits may follow a leading zero
    } else {
        if (c->pos >= c->n || !IsDigit(c->p[c->pos])) return false;
        while (c->pos < c->n && IsDigit(c->p[c->pos])) ++c->pos;
    }
    if (Take(c, '.')) {
        if (c->pos >= c->n || !IsDigit(c->p[c->pos])) return false;
        while (c->pos < c->n && IsDigit(c->p[c->pos])) ++c->pos;
    }
    if (Take(c, 'e') || Take(c, 'E')) {
        if (!Take(c, '+')) Take(c, '-');
        if (c->pos >= c->n || !IsDigit(c->p[c->pos])) return false;
        while (c->pos < c->n && IsDigit(c->p[c->pos])) ++c->pos;
    }
    return true;
}

bool ReadLiteral(Cursor* c, const char* word) {
    const int32_t n = static_cast<int32_t>(std::strlen(word));
    if (c->n - c->pos < n || std::memcmp(c->p + c->pos, word, n) != 0) return false;
    c->pos += n;
    return true;
}

bool ReadValue(Cursor* c, int32_t depth, JsonKind* kind, bool* escaped);

bool ReadContainer(Cursor* c, int32_t depth, bool isObject) {
    if (depth >= kJsonMaxDepth) return false;
    ++c->pos;  // the opening bracket
    SkipBlanks(c);
    if (Take(c, isObject ? '}' : ']')) return true;
    for (;;) {
        SkipBlanks(c);
        if (isObject) {
            BytesRef key;
            bool keyEscaped = false;
            if (!ReadString(c, &key, &keyEscaped)) return false;
            SkipBlanks(c);
            if (!Take(c, ':')) return false;
            SkipBlanks(c);
        }
        JsonKind kind;
        bool escaped = false;
        if (!ReadValue(c, depth + 1, &kind, &escaped)) return false;
        SkipBlanks(c);
        if (Take(c, ',')) continue;
        return Take(c, isObject ? '}' : ']');
    }
}

bool ReadValue(Cursor* c, int32_t depth, JsonKind* kind, bool* escaped) {
    if (c->pos >= c->n) return false;
    const uint8_t ch = c->p[c->pos];
    BytesRef ignored;
    switch (ch) {
        case '"': *kind = JsonKind::kString; return ReadString(c, &ignored, escaped);
        case '{': *kind = JsonKind::kObject; return ReadContainer(c, depth, true);
        case '[': *kind = JsonKind::kArray; return ReadContainer(c, depth, false);
        case 't': *kind = JsonKind::kLiteral; return ReadLiteral(c, "true");
        case 'f': *kind = JsonKind::kLiteral; return ReadLiteral(c, "false");
        case 'n': *kind = JsonKind::kLiteral; return ReadLiteral(c, "null");
        default: *kind = JsonKind::kNumber; return ReadNumber(c);
    }
}

bool ReadTopObject(Cursor* c, JsonObject* object) {
    SkipBlanks(c);
    if (!Take(c, '{')) return false;
    SkipBlanks(c);
    if (!Take(c, '}')) {
        for (;;) {
            SkipBlanks(c);
            if (object->count == kJsonMaxMembers) return false;
            JsonMember* m = &object->members[object->count++];
            bool keyEscaped = false;
            // A key written with escapes could stand for one of ours in disguise.
            if (!ReadString(c, &m->key, &keyEscaped) || keyEscaped) return false;
            SkipBlanks(c);
            if (!Take(c, ':')) return false;
            SkipBlanks(c);
            const int32_t start = c->pos;
            if (!ReadValue(c, 1, &m->kind, &m->escaped)) return false;
            m->value = m->kind == JsonKind::kString ? BytesRef(c->p + start + 1, c->pos - start - 2)
                                                    : BytesRef(c->p + start, c->pos - start);
            SkipBlanks(c);
            if (Take(c, ',')) continue;
            if (!Take(c, '}')) return false;
            break;
        }
    }
    SkipBlanks(c);
    return c->pos == c->n;
}

}  // namespace

void ReadJsonObject(BytesRef text, JsonObject* object) {
    object->count = 0;
    Cursor c{text.p, text.n, 0};
    object->valid = ReadTopObject(&c, object);
    if (!object->valid) object->count = 0;
}

const JsonMember* FindJsonMember(const JsonObject& object, const char* key) {
    const int32_t n = static_cast<int32_t>(std::strlen(key));
    const JsonMember* found = nullptr;
    for (int32_t i = 0; i < object.count; ++i) {
        const JsonMember& m = object.members[i];
        if (m.key.n != n || std::memcmp(m.key.p, key, n) != 0) continue;
        if (found != nullptr) return nullptr;  // a key given twice is no answer
        found = &m;
    }
    return found;
}

bool JsonPlainString(const JsonMember* member, BytesRef* value) {
    if (member == nullptr || member->kind != JsonKind::kString || member->escaped) return false;
    *value = member->value;
    return true;
}

bool JsonWholeNumber(const JsonMember* member, uint64_t* value) {
    return member != nullptr && member->kind == JsonKind::kNumber && ReadDecimal(member->value, value);
}

}  // namespace vesperin
