// The recovery keys this Windows user made or accepted: one value per key
// under the user's own registry key, named by its recipient ("age1…"), its
// data saying how it came ("made" or "accepted").
#include "builder/known_keys.h"

#include <windows.h>

#include "strong/age_x25519.h"
#include "win/utf16.h"

namespace vesperin {
namespace {

const wchar_t kKnownKeys[] = L"Software\\Vesperin\\Recovery keys";

// The value's name: the recipient's text, ASCII.
WideText ValueName(const uint8_t recipient[kX25519Bytes]) {
    const Text text = X25519RecipientText(recipient);
    return ToWide(text);
}

}  // namespace

bool IsKnownRecoveryKey(const uint8_t recipient[kX25519Bytes]) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKnownKeys, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    const LONG found = RegQueryValueExW(key, ValueName(recipient).c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return found == ERROR_SUCCESS;
}

bool RememberRecoveryKey(const uint8_t recipient[kX25519Bytes], KeyOrigin origin) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKnownKeys, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const wchar_t* how = origin == KeyOrigin::kMade ? L"made" : L"accepted";
    const DWORD bytes = static_cast<DWORD>((lstrlenW(how) + 1) * sizeof(wchar_t));
    const LONG set = RegSetValueExW(key, ValueName(recipient).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(how),
                                    bytes);
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
}

}  // namespace vesperin
