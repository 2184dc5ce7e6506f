// What the commands share: how a failure ends a command, reading the input
// files, the opening moment the user names, the password as typed, and
// moments worded in the three clocks the commands show.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/bytes.h"
#include "cli/local_time.h"
#include "runtime/text.h"

namespace vesperin::cli {

// A failure of a command: its exit code and one line for the user.
struct Failure {
    int code = 0;
    std::string message;
};

// Sets the failure and gives its code, for a command (`return Fail(...)`),
// or false, for one of its steps (`return Refuse(...)`).
int Fail(Failure* failure, int code, std::string message);
bool Refuse(Failure* failure, int code, std::string message);

// Overwrites a copy of a letter, a password or a key before its memory goes back.
void Wipe(std::string* secret);

// "standard input" for "-", else the path.
std::string InputName(const std::string& path);
// The file a ReadInput path names: none for "-".
inline std::string FileOfInput(const std::string& path) { return path == "-" ? std::string() : path; }

// The whole file ("-": standard input); kExitUnreadable when it cannot be read.
bool ReadInput(const std::string& path, std::string* bytes, Failure* failure);
// The same where "-" is only a file's name (the files inspected and opened).
bool ReadNamedFile(const std::string& path, std::string* bytes, Failure* failure);

// Checks, before any work, that `output` can be written (its folder exists,
// it is no folder: else kExitWriteFailed) and is none of the files the
// command reads (kExitUsage): by the file itself, so that another path to
// it, a hard link or a symbolic link counts too. Writing over an input
// would destroy it, and it may be the only sealed copy of a letter, or its
// key or password. Standard input is no file here: leave it out.
bool CheckOutput(const std::string& output, const char* command, const std::vector<std::string>& inputs,
                 Failure* failure);

// The UTC instant (seconds since 1970) the user means by an --opens value;
// kExitUsage for a text that is no moment or names none here.
bool OpeningInstant(const std::string& when, int64_t* utc, Failure* failure);

// A password as the user gives it: the first line of a file (its CR LF or
// LF not part of it), or typed at the terminal without echo, twice when
// sealing. Nothing is trimmed here: each seal trims as its viewer does.
struct PasswordSource {
    std::string file;    // --password-file
    bool ask = false;    // --ask-password
    bool Given() const { return ask || !file.empty(); }
};
bool ReadPassword(const PasswordSource& source, bool twice, std::string* typed, Failure* failure);

// "2027-05-01T09:00:00+02:00  local time, CEST"
std::string DescribeLocal(const LocalTime& local);

// A moment (seconds since 1970 UTC) in UTC, on the viewer's clock (GMT+8)
// and in local time, as "2027-05-01T07:00:00Z (UTC), 2027-05-01T15:00:00+08:00
// (GMT+8), 2027-05-01T09:00:00+02:00 (local time, CEST)".
std::string MomentInThreeClocks(int64_t utc);

}  // namespace vesperin::cli
