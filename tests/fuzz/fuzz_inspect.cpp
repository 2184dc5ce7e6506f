// `vesperin inspect` on any bytes: the analysis never crashes, and what it
// reports agrees with itself and with the viewer's own reading rules (the
// strong file's reader for a file with a strong footer).
//
// Input: the whole input is the file. The viewer image it is compared with
// is a fixed small program head, or, when the input's first byte is odd,
// the input's own head, so the "this build" path is taken too.
#include <string>

#include "cli/command_table.h"
#include "cli/inspect.h"
#include "fuzz_support.h"
#include "runtime/datetime.h"
#include "seal/inspection.h"
#include "seal/sealfile.h"
#include "seal/sealing.h"
#include "seal/unlock.h"
#include "strong/strong_seal.h"

namespace vesperin::fuzz {
namespace {

std::string FixedImage() {
    std::string head(0x40, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    head[0x3C] = 0x40;
    return head + std::string("PE\0\0", 4) + "image";
}

void CheckOutputs(const cli::InspectReport& r, int64_t now, int code) {
    cli::InspectContext context;
    context.path = "sealed.exe";
    context.nowUtcSeconds = now;
    context.exitCode = code;
    const std::string json = cli::InspectJson(r, context);
    FUZZ_CHECK(json.size() >= 3 && json.front() == '{' && json.substr(json.size() - 2) == "}\n");
    for (char c : json.substr(0, json.size() - 1)) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    FUZZ_CHECK(Contains(json, r.Whole() ? "\"whole\": true" : "\"whole\": false"));
    FUZZ_CHECK(Contains(json, ("\"exit_code\": " + std::to_string(code) + "}").c_str()));
    const std::string text = cli::InspectText(r, context);
    FUZZ_CHECK(Contains(text, r.Whole() ? "Sealed file:  whole" : "Sealed file:  DAMAGED"));
}

// A file with a strong footer: the report is the strong reader's, the
// letter stays unknown, and it is due from the round's time on.
void CheckStrong(const cli::InspectReport& r, BytesRef file, int64_t now) {
    StrongLetter letter;
    ReadStrongLetter(file, &letter);
    FUZZ_CHECK(r.Whole() == (letter.problem == StrongFileProblem::kNone));
    FUZZ_CHECK(!r.letterKnown);
    if (r.Whole()) {
        FUZZ_CHECK(r.lockKnown && r.passwordKnown && r.round == letter.round);
        FUZZ_CHECK(r.passwordSet == letter.file.tail.password);
        FUZZ_CHECK(r.relays.size() == static_cast<size_t>(letter.file.tail.relayCount));
        FUZZ_CHECK(r.headSize == letter.file.viewerImage.n);
        FUZZ_CHECK(r.headIsExecutable == IsWindowsExecutable(letter.file.viewerImage));
    } else {
        FUZZ_CHECK(!r.lockKnown && !r.opensKnown && r.problems.size() == 1);
    }
    const int code = cli::InspectExitCode(r, now);
    FUZZ_CHECK(r.Whole() ? (code == cli::kExitOk || code == cli::kExitNotYet) : code == cli::kExitDamaged);
    if (r.opensKnown) {
        FUZZ_CHECK(cli::IsDueBy(r, r.opensUtcSeconds));
        FUZZ_CHECK(!cli::IsDueBy(r, r.opensUtcSeconds - 1));
    }
    CheckOutputs(r, now, code);
}

void CheckInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return;
    const BytesRef file(size > 0 ? data : nullptr, static_cast<int32_t>(size));
    const ByteSet open = PayloadOpenMarker();
    const int32_t openAt = FindBytes(file, open);
    const std::string input = InputBytes(data, size);
    const std::string image = size > 0 && (data[0] & 1) ? input.substr(0, openAt >= 1 ? openAt - 1 : size) : FixedImage();

    const cli::InspectReport r = cli::InspectFile(file, Bytes(image), Bytes(image));
    FUZZ_CHECK(r.fileSize == static_cast<int64_t>(size));
    FUZZ_CHECK(r.headSize <= r.fileSize);
    FUZZ_CHECK((r.viewer == cli::ViewerBuild::kThisBuild) == (r.headSize > 0 && input.substr(0, r.headSize) == image));
    FUZZ_CHECK(r.viewer == cli::ViewerBuild::kNone ? r.headSha256.empty() : r.headSha256.size() == 64);
    const int64_t now = 1700000000;
    if (r.kind == cli::SealKind::kStrong) {
        CheckStrong(r, file, now);
        return;
    }
    FUZZ_CHECK(!r.lockKnown);
    if (r.Whole()) {
        FUZZ_CHECK(r.headIsExecutable && r.passwordKnown && r.opensKnown && r.letterKnown);
    }
    if (r.letterKnown) {
        FUZZ_CHECK(r.letterBytes <= r.fileSize / 2);
        FUZZ_CHECK(r.letterCharacters <= r.letterBytes);
    }

    // What the viewer itself reads out of the file agrees with the report.
    const SealContents seal = ReadSeal(file);
    if (r.passwordKnown && FindBytes(file, PayloadCloseMarker(), openAt + 4) >= 1) {
        FUZZ_CHECK(r.passwordSet == (Str(seal.storedPassword) != kNoPasswordMark));
    }
    if (r.Whole()) {
        FUZZ_CHECK(Str(seal.unlockStamp) == r.stampGbk);
        FUZZ_CHECK(Str(ReadSealedMessage(seal.payloadBody)).size() == static_cast<size_t>(r.letterBytes));
    }

    // Due from the opening moment on, not a second before (inside the
    // calendar the viewer compares in).
    const int code = cli::InspectExitCode(r, now);
    FUZZ_CHECK(r.Whole() ? (code == cli::kExitOk || code == cli::kExitNotYet) : code == cli::kExitDamaged);
    if (r.Whole()) FUZZ_CHECK((code == cli::kExitOk) == cli::IsDueBy(r, now));
    const int32_t year = FieldsFromSeconds(r.opensUtcSeconds + kViewerClockOffsetSeconds).year;
    if (r.opensKnown && year > 100 && year < 9999) {
        FUZZ_CHECK(cli::IsDueBy(r, r.opensUtcSeconds));
        FUZZ_CHECK(!cli::IsDueBy(r, r.opensUtcSeconds - 1));
    }
    CheckOutputs(r, now, code);
}

}  // namespace
}  // namespace vesperin::fuzz

VESPERIN_FUZZ_TARGET(vesperin::fuzz::CheckInput)
