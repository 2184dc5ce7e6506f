// The one table of relay behaviours (tests/strong/relay_rule.json), read
// for the core's test and the command line's: each runs it with a
// transport of its own on a clock that moves only as the relays take their
// time, and must ask with the table's turns and reach its verdict.
#pragma once
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace vesperin::relay_rule {

struct Behaviour {
    bool silent = false;  // nothing comes before the turn ends
    uint32_t ms = 0;      // when the answer comes
    int32_t status = 0;   // 0: the connection closed without an answer
    std::string body;

    // What the relay gives within a turn of `turnMs`: false when nothing
    // comes in time.
    bool AnswersWithin(uint32_t turnMs) const { return !silent && ms < turnMs; }
};

struct Case {
    std::string name;
    std::vector<Behaviour> relays;
    std::vector<uint32_t> turns;
    std::string verdict;  // "beacon", "not-yet", "unverified", "no-answer"
};

struct Table {
    uint64_t round = 0;
    std::vector<Case> cases;
};

inline Table Read() {
    std::ifstream file(VESPERIN_RELAY_RULE_TABLE);
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json json = nlohmann::json::parse(text.str());
    Table table;
    table.round = json.at("round").get<uint64_t>();
    for (const auto& c : json.at("cases")) {
        Case row;
        row.name = c.at("name").get<std::string>();
        for (const auto& relay : c.at("relays")) {
            const std::string behaviour = relay.get<std::string>();
            Behaviour b;
            if (behaviour == "silent") {
                b.silent = true;
            } else {
                const size_t at = behaviour.find('@');
                const auto& answer = json.at("answers").at(behaviour.substr(0, at));
                b.ms = static_cast<uint32_t>(std::stoul(behaviour.substr(at + 1)));
                b.status = answer.at("status").get<int32_t>();
                b.body = answer.at("body").get<std::string>();
            }
            row.relays.push_back(b);
        }
        for (const auto& turn : c.at("turns")) row.turns.push_back(turn.get<uint32_t>());
        row.verdict = c.at("verdict").get<std::string>();
        table.cases.push_back(row);
    }
    return table;
}

}  // namespace vesperin::relay_rule
