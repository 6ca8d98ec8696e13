// The stand-in main menu: where it finds the data bases, and a training
// mission that cannot start leaves the menu up with one message.
#include "frontend/shell/StandInShell.h"

#include "frontend/host/Mission.h"
#include "platform/windows/Application.h"
#include "platform/windows/Headless.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(StandInShell, DataBasesAreLookedForInTheMissionsFolderFirst) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "Missions");
    testsupport::WriteBytes(dir / "Missions/VeskModels.db", {1});
    struct Case {
        const char* name;
        std::string found;
    } cases[] = {
        {"VeskModels.db", dir / "Missions/VeskModels.db"},
        {"VeskTerrain.db", dir / "VeskTerrain.db"},  // not there: the program directory
    };
    for (const Case& c : cases) EXPECT_EQ(FindDataBase(dir / "Missions", dir.path().string(), c.name), c.found);
    EXPECT_EQ(FindDataBase("", "/opt/zev", "VeskModels.db"), "/opt/zev/VeskModels.db");
}

class Messages : public plat::Application {
public:
    int DoMessageBox(std::string_view text, uint32_t, uint32_t) override {
        texts.emplace_back(text);
        return plat::IDOK;
    }
    std::vector<std::string> texts;
};

TEST(StandInShell, ATrainingMissionWithoutItsDataBasesSaysSoAndTheMenuStays) {
    plat::HeadlessDesktop desk;
    Messages app;
    CStandInShell shell;
    std::unique_ptr<plat::Window> menu = shell.CreateMainDialog();
    ASSERT_NE(menu, nullptr);
    app.mainWindow = menu.get();
    auto* standIn = dynamic_cast<CStandInMainMenu*>(menu.get());
    ASSERT_NE(standIn, nullptr);
    standIn->FlyTraining();
    ASSERT_EQ(app.texts.size(), 1u);
    EXPECT_TRUE(menu->IsWindow());
    app.mainWindow = nullptr;
}

} // namespace
} // namespace vesk
