#include "form_fixture.h"
#include "harness.h"

using pvtest::MainFormTest;

TEST_F(MainFormTest, DialogStartsCentredAndAdvances)
{
    const RECT dialog = pvtest::CentredIn(pvtest::PrimaryScreen(), 480, 320);
    EXPECT_EQ(dialog, WindowRect());
    EXPECT_EQ(GetFocus(), Form().BDeadPixel->Handle());
    Key(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Form().TestActive(); }));
    EXPECT_EQ(GetFocus(), Form().BStart->Handle());
    Key(VK_RETURN);
    EXPECT_EQ(1, Form().ColorIndex());
    RightClickThenKeys(500, 500, {VK_DOWN, VK_RETURN});
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    EXPECT_EQ(dialog, WindowRect());
    EXPECT_EQ(GetFocus(), Form().BDeadPixel->Handle());
}
