// Test tool: writes a sealed file from a viewer executable and a payload
// built by the core, so the viewer can be tested without driving the
// builder. Arguments are hex so any GBK (or broken) text passes unchanged.
//
//   make_seal VIEWER OUT PASSWORD_HEX STAMP_HEX MESSAGE_HEX
//   make_seal --header VIEWER OUT HEADER_HEX MESSAGE_HEX   (header as given)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "seal/sealfile.h"

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

bool FromHex(const char* hex, std::string* out) {
    const size_t n = std::strlen(hex);
    if (n % 2 != 0) return false;
    for (size_t i = 0; i < n; i += 2) {
        unsigned value;
        if (std::sscanf(hex + i, "%2x", &value) != 1) return false;
        out->push_back(static_cast<char>(value));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vesperin;
    const bool rawHeader = argc > 1 && std::strcmp(argv[1], "--header") == 0;
    char** args = argv + (rawHeader ? 2 : 1);
    const int count = argc - (rawHeader ? 2 : 1);
    if (count != (rawHeader ? 4 : 5)) {
        std::fprintf(stderr, "usage: make_seal VIEWER OUT PASSWORD_HEX STAMP_HEX MESSAGE_HEX\n"
                             "       make_seal --header VIEWER OUT HEADER_HEX MESSAGE_HEX\n");
        return 2;
    }
    const std::vector<uint8_t> image = ReadFile(args[0]);
    if (image.empty()) {
        std::fprintf(stderr, "make_seal: cannot read %s\n", args[0]);
        return 1;
    }
    std::string header, message;
    if (rawHeader) {
        if (!FromHex(args[2], &header) || !FromHex(args[3], &message)) return 2;
    } else {
        std::string password, stamp;
        if (!FromHex(args[2], &password) || !FromHex(args[3], &stamp) || !FromHex(args[4], &message)) return 2;
        header = BuildSealHeader(password.c_str(), stamp.c_str()).c_str();
    }
    ByteSet file = BuildSealedFile(BytesRef(image.data(), static_cast<int32_t>(image.size())), header.c_str(),
                                   message.c_str());
    FILE* out = std::fopen(args[1], "wb");
    if (out == nullptr || std::fwrite(file.Data(), 1, file.Length(), out) != static_cast<size_t>(file.Length()) ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "make_seal: cannot write %s\n", args[1]);
        return 1;
    }
    return 0;
}
