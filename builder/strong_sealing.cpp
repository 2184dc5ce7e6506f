// The builder's strong seal: the horizon it takes, the notice before it,
// and the sealed file.
#include "builder/strong_sealing.h"

#include "builder/attached_files.h"
#include "builder/builder_ids.h"
#include "builder/recovery_key.h"
#include "generated/strong_viewer_image.h"
#include "strong/chain.h"
#include "strong/relays.h"
#include "strong/strong_seal.h"
#include "win/gui/dialogs.h"
#include "win/gui/message_box.h"

namespace vesperin {
namespace {

static_assert(kStrongWarnYears == 3 && kStrongLimitYears == 10, "the notice and the refusal name these years");

struct NoticeFacts {
    StrongHorizon horizon;
    const RecoveryKey* key;  // null without a recovery key
};

// The far line: the risk beyond the years drand's maintainers speak of, and
// with a recovery key what is left if the network stops.
const char* FarNote(const NoticeFacts& facts) {
    if (facts.horizon == StrongHorizon::kNear) return "";
    if (facts.key == nullptr) {
        return "\r\n\r\n所选的日期在 3 年以后，超出了维护者说得出的年限，打不开的风险更大。"
               "日期这么远，也可以考虑用普通加密。";
    }
    return facts.horizon == StrongHorizon::kFar
               ? "\r\n\r\n所选的日期在 3 年以后，超出了维护者说得出的年限：网络若在那天之前停了，"
                 "这封信就只能用恢复密钥打开。"
               : "\r\n\r\n所选的日期在 10 年以后，没有人能保证 drand 网络运行那么久：网络若在那天之前停了，"
                 "这封信就只能用恢复密钥打开，请务必保管好它。";
}

void OnNoticeInit(HWND dialog, void* data) {
    SetWindowIcons(dialog);
    const NoticeFacts& facts = *static_cast<const NoticeFacts*>(data);
    const char* const notice =
        "强加密的信到了日期，要等 drand 网络公布那一刻的数据才能打开。生成之前请知道：\r\n\r\n"
        "1. 收信人打开时，电脑必须能上网。\r\n\r\n"
        "2. 这封信要靠 drand 网络到那一天还在运行。它的维护者说得出的只是几年；网络若在那天之前停了，"
        "这封信就永远打不开了。\r\n\r\n"
        "3. 强加密藏住的是信的内容，不是日期：谁拿到文件都能看出哪天能打开。";
    // What the recovery key means, in one point: a new key and where its
    // file will lie, or the one whose file is here already.
    Text keyNote;
    if (facts.key != nullptr) {
        const Text name = RecoveryKeyFileName();
        const TextRef parts[] = {
            facts.key->isNew ? "\r\n\r\n4. 这封信另加了一把恢复密钥。这是一把新生成的密钥，会和加密文件一起写在程序目录下，名称为“"
                             : "\r\n\r\n4. 这封信另加了恢复密钥，用的是程序目录下已有的“",
            name,
            facts.key->isNew ? "”；以后在这里封的信也用它。" : "”里的那一把，这个文件不会改动。",
            "拿着它随时都能打开这封信，drand 停了也能。请像保管信本身一样保管它，千万不要交给收信人。"};
        keyNote = JoinTexts(parts, 4);
    }
    SetControlText(dialog, IDC_STRONG_NOTICE_TEXT, JoinTexts(notice, keyNote, FarNote(facts)));
}

void OnNoticeCommand(HWND dialog, void*, int id) {
    if (id == IDC_STRONG_NOTICE_GO_ON) EndDialog(dialog, 1);
    if (id == IDC_STRONG_NOTICE_BACK) EndDialog(dialog, 0);
}

INT_PTR CALLBACK NoticeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static const DialogHandlers handlers = {OnNoticeInit, OnNoticeCommand};
    return HandleDialogMessage(handlers, dialog, message, wParam, lParam);
}

// The UTF-8 form of a field's text, or false after naming the broken
// character (`what` names the field).
bool ExactUtf8(const WideText& wide, TextRef what, ByteSet* utf8) {
    const int32_t at = UnpairedSurrogateAt(wide.c_str(), wide.Length());
    if (at >= 0) {
        char tail[160];
        wsprintfA(tail, "中有一个不完整的字符（U+%04X，半个字），请删除它后再试。文件没有生成。",
                  static_cast<unsigned>(wide.c_str()[at]));
        ShowMessage(JoinTexts(what, tail), MB_ICONERROR);
        return false;
    }
    *utf8 = Utf8FromWide(wide.c_str(), wide.Length());
    return true;
}

const char* ProblemText(StrongSealProblem problem) {
    switch (problem) {
        case StrongSealProblem::kLetterTooLong:
            return "信太长了：强加密的信最多 16 MB。文件没有生成。";
        case StrongSealProblem::kNoRandomness:
            return "生成失败：无法从系统取得随机数，不能安全地加密。文件没有生成。";
        case StrongSealProblem::kDidNotReadBack:
            return "生成失败：加密内容校验不一致，文件没有生成。";
        default:
            // The builder gives only UTF-8 without a zero, its own chain,
            // relays and viewer: anything else is a fault of the program.
            return "生成失败：程序内部出错，文件没有生成。";
    }
}

}  // namespace

int32_t UnpairedSurrogateAt(const wchar_t* s, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        const bool high = s[i] >= 0xD800 && s[i] <= 0xDBFF;
        const bool low = s[i] >= 0xDC00 && s[i] <= 0xDFFF;
        if (high && i + 1 < length && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || low) {
            return i;
        }
    }
    return -1;
}

bool ConfirmStrongSeal(HWND owner, StrongHorizon horizon, const RecoveryKey* key) {
    NoticeFacts facts = {horizon, key};
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_STRONG_NOTICE), owner, NoticeDialogProc,
                           reinterpret_cast<LPARAM>(&facts)) == 1;
}

bool StrongTexts(const WideText& letter, const WideText& password, ByteSet* letterUtf8, ByteSet* passwordUtf8) {
    return ExactUtf8(letter, "信件", letterUtf8) && ExactUtf8(password, "密码", passwordUtf8);
}

bool BuildStrongFile(BytesRef letterUtf8, BytesRef passwordUtf8, const ReadFiles& files, const AttachedFiles& listed,
                     const ChainInfo& chain, uint64_t round, const uint8_t* recoveryKey, ByteSet* file) {
    BytesRef relays[kDefaultRelayCount];
    for (int32_t i = 0; i < kDefaultRelayCount; ++i) relays[i] = BytesRef(reinterpret_cast<const uint8_t*>(kDefaultRelays[i]), lstrlenA(kDefaultRelays[i]));
    StrongSealRequest request = {};
    request.letter = letterUtf8;
    request.password = passwordUtf8;
    request.chain = chain;
    request.relayCount = kDefaultRelayCount;
    request.relays = relays;
    request.round = round;
    request.viewerImage = BytesRef(kStrongViewerImage, kStrongViewerImageSize);
    request.recoveryKey = recoveryKey;
    request.fileCount = files.Count();
    request.files = files.Files();
    StrongSealed sealed = SealStrong(request, SystemRandom());
    if (sealed.problem == StrongSealProblem::kDidNotReadBack && sealed.files != SealFilesProblem::kNone) {
        ShowMessage(SealFilesRefusal(sealed, listed).c_str(), MB_ICONERROR);
        return false;
    }
    if (sealed.problem != StrongSealProblem::kNone) {
        ShowMessage(ProblemText(sealed.problem), MB_ICONERROR);
        return false;
    }
    *file = static_cast<ByteSet&&>(sealed.file);
    return true;
}

}  // namespace vesperin
