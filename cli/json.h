// A small JSON writer for `inspect --json`: one object, keys in the order
// written, strings escaped so that any bytes give valid JSON.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vesperin::cli {

// The JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped; bytes that are no UTF-8 become U+FFFD.
std::string JsonString(const std::string& utf8);

class JsonObject {
public:
    JsonObject& Add(const std::string& key, const std::string& value);
    JsonObject& Add(const std::string& key, const char* value);
    JsonObject& Add(const std::string& key, int64_t value);
    JsonObject& Add(const std::string& key, bool value);
    JsonObject& AddNull(const std::string& key);
    JsonObject& Add(const std::string& key, const std::vector<std::string>& values);
    // One line, ending in a line break.
    std::string Text() const;

private:
    JsonObject& Raw(const std::string& key, const std::string& json);
    std::string body_;
};

}  // namespace vesperin::cli
