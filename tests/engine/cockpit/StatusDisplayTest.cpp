// The status display: the system status page line by line, the character
// test's cycle, page changes clearing what the old page showed, and the
// reticle box and marks leaving no trace when moved or erased.
#include "engine/cockpit/StatusDisplay.h"
#include "engine/render/DisplayRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sim;

namespace {

struct StatusScreen {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480, 0x11);
    DisplayRecord display;
    CStatusDisplay status;
    StatusScreen() {
        display.surface = pixels.data();
        display.pitch = 640;
        display.width = 640;
        display.height = 480;
        status.SetDisplay(&display);
        status.SetRectFromTable(1, 0);
    }
    bool Clean() const {
        for (uint8_t p : pixels)
            if (p != 0x11)
                return false;
        return true;
    }
};

class StatusDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { StatusTestStep() = 0; }
};

} // namespace

TEST_F(StatusDisplayTest, SystemStatusReportsEachFault) {
    struct Case {
        const char* name;
        StatusSource s;
        int faultLine;  // -1: none
    } cases[] = {
        {"no damage", {2, {0, 0}, 0, false}, -1},
        {"left engine burning", {2, {0x04, 0}, 0, false}, 0},
        {"right engine failed", {2, {0, 0x02}, 0, false}, 1},
        {"SAS", {2, {0, 0}, 0x40, false}, 2},
        {"controls", {2, {0, 0}, 0x08, false}, 3},
        {"fuel leak", {2, {0, 0}, 0x10, false}, 4},
        {"gun", {2, {0, 0}, 0x20, false}, 5},
        {"tail lost", {2, {0, 0}, 0x00100000, false}, 6},
        {"HUD", {2, {0, 0}, 0x00200000, false}, 7},
        {"gear", {2, {0, 0}, 0, true}, 8},
        {"engine running is no fault", {2, {0x08, 0x08}, 0, false}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusScreen sc;
        sc.status.UpdatePage(c.s);
        sc.status.SelectPage(c.s);
        for (int i = 0; i < CStatusDisplay::kLines; ++i) {
            const std::string line = sc.status.Line(i);
            ASSERT_EQ(line.size(), 14u);
            EXPECT_EQ(line.substr(10), i == c.faultLine ? "MALF" : "Okay") << i;
        }
        EXPECT_FALSE(sc.Clean());
    }
    // A HUD failure after a clean report changes only line 8's pixels, and
    // going back leaves the clean report's pixels.
    StatusScreen sc;
    StatusSource s{2, {0, 0}, 0, false};
    sc.status.UpdatePage(s);
    sc.status.SelectPage(s);
    const std::vector<uint8_t> okay = sc.pixels;
    s.malfunctions = 0x00200000;
    sc.status.SelectPage(s);
    const CStatusDisplay::TextLine& l8 = sc.status.lines[7];
    const int top = sc.status.window.top + l8.y, bottom = top + 13;
    for (size_t k = 0; k < okay.size(); ++k)
        if (okay[k] != sc.pixels[k]) {
            const int y = int(k / 640);
            ASSERT_TRUE(y >= top && y < bottom) << "row " << y;
        }
    s.malfunctions = 0;
    sc.status.SelectPage(s);
    EXPECT_EQ(sc.pixels, okay);
}

TEST_F(StatusDisplayTest, CharacterTestCyclesAndPageChangesClear) {
    StatusScreen sc;
    StatusSource test{3, {0, 0}, 0, false};
    sc.status.UpdatePage(test);
    std::vector<uint8_t> at0;
    for (int f = 0; f < 121; ++f) {
        sc.status.SelectPage(test);
        if (f == 0) {
            EXPECT_TRUE(sc.status.boxShown);
            at0 = sc.pixels;
        }
        if (f == 30) {
            EXPECT_FALSE(sc.status.boxShown);
        }
        if (f == 80) {
            EXPECT_STREQ(sc.status.Line(6), "mlpxswnkocdenj");
        }
    }
    // After 121 frames everything is gone and the test starts again.
    EXPECT_TRUE(sc.Clean());
    EXPECT_EQ(StatusTestStep(), 0);
    sc.status.SelectPage(test);
    EXPECT_EQ(sc.pixels, at0);
    // Half way through, page 2: the test's lines go first, then the status
    // report is drawn on a clean window; page 3 again starts at step 0.
    for (int f = 1; f < 60; ++f)
        sc.status.SelectPage(test);
    StatusSource report{2, {0, 0}, 0, false};
    sc.status.UpdatePage(report);
    EXPECT_TRUE(sc.Clean());
    sc.status.SelectPage(report);
    StatusScreen fresh;
    fresh.status.UpdatePage(report);
    fresh.status.SelectPage(report);
    EXPECT_EQ(sc.pixels, fresh.pixels);
    sc.status.UpdatePage(test);
    EXPECT_TRUE(sc.Clean());
    EXPECT_EQ(StatusTestStep(), 0);
}

TEST_F(StatusDisplayTest, BoxAndMarksLeaveNoTrace) {
    StatusScreen sc;
    sc.status.SetBox(Rect16{10, 10, 50, 70});
    const std::vector<uint8_t> once = sc.pixels;
    EXPECT_FALSE(sc.Clean());
    sc.status.SetBox(Rect16{10, 10, 50, 70});
    EXPECT_EQ(sc.pixels, once);
    sc.status.SetBox(Rect16{30, 20, 90, 100});
    StatusScreen other;
    other.status.SetBox(Rect16{30, 20, 90, 100});
    EXPECT_EQ(sc.pixels, other.pixels);
    sc.status.EraseBox();
    EXPECT_TRUE(sc.Clean());
    sc.status.MoveMark(40, 30);
    sc.status.MoveMark(40, 30);
    sc.status.MoveMark(60, 50);
    other.status.EraseBox();
    other.status.MoveMark(60, 50);
    EXPECT_EQ(sc.pixels, other.pixels);
    sc.status.EraseMark();
    EXPECT_TRUE(sc.Clean());
}
