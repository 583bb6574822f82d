#include "form_fixture.h"

using pvtest::MainFormTest;

TEST_F(MainFormTest, DialogStartsCentredAndAdvances)
{
    RECT r = WindowRect();
    EXPECT_EQ(720, r.left);
    EXPECT_EQ(380, r.top);
    EXPECT_EQ(1200, r.right);
    EXPECT_EQ(700, r.bottom);
    EXPECT_EQ(GetFocus(), Form().BDeadPixel->Handle());
    Key(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Form().TestActive(); }));
    EXPECT_EQ(GetFocus(), Form().BStart->Handle());
    Key(VK_RETURN);
    EXPECT_EQ(1, Form().ColorIndex());
    RightClickThenKeys(500, 500, {VK_DOWN, VK_RETURN});
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    r = WindowRect();
    EXPECT_EQ(720, r.left);
    EXPECT_EQ(GetFocus(), Form().BDeadPixel->Handle());
}
