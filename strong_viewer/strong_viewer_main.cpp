// The strong viewer's start: read the strong sealed file it heads, ask the
// relays for its round's beacon, then the too-early message, the password
// prompt or the letter. The lock is the round's signature: without a
// verified beacon nothing opens, whatever the computer's clock says.
#include <windows.h>

#include "letters/round_stamp.h"
#include "seal/file_errors.h"
#include "seal/unlock.h"
#include "strong/secrets.h"
#include "strong/strong_seal.h"
#include "strong_viewer/ask_relays.h"
#include "win/files.h"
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
constexpr char kHasFiles[] =
    "这封信附有文件，这个查看程序还不能显示带文件的信。请用 Vesperin 命令行打开它：\n"
    "vesperin open 本文件 --files 文件夹\n信的文字会显示出来，所有文件会保存在那个文件夹里。";

// The bytes of `units` UTF-16 units, or -1 (Allocate's way out) when they
// would not fit an int32.
int32_t BlockBytes(int64_t units) {
    return units <= INT32_MAX / 2 ? static_cast<int32_t>(units * 2) : -1;
}

// The letter as the edit box shows it: UTF-8 read as UTF-16 (bytes that
// are no UTF-8 as U+FFFD); a line feed without its carriage return gets
// one, for the edit box breaks lines only at CR LF; and a U+0000 becomes
// U+FFFD, so the box does not end the letter there.
WideText LetterForDisplay(BytesRef utf8) {
    const char* bytes = reinterpret_cast<const char*>(utf8.p);
    const int n = utf8.n > 0 ? MultiByteToWideChar(CP_UTF8, 0, bytes, utf8.n, nullptr, 0) : 0;
    WideText read = WideText::Adopt(static_cast<wchar_t*>(Allocate(BlockBytes(n + 1))));
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes, utf8.n, read.Data(), n);
    const wchar_t* w = read.c_str();
    int64_t breaks = 0;
    for (int i = 0; i < n; ++i) breaks += w[i] == L'\n' && (i == 0 || w[i - 1] != L'\r');
    auto* shown = static_cast<wchar_t*>(Allocate(BlockBytes(n + breaks + 1)));
    wchar_t* out = shown;
    for (int i = 0; i < n; ++i) {
        if (w[i] == L'\n' && (i == 0 || w[i - 1] != L'\r')) *out++ = L'\r';
        *out++ = w[i] != L'\0' ? w[i] : L'\xFFFD';
    }
    WipeBytes(read.Data(), n * 2);  // a copy of the letter: wiped before its block goes back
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
    Opened opened = OpenStrongLetter(letter, search.signature, password);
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
    // A letter with files holds their archive: none of its bytes are words.
    // Until this viewer lists and saves the files, the command line does.
    // A tail may not say so (a reseal of a bare age letter's password layer
    // could not look inside): an archive's first header ("PK" 3 4, then the
    // version needed, whose high byte is 0) is no letter's words, which
    // never hold U+0000.
    const uint8_t* plain = opened.plain.Data();
    if (letter.file.tail.files ||
        (opened.plain.Length() >= 6 && plain[0] == 'P' && plain[1] == 'K' && plain[2] == 3 && plain[3] == 4 &&
         plain[5] == 0)) {
        WipeBytes(opened.plain.MutableData(), opened.plain.Length());
        ShowMessage(kHasFiles, MB_ICONINFORMATION);
        return 0;
    }
    own = ReadResult();  // the letter is all that is needed now
    const WideText shown = LetterForDisplay(opened.plain);
    WipeBytes(opened.plain.MutableData(), opened.plain.Length());
    ShowLetterWindow(shown.c_str());
    return 0;
}

}  // namespace

int ProgramStart() { return StrongViewerMain(); }

}  // namespace vesperin
