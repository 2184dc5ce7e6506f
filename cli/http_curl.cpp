// HTTP natively, through libcurl (Debian's libcurl4-openssl-dev): redirects
// followed, the proxy variables honoured (http_proxy, https_proxy,
// no_proxy, ...), http and https only, each exchange bounded.
#include <curl/curl.h>

#include <cctype>

#include "cli/http.h"

namespace vesperin::cli {
namespace {

struct Received {
    std::string headerBlock;
    std::string body;
    bool tooLarge = false;
};

std::string Trimmed(const std::string& s) {
    size_t start = 0;
    size_t end = s.size();
    while (start < end && (s[start] == ' ' || s[start] == '\t')) ++start;
    while (end > start && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r' || s[end - 1] == '\n')) --end;
    return s.substr(start, end - start);
}

// One header line at a time, of every answer on the way (redirects, a
// proxy's CONNECT); a status line starts an answer's block anew, so the
// final answer's headers remain, rebuilt as "Name: value" as the system's
// component gives them.
size_t OnHeader(char* data, size_t size, size_t count, void* context) {
    auto* received = static_cast<Received*>(context);
    const size_t length = size * count;
    const std::string line(data, length);
    if (line.compare(0, 5, "HTTP/") == 0) {
        received->headerBlock.clear();
        return length;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return length;  // the blank line after the headers
    received->headerBlock += Trimmed(line.substr(0, colon)) + ": " + Trimmed(line.substr(colon + 1)) + "\r\n";
    if (static_cast<int64_t>(received->headerBlock.size()) > kNetworkAnswerMaxBytes) {
        received->tooLarge = true;
        return 0;
    }
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* context) {
    auto* received = static_cast<Received*>(context);
    const size_t length = size * count;
    if (static_cast<int64_t>(received->body.size() + length) > kNetworkAnswerMaxBytes) {
        received->tooLarge = true;
        return 0;
    }
    received->body.append(data, length);
    return length;
}

std::string FailureText(CURLcode code, const WebRequest& request, bool tooLarge) {
    if (tooLarge) return "an answer larger than " + std::to_string(kNetworkAnswerMaxBytes >> 20) + " MiB";
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return "no answer within " + std::to_string((request.timeoutMs + 999) / 1000) + " s";
        case CURLE_COULDNT_CONNECT: return "the connection was refused";
        case CURLE_COULDNT_RESOLVE_HOST: return "the host was not found";
        case CURLE_COULDNT_RESOLVE_PROXY: return "the proxy was not found";
        case CURLE_GOT_NOTHING: return "the connection closed without an answer";
        case CURLE_UNSUPPORTED_PROTOCOL: return "only http:// and https:// are asked";
        case CURLE_TOO_MANY_REDIRECTS: return "too many redirects";
        default: break;
    }
    return curl_easy_strerror(code);
}

}  // namespace

WebResponse WebGet(const WebRequest& request) {
    WebResponse response;
    if (!IsHttpUrl(request.url)) {
        response.failure = "only http:// and https:// are asked";
        return response;
    }
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* curl = ready ? curl_easy_init() : nullptr;
    if (curl == nullptr) {
        response.failure = "the HTTP library could not start";
        return response;
    }
    Received received;
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    const long timeout = request.timeoutMs > 0 ? request.timeoutMs : 1;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vesperin/1.1");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.answered = true;
        response.status = static_cast<int32_t>(status);
        response.headerBlock = std::move(received.headerBlock);
        response.body = std::move(received.body);
    } else {
        response.failure = FailureText(code, request, received.tooLarge);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

}  // namespace vesperin::cli
