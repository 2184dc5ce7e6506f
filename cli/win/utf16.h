// UTF-8 <-> UTF-16 for the Windows calls.
#pragma once
#include <string>

namespace vesperin::cli {

std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

}  // namespace vesperin::cli
