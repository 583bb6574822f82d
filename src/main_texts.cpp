#include "main_texts.h"

namespace pixelvista {

namespace {
ui::UnicodeString Decimal(int value)
{
    // Plain digits with a minus sign; no grouping, no locale.
    long long v = value;
    bool negative = v < 0;
    if (negative)
        v = -v;
    ui::UnicodeString digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    if (negative)
        digits.insert(digits.begin(), u'-');
    return digits;
}
} // namespace

ui::UnicodeString ResolutionLine(int width, int height)
{
    return u"Разрешение экрана: " + Decimal(width) + u" x " + Decimal(height) + u"\r\n";
}

const char16_t PrepareTopText[] =
    u"Перед проверкой рекомендуется протереть пыль и удостовериться, что в свойствах экрана "
    u"выбрано \"родное\" (оптимальное) разрешение.\n\r\n\rЕсли монитор подключен через "
    u"аналоговый RGB-разъем (D-sub), то необходимо проверить частоту и фазу (не требуется для "
    u"цифрового DVI-подключения): фон имеет \"шахматный\" узор и должен восприниматься как "
    u"равномерно серый, без волн и помех.";

const char16_t MainText[] =
    u"\n\r\n\r\n\rПроверка на наличие дефектных пикселей заключается во внимательном осмотре "
    u"экрана на предмет выявления аномальных пикселей. Осмотр ведется последовательно для "
    u"основных цветов: черный, белый, красный, зеленый, синий, голубой, пурпурный и желтый.";

const char16_t KeyHelpText[] = u"ПРОБЕЛ, Click или Enter - следующий экран; ESC - выход.";

} // namespace pixelvista
