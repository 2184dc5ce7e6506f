// The commands' shared steps.
#include "cli/command_support.h"

#include <algorithm>
#include <utility>

#include "cli/command_table.h"
#include "cli/iso8601.h"
#include "cli/system.h"
#include "seal/sealing.h"
#include "strong/secrets.h"

namespace vesperin::cli {

int Fail(Failure* failure, int code, std::string message) {
    *failure = {code, std::move(message)};
    return code;
}

bool Refuse(Failure* failure, int code, std::string message) {
    Fail(failure, code, std::move(message));
    return false;
}

void Wipe(std::string* secret) {
    if (!secret->empty()) WipeBytes(&(*secret)[0], static_cast<int32_t>(secret->size()));
}

std::string InputName(const std::string& path) { return path == "-" ? std::string("standard input") : path; }

bool ReadInput(const std::string& path, std::string* bytes, Failure* failure) {
    std::string error;
    const bool ok = path == "-" ? ReadStandardInput(bytes, &error) : ReadWholeFile(path, bytes, &error);
    if (!ok) *failure = {kExitUnreadable, "cannot read " + error};
    return ok;
}

bool ReadNamedFile(const std::string& path, std::string* bytes, Failure* failure) {
    std::string error;
    const bool ok = ReadWholeFile(path, bytes, &error);
    if (!ok) *failure = {kExitUnreadable, "cannot read " + error};
    return ok;
}

bool CheckOutput(const std::string& output, const char* command, const std::vector<std::string>& inputs,
                 Failure* failure) {
    std::string error;
    if (!CheckOutputPath(output, &error)) return Refuse(failure, kExitWriteFailed, error);
    for (const std::string& input : inputs) {
        if (input.empty() || !SameFile(output, input)) continue;
        return Refuse(failure, kExitUsage,
                      "-o " + output + " is the same file as " + input + ", which " + command +
                          " reads: nothing is written over a file a command reads; give another name");
    }
    return true;
}

bool OpeningInstant(const std::string& when, int64_t* utc, Failure* failure) {
    IsoMoment moment;
    std::string error;
    if (!ParseIsoMoment(when, &moment, &error)) return Refuse(failure, kExitUsage, error);
    if (moment.hasOffset) {
        *utc = SecondsFromFields(moment.fields) - moment.offsetSeconds;
        return true;
    }
    if (!UtcFromLocal(moment.fields, utc, &error)) return Refuse(failure, kExitUsage, error);
    return true;
}

bool ReadPassword(const PasswordSource& source, bool twice, std::string* typed, Failure* failure) {
    typed->clear();
    if (!source.file.empty()) {
        if (!ReadInput(source.file, typed, failure)) return false;
        typed->resize(std::min(typed->size(), typed->find('\n')));
        while (!typed->empty() && typed->back() == '\r') typed->pop_back();
        return true;
    }
    if (!source.ask) return true;
    const PromptResult first = ReadHiddenLine("Password: ", typed);
    if (first == PromptResult::kNoTerminal) {
        return Refuse(failure, kExitUsage, "--ask-password needs a terminal; use --password-file instead");
    }
    std::string again;
    if (first != PromptResult::kOk || (twice && ReadHiddenLine("Password again: ", &again) != PromptResult::kOk)) {
        return Refuse(failure, kExitUsage, "the password could not be read from the terminal");
    }
    if (twice && *typed != again) {
        return Refuse(failure, kExitRefused, "the two passwords typed differ; nothing was written");
    }
    return true;
}

std::string DescribeLocal(const LocalTime& local) {
    return IsoText(local.fields, local.offsetSeconds) + "  " + (local.zone.empty() ? "local time" : "local time, " + local.zone);
}

std::string MomentInThreeClocks(int64_t utc) {
    std::string text = IsoTextOfSecond(utc, 0, true) + " (UTC), " + IsoTextOfSecond(utc, kViewerClockOffsetSeconds) +
                       " (GMT+8)";
    LocalTime local;
    if (LocalFromUtc(utc, &local)) {
        text += ", " + IsoText(local.fields, local.offsetSeconds) + " (" +
                (local.zone.empty() ? std::string("local time") : "local time, " + local.zone) + ")";
    }
    return text;
}

}  // namespace vesperin::cli
