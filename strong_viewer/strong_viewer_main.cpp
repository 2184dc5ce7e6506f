// The strong viewer's start: read the strong sealed file it heads, ask the
// relays for its round's beacon, then the too-early message, the password
// prompt or the letter. The lock is the round's signature: without a
// verified beacon nothing opens, whatever the computer's clock says.
#include <windows.h>

#include <utility>

#include "letters/letter_contents.h"
#include "letters/round_stamp.h"
#include "seal/file_errors.h"
#include "seal/unlock.h"
#include "strong/secrets.h"
#include "strong/strong_seal.h"
#include "strong_viewer/ask_relays.h"
#include "strong_viewer/letter_files.h"
#include "win/files.h"
#include "win/gui/dpi_awareness.h"
#include "win/gui/frame.h"
#include "win/gui/message_box.h"
#include "win/gui/viewer_windows.h"

namespace vesperin {
namespace {

// What the strong viewer says where the classic viewer has no such case.
constexpr char kDamaged[] = "这个加密文件已损坏（不完整或被改动过），无法打开。";
constexpr char kNoRelayAnswered[] =
    "无法连接 drand 网络：没有一个服务器回答，所以无法确认开启时间。请确认电脑已联网后再试。";
constexpr char kUnverified[] = "drand 网络服务器的回答无法验证（签名不对），所以无法确认开启时间。请稍后再试。";
constexpr char kTooMuchMemory[] = "内存不足：这封信的密码保护需要的内存超过了本程序能用的，无法打开。";

// The bytes of `units` UTF-16 units, or -1 (Allocate's way out) when they
// would not fit an int32.
int32_t BlockBytes(int64_t units) {
    return units <= INT32_MAX / 2 ? static_cast<int32_t>(units * 2) : -1;
}

// The letter as the edit box shows it: UTF-8 read as UTF-16 (bytes that
// are no UTF-8 as U+FFFD); a line feed without its carriage return gets
// one, for the edit box breaks lines only at CR LF; and a U+0000 becomes
// U+FFFD, so the box does not end the letter there. One block with room
// for every character twice: the letter is read into its second half and
// spread over the first, and what is left of it there is wiped.
WideText LetterForDisplay(BytesRef utf8) {
    const char* bytes = reinterpret_cast<const char*>(utf8.p);
    const int n = utf8.n > 0 ? MultiByteToWideChar(CP_UTF8, 0, bytes, utf8.n, nullptr, 0) : 0;
    const int32_t size = BlockBytes(2 * int64_t{n} + 1);
    auto* shown = static_cast<wchar_t*>(Allocate(size));
    wchar_t* read = shown + n + 1;
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes, utf8.n, read, n);
    wchar_t* out = shown;
    // Character i goes at most to 2i + 1, before where it was read (n + 1 + i).
    for (int i = 0; i < n; ++i) {
        if (read[i] == L'\n' && (i == 0 || read[i - 1] != L'\r')) *out++ = L'\r';
        *out++ = read[i] != L'\0' ? read[i] : L'\xFFFD';
    }
    WipeBytes(out, size - static_cast<int32_t>(out - shown) * 2);  // the rest of the letter as read, and the end
    return WideText::Adopt(shown);
}

int StrongViewerMain() {
    // The own file, wherever it lies and whatever its name; the letter's
    // parts are views into it.
    ReadResult own = ReadWholeFile(OwnPath().c_str());
    if (own.error != 0) {
        ShowMessage(OwnFileUnreadableMessage(own.error), MB_ICONERROR);
        return 0;
    }
    StrongLetter letter;
    ReadOwnStrongLetter(own.bytes, &letter);
    int64_t roundTime = 0;
    if (letter.problem != StrongFileProblem::kNone || !RoundTime(letter.file.tail.chain, letter.round, &roundTime)) {
        ShowMessage(kDamaged, MB_ICONERROR);
        return 0;
    }

    const RelaySearch search = AskRelays(letter.file.tail, letter.round);
    if (search.componentMissing) ShowMessage("创建XMLHTTP失败", MB_ICONINFORMATION);
    switch (search.verdict) {
        case RelayVerdict::kNotYet:
            ShowMessage(TooEarlyMessage(StampOfRoundTime(roundTime)), MB_ICONINFORMATION);
            return 0;
        case RelayVerdict::kUnverified:
            ShowMessage(kUnverified, MB_ICONINFORMATION);
            return 0;
        case RelayVerdict::kNoAnswer:
            ShowMessage(kNoRelayAnswered, MB_ICONINFORMATION);
            return 0;
        case RelayVerdict::kBeacon:
            break;
    }

    WideText typed;
    if (letter.file.tail.password && !AskPassword(&typed)) return 0;  // closed without an entry: nothing to say
    ByteSet password = Utf8FromWide(typed.c_str(), typed.Length());
    WipeBytes(typed.Data(), typed.Length() * 2);
    // The tlock layer first; then the own file goes, before the password
    // layer makes its copy of the letter: at most two copies at any time
    // (a letter with files is up to 256 MB, in a 32-bit process). From here
    // on only the tail's two flags are read of `letter`, which lie in it,
    // not in the file: its views into the file are no longer followed.
    Opened opened = OpenTlockAgeFile(letter.file.ageFile, search.signature);
    own = ReadResult();
    opened = ThenThePasswordLayer(letter, std::move(opened), password);
    WipeBytes(password.MutableData(), password.Length());
    switch (opened.result) {
        case OpenResult::kWrongPassword:
            ShowMessage("您输入的密码不正确", MB_ICONINFORMATION);
            return 0;
        case OpenResult::kDamaged:
        case OpenResult::kNotTheKey:  // a recovery key's answer; the viewer opens by the round alone
            ShowMessage(kDamaged, MB_ICONERROR);
            return 0;
        case OpenResult::kTooMuchMemory:
            ShowMessage(kTooMuchMemory, MB_ICONERROR);
            return 0;
        case OpenResult::kOpened:
            break;
    }
    // The words alone, or the words and files: the core says which, and a
    // tail that says files over a plain text that is no whole letter's
    // archive is damage (nothing of it shows, nothing is written).
    LetterContents contents;
    ContentsOfStrongLetter(letter.file.tail, opened.plain, &contents);
    if (contents.damaged) {
        WipeBytes(opened.plain.MutableData(), opened.plain.Length());
        ShowMessage(kDamaged, MB_ICONERROR);
        return 0;
    }
    const WideText shown = LetterForDisplay(contents.words);
    if (contents.files) {
        ShowLetterWithFiles(shown.c_str(), contents);  // its files are views into the plain text
        WipeBytes(opened.plain.MutableData(), opened.plain.Length());
    } else {
        WipeBytes(opened.plain.MutableData(), opened.plain.Length());
        ShowLetterWindow(shown.c_str());
    }
    return 0;
}

}  // namespace

// The viewer has no room for a manifest: it declares its DPI awareness
// before its first window or message.
int ProgramStart() {
    DeclarePerMonitorDpiAwareness();
    return StrongViewerMain();
}

}  // namespace vesperin
