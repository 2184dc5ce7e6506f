// The network time: one GET through the request exchange, awaited behind
// the wait window.
#include "viewer/network_time.h"

#include "seal/nettime.h"
#include "win/gui/wait_window.h"
#include "win/http_exchange.h"

namespace vesperin {
namespace {

// Long enough for a slow server (one that answers after 8 s still counts),
// short enough that the user learns of a dead one well within 20 s.
constexpr DWORD kRequestWaitMs = 12000;

}  // namespace

NetworkTime GetNetworkTime(TextRef server) {
    const Text url = JoinTexts(server, kTimeRequestPath);
    HttpExchange exchange;
    bool answered = false;
    if (exchange.Start({url, kTimeRequestHeaderName, kTimeRequestHeaderValue, ReadHttpHeaders})) {
        NetworkWait wait;
        answered = wait.Await(exchange.Worker(), kRequestWaitMs);
    }
    if (!answered) return {NetworkTimeOutcome::kNoAnswer, 0};
    const HttpAnswer& answer = exchange.Answer();
    if (answer.componentMissing) return {NetworkTimeOutcome::kNoHttpComponent, 0};
    const NetworkDate date = ParseNetworkDate(answer.headers);
    if (!date.ok) return {NetworkTimeOutcome::kNoAnswer, 0};
    return {NetworkTimeOutcome::kAnswer, date.value};
}

}  // namespace vesperin
