// The relays asked by the core's rule (strong/relays.h), each request on
// the exchange's worker within its turn and the whole wait behind one wait
// window.
#include "strong_viewer/ask_relays.h"

#include "win/gui/wait_window.h"
#include "win/http_exchange.h"

namespace vesperin {
namespace {

// A relay's answer is its status and its body (a beacon is about 300 bytes).
void ReadStatusAndBody(HttpComponent& component, HttpAnswer* answer) {
    ReadHttpStatus(component, answer);
    ReadHttpBody(component, answer);
}

}  // namespace

RelaySearch AskRelays(const StrongTail& tail, uint64_t round) {
    RelaySearch search{};
    RelayTally tally;
    NetworkWait wait;
    for (int32_t i = 0; !wait.Stopped(); ++i) {
        const DWORD waited = wait.Elapsed();
        const uint32_t turn = RelayTurnMs(tally, i, tail.relayCount, waited);
        if (turn == 0) break;
        const Text url = BeaconUrl(tail.relays[i], tail.chain.hash, round);
        HttpExchange exchange;
        if (!exchange.Start({url, "", "", ReadStatusAndBody}) || !wait.Await(exchange.Worker(), waited + turn)) {
            tally.Add(RelayAnswer::kNoAnswer);
            continue;
        }
        const HttpAnswer& answer = exchange.Answer();
        if (answer.componentMissing) {
            search.componentMissing = true;
            break;
        }
        tally.Add(JudgeRelayAnswer(answer.status, answer.body, tail.chain, round, search.signature));
    }
    search.verdict = tally.Verdict();
    return search;
}

}  // namespace vesperin
