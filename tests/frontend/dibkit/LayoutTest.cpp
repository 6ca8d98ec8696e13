/*
 * Checks how a dialog screen is built from a dialog template and a layout resource, a list of
 * 16-bit words stored under the same id. The layout picks the background, which sizes and centres
 * the screen, and places the controls. The tests read good and broken layouts directly, then
 * create screens modally and modelessly from them, and lastly move a stack of screens together.
 */
#include "KitFixtures.h"

#include "frontend/dibkit/DIBButton.h"
#include "frontend/dibkit/DIBDialog.h"
#include "platform/windows/Desktop.h"

#include <gtest/gtest.h>

using namespace vesk;
using kittest::Control;
using kittest::KitDesk;
using kittest::Words;

namespace {

constexpr uint32_t kScreen = 300;

// A screen with one bitmap button (10), a plain push button (11) and a static (12).
class Screen : public CDIBDialog {
public:
    explicit Screen(plat::Window* parent = nullptr, uint32_t id = kScreen) : CDIBDialog(id, parent), button(&theDIBPalette) {}
    CDIBButton button;

protected:
    // Control 10 alone is taken over by a kit button. Control 11 stays a plain push button, which
    // is why a bitmap button record for it counts as faulty.
    void DoDataExchange() override { button.SubclassDlgItem(10, this); }
};

// The button's text PIC is the stem of its pictures PICU, PICD and PICF, so AddPictures has to run
// before a screen is created.
void AddScreen(KitDesk& kit, uint32_t id, std::vector<uint8_t> layout) {
    kit.archive.Add("DIALOG", id,
                    kittest::Dialog({Control("BUTTON", 10, plat::BS_OWNERDRAW, "PIC"), Control("BUTTON", 11, 0, "plain"),
                                     Control("STATIC", 12, 0)}));
    kit.archive.Add("DIBDLGRES", id, std::move(layout));
}

void AddPictures(KitDesk& kit) {
    kit.Dib(500, kittest::Solid(640, 480, 20));
    kit.Dib(501, kittest::Solid(200, 100, 21));
    kit.Dib("PICU", kittest::Solid(30, 20, 30));
    kit.Dib("PICD", kittest::Solid(30, 20, 31));
    kit.Dib("PICF", kittest::Solid(30, 20, 32));
}

TEST(Layouts, ReadingAcceptsGoodLayoutsAndRefusesBrokenOnes) {
    KitDesk kit;
    // A record starts with its kind: 1 takes a background id, 2 a bitmap button's id, x and y, 3 a
    // control's id, x, y, width and height, and 4 the id of a layout to include. 0xFFFF ends the
    // list. Includes must come before other records.
    struct Case {
        const char* what;
        std::vector<uint8_t> words;
        bool ok;
        size_t records;
    } cases[] = {
        {"end word only", Words({0xFFFF}), true, 0},
        {"records", Words({1, 500, 2, 10, 5, 6, 3, 12, 1, 2, 3, 4, 0xFFFF}), true, 3},
        {"same control twice", Words({3, 12, 1, 2, 3, 4, 3, 12, 5, 6, 7, 8, 0xFFFF}), true, 1},
        {"include first", Words({4, 901, 3, 11, 0, 0, 5, 5, 0xFFFF}), true, 2},
        {"include after a record", Words({3, 11, 0, 0, 5, 5, 4, 901, 0xFFFF}), false, 0},
        {"include of a missing layout", Words({4, 999, 0xFFFF}), false, 0},
        {"include loop", Words({4, 902, 0xFFFF}), false, 0},
        {"unknown kind", Words({7, 1, 0xFFFF}), false, 0},
        {"no end word", Words({1, 500}), false, 0},
        {"record cut short", Words({3, 12, 1, 2}), false, 0},
        {"empty", {}, false, 0},
    };
    kit.archive.Add("DIBDLGRES", 901, Words({3, 12, 9, 9, 9, 9, 0xFFFF}));
    // This layout includes itself, so reading it without a check for loops would not end.
    kit.archive.Add("DIBDLGRES", 902, Words({4, 902, 0xFFFF}));
    uint32_t id = 910;
    for (const Case& c : cases) {
        kit.archive.Add("DIBDLGRES", id, c.words);
        Screen s(nullptr, id);
        CDIBDialog::LayoutTable table;
        EXPECT_EQ(s.ReadLayout(table, id), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(table.size(), c.records) << c.what;
        }
        ++id;
    }
    // The later of two records for one control is the one kept.
    kit.archive.Add("DIBDLGRES", 990, Words({3, 12, 1, 2, 3, 4, 3, 12, 5, 6, 7, 8, 0xFFFF}));
    CDIBDialog::LayoutTable t;
    Screen s(nullptr, 990);
    ASSERT_TRUE(s.ReadLayout(t, 990));
    // The key is kind and control id as four hex digits each, 12 being 000C. A second record for
    // the same control therefore replaces the first, and the stored words still begin with kind
    // and id.
    EXPECT_EQ(t.at("0003000C"), (std::vector<int16_t>{3, 12, 5, 6, 7, 8}));
}

TEST(Layouts, AScreenIsSizedByItsBackgroundCentredAndItsControlsPlaced) {
    KitDesk kit;
    AddPictures(kit);
    AddScreen(kit, kScreen, Words({1, 500, 2, 10, 100, 50, 3, 12, 5, 6, 70, 80, 0xFFFF}));
    Screen s;
    ASSERT_TRUE(s.Create());
    EXPECT_TRUE(s.LayoutOk());
    EXPECT_EQ(s.GetWindowRect(), plat::Rect::FromSize(0, 0, 642, 481));
    EXPECT_EQ(s.button.GetRectInParent(), plat::Rect::FromSize(100, 50, 30, 20));
    EXPECT_EQ(s.GetDlgItem(12)->GetRectInParent(), plat::Rect::FromSize(5, 6, 70, 80));
    // The shared palette came from the first button's up picture.
    EXPECT_TRUE(theDIBPalette.HasHandle());
    // A smaller screen is centred by its background.
    AddScreen(kit, 301, Words({1, 501, 0xFFFF}));
    Screen small(nullptr, 301);
    ASSERT_TRUE(small.Create());
    // The position is centred by the 200 by 100 background: (640 - 200) / 2 = 220 and (480 - 100)
    // / 2 = 190. The window itself is 2 wider and 1 higher.
    EXPECT_EQ(small.GetWindowRect(), plat::Rect::FromSize(220, 190, 202, 101));
}

TEST(Layouts, AFaultyLayoutEndsTheModalRunWithCancelAndFailsAModelessOne) {
    KitDesk kit;
    AddPictures(kit);
    struct Case {
        const char* what;
        std::vector<uint8_t> words;
    } cases[] = {
        {"plain push button as bitmap button", Words({1, 500, 2, 11, 0, 0, 0xFFFF})},
        {"missing control", Words({3, 99, 0, 0, 1, 1, 0xFFFF})},
        {"missing background", Words({1, 777, 0xFFFF})},
        {"unknown kind", Words({9, 0xFFFF})},
        {"no end word", Words({1, 500})},
    };
    uint32_t id = 400;
    for (const Case& c : cases) {
        // Template and layout get a new id for each case, because the archive keeps what earlier
        // cases added.
        AddScreen(kit, id, c.words);
        Screen modal(nullptr, id);
        EXPECT_EQ(modal.DoModal(), plat::IDCANCEL) << c.what;
        EXPECT_FALSE(modal.IsWindow());
        Screen modeless(nullptr, id);
        EXPECT_FALSE(modeless.Create()) << c.what;
        EXPECT_FALSE(modeless.IsWindow()) << c.what;
        ++id;
    }
    // No layout resource at all.
    kit.archive.Add("DIALOG", 450, kittest::Dialog({}));
    Screen none(nullptr, 450);
    EXPECT_EQ(none.DoModal(), plat::IDCANCEL);
}

TEST(Layouts, MovingAScreenMovesTheScreensBeneathIt) {
    KitDesk kit;
    AddPictures(kit);
    AddScreen(kit, kScreen, Words({1, 501, 0xFFFF}));
    Screen bottom;
    ASSERT_TRUE(bottom.Create());
    // Each screen is the parent of the next and is declared before it, so children are destroyed
    // first.
    Screen middle(&bottom);
    ASSERT_TRUE(middle.Create());
    Screen top(&middle);
    ASSERT_TRUE(top.Create());
    // The size of 0, 0 is ignored because of SWP_NOSIZE.
    top.SetWindowPos(nullptr, 33, 44, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
    EXPECT_EQ(middle.GetWindowRect().TopLeft(), (plat::Point{33, 44}));
    EXPECT_EQ(bottom.GetWindowRect().TopLeft(), (plat::Point{33, 44}));
    // The screens cannot be dragged: every point is client area.
    plat::Point inside{40, 50};
    EXPECT_EQ(top.SendMessage(plat::WM_NCHITTEST, 0, plat::LParamOfPoint(inside)), plat::HTCLIENT);
}

} // namespace
