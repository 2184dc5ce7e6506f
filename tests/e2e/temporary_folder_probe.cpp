// Test program for the builder's temporary-folder check: reads
// "cases.txt" beside itself, UTF-16LE lines of
// "folder<TAB>temporary folder", and writes "answers.txt", one UTF-16LE
// line per case: what FolderInsideTemporary answers (empty when outside).
// Under Wine, so the check meets real 8.3 names and real GetLongPathNameW.
#include <windows.h>

#include "builder/temporary_folder.h"
#include "runtime/text.h"
#include "win/files.h"
#include "win/gui/frame.h"

namespace vesperin {
namespace {

int ProbeMain() {
    ReadResult input = ReadWholeFile(FileBesideProgram(L"cases.txt").c_str());
    const int32_t count = input.bytes.Length() / 2;
    // A copy with room for a final zero: each field ends in place.
    WideText cases = WideText::Copy(reinterpret_cast<const wchar_t*>(input.bytes.Data()), count);
    WideText answers;
    wchar_t* line = cases.Data();
    for (int32_t i = 0; line != nullptr && i <= count; ++i) {
        wchar_t* at = cases.Data() + i;
        if (*at != L'\n' && *at != 0) continue;
        *at = 0;
        wchar_t* temporary = line;
        while (*temporary != 0 && *temporary != L'\t') ++temporary;
        if (*temporary == L'\t') {
            *temporary++ = 0;
            WideText answer = FolderInsideTemporary(line, temporary);
            WideText joined = JoinWide(answers.c_str(), answer.c_str());
            answers = JoinWide(joined.c_str(), L"\n");
        }
        line = i < count ? at + 1 : nullptr;
    }
    WriteWholeFile(FileBesideProgram(L"answers.txt").c_str(),
                   BytesRef(reinterpret_cast<const uint8_t*>(answers.c_str()), answers.Length() * 2));
    return 0;
}

}  // namespace

int ProgramStart() { return ProbeMain(); }

}  // namespace vesperin
