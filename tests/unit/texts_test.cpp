// The instruction panel's texts and the colour table, code unit for code unit.
#include "main_texts.h"

#include "colour_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

using ui::UnicodeString;

// Written out here on their own, so that a slip in the program's copy shows.
const char16_t kPrepareTopText[] =
    u"Перед проверкой рекомендуется протереть пыль и удостовериться, что в свойствах экрана "
    u"выбрано \"родное\" (оптимальное) разрешение.\n\r\n\rЕсли монитор подключен через "
    u"аналоговый RGB-разъем (D-sub), то необходимо проверить частоту и фазу (не требуется для "
    u"цифрового DVI-подключения): фон имеет \"шахматный\" узор и должен восприниматься как "
    u"равномерно серый, без волн и помех.";
const char16_t kMainText[] =
    u"\n\r\n\r\n\rПроверка на наличие дефектных пикселей заключается во внимательном осмотре "
    u"экрана на предмет выявления аномальных пикселей. Осмотр ведется последовательно для "
    u"основных цветов: черный, белый, красный, зеленый, синий, голубой, пурпурный и желтый.";
const char16_t kKeyHelpText[] = u"ПРОБЕЛ, Click или Enter - следующий экран; ESC - выход.";

// Prints a text as code units, so that a mismatch names the unit that differs.
std::string Units(const UnicodeString& s)
{
    std::string out;
    char buf[8];
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

void ExpectSameUnits(const UnicodeString& expected, const UnicodeString& actual)
{
    EXPECT_EQ(Units(expected), Units(actual));
}

TEST(InstructionTexts, MatchExpectedCodeUnits)
{
    const struct {
        const char* name;
        const char16_t* actual;
        const char16_t* expected;
    } cases[] = {
        {"preparation", pixelvista::PrepareTopText, kPrepareTopText},
        {"main", pixelvista::MainText, kMainText},
        {"key help", pixelvista::KeyHelpText, kKeyHelpText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameUnits(c.expected, c.actual);
    }
}

// Where the breaks are and which way round: line feed first, then carriage return.
TEST(InstructionTexts, BreaksAreLineFeedThenCarriageReturnPairs)
{
    const UnicodeString prepare = pixelvista::PrepareTopText;
    const UnicodeString main = pixelvista::MainText;

    // Every line feed has its carriage return after it, never before it.
    // (EXPECT_* is an if-else of its own: braces keep each inside its if.)
    for (const UnicodeString* text : {&prepare, &main})
        for (std::size_t i = 0; i < text->size(); ++i) {
            if ((*text)[i] == u'\n') {
                EXPECT_TRUE(i + 1 < text->size() && (*text)[i + 1] == u'\r') << "at " << i;
            }
            if ((*text)[i] == u'\r') {
                EXPECT_TRUE(i > 0 && (*text)[i - 1] == u'\n') << "at " << i;
            }
        }

    // The paragraph break: one blank line between the two pieces of advice, nothing else.
    const std::size_t brk = prepare.find(u'\n');
    ASSERT_NE(UnicodeString::npos, brk);
    EXPECT_EQ(u"разрешение.\n\r\n\rЕсли", prepare.substr(brk - 11, 11 + 4 + 4));
    EXPECT_EQ(UnicodeString::npos, prepare.find_first_of(u"\r\n", brk + 4));

    // Three breaks open the main text, and it has no others.
    EXPECT_EQ(u"\n\r\n\r\n\rП", main.substr(0, 7));
    EXPECT_EQ(UnicodeString::npos, main.find_first_of(u"\r\n", 6));

    EXPECT_EQ(UnicodeString::npos, UnicodeString(pixelvista::KeyHelpText).find_first_of(u"\r\n"));
}

TEST(ResolutionLine, IsPlainDecimalWidthByHeightEndingInCrLf)
{
    const struct {
        int width, height;
        const char16_t* expected;
    } cases[] = {
        {1920, 1080, u"Разрешение экрана: 1920 x 1080\r\n"},
        {601, 700, u"Разрешение экрана: 601 x 700\r\n"},
        {640, 480, u"Разрешение экрана: 640 x 480\r\n"},
        {1, 9, u"Разрешение экрана: 1 x 9\r\n"},
        {7680, 4320, u"Разрешение экрана: 7680 x 4320\r\n"},
        {10000, 100000, u"Разрешение экрана: 10000 x 100000\r\n"},
        {2147483647, 1000000, u"Разрешение экрана: 2147483647 x 1000000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ExpectSameUnits(c.expected, pixelvista::ResolutionLine(c.width, c.height));
    }
}

TEST(TestColors, AreTheEightColoursInTheirOrderAsBgr)
{
    const ui::TColor expected[] = {
        0x000000, // black
        0xFFFFFF, // white
        0x0000FF, // red: the lowest byte
        0x00FF00, // green
        0xFF0000, // blue: the third byte
        0xFFFF00, // cyan
        0xFF00FF, // magenta
        0x00FFFF, // yellow
    };
    ASSERT_EQ(8, pixelvista::kTestColorCount);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pvtest::Rgb(expected[i]), pvtest::Rgb(pixelvista::TestColors[i])) << "index " << i;
}

} // namespace
