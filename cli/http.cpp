// The platform-free part of the HTTP client.
#include "cli/http.h"

namespace vesperin::cli {

bool IsHttpUrl(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix = scheme;
        if (url.compare(0, prefix.size(), prefix) == 0) {
            const size_t host = prefix.size();
            return host < url.size() && url[host] != '/' && url[host] != ':' && url[host] != '?' && url[host] != '#';
        }
    }
    return false;
}

}  // namespace vesperin::cli
