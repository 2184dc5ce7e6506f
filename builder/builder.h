// The builder's windows: the main window with the letter, and the sealing
// dialog that writes the sealed file.
#pragma once
#include "runtime/text.h"

namespace vesperin {

// Runs a sealing dialog until it is closed. It seals whatever `captured`
// holds when its button is pressed: the edit box's text when
// "D.生成加密文件" was last chosen, in any open sealing dialog.
void RunSealingDialog(const Text* captured);

}  // namespace vesperin
