// The system's random source (win/random.h). bcrypt.dll is loaded at run
// time, so that the programs also start on Windows XP, which has none; a
// failure is reported, never replaced by something weaker. In a file of its
// own so that only programs that seal link it.
#include "win/random.h"

#include <windows.h>
#include <bcrypt.h>

#include "runtime/platform.h"
#include "win/utf16.h"

namespace vesperin {
namespace {

using GenRandomCall = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);

// BCryptGenRandom, or null where this Windows has no bcrypt.dll. Loaded
// once, by its full name in the system folder: a bcrypt.dll beside the
// program (a download folder) is never taken for it.
GenRandomCall SystemGenerator() {
    static bool s_looked = false;
    static GenRandomCall s_generate = nullptr;
    if (s_looked) return s_generate;
    s_looked = true;
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const HMODULE bcrypt = LoadLibraryW(JoinWide(folder, L"\\bcrypt.dll").c_str());
    if (bcrypt == nullptr) return nullptr;
    s_generate = reinterpret_cast<GenRandomCall>(reinterpret_cast<void*>(GetProcAddress(bcrypt, "BCryptGenRandom")));
    return s_generate;
}

}  // namespace

bool FillRandomBytes(uint8_t* bytes, int32_t length) {
    if (length <= 0) return length == 0;
    const GenRandomCall generate = SystemGenerator();
    return generate != nullptr &&
           generate(nullptr, bytes, static_cast<ULONG>(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

bool HasSystemRandom() {
    uint8_t probe[16];
    return FillRandomBytes(probe, sizeof probe);
}

}  // namespace vesperin
