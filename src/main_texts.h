// The test's colour order and the instruction texts; shared by the main form and its tests.
#pragma once

#include "ui/types.h"

namespace pixelvista {

constexpr int kTestColorCount = 8;
constexpr ui::TColor TestColors[kTestColorCount] = {
    ui::clBlack, ui::clWhite, ui::clRed, ui::clLime, ui::clBlue, ui::clAqua, ui::clFuchsia, ui::clYellow,
};

// "Разрешение экрана: 1920 x 1080\r\n"
ui::UnicodeString ResolutionLine(int width, int height);

extern const char16_t PrepareTopText[];
extern const char16_t MainText[];
extern const char16_t KeyHelpText[];

} // namespace pixelvista
