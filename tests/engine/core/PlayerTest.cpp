/*
 * Exercises players through the objects they lean on: the slot they are linked to, the eyepoint
 * they look through and the input record the host fills. Input runs in two steps, and the order
 * matters: FetchInputs points each player at its record and may blank the key in it, then
 * DispatchInputs offers the record along a chain of takers. The fixture owns the players, slots
 * and eyepoints its helpers make. Views and handlers belong to the single test, which must detach
 * them before they go.
 */
#include "ObjectsFixture.h"

#include "engine/aircraft/KeySequence.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerSlot.h"
#include "engine/render/Eyepoint.h"

#include <cstring>

using namespace sim;
using objtest::ObjectsTest;
using objtest::RecordingView;

namespace {

class RecordingHandler : public CKeySequence {
public:
    // The log is borrowed, so it must outlive the handler.
    explicit RecordingHandler(std::vector<std::string>* log) : log_(log) {}
    int16_t Poll(CPlayer*) override {
        log_->push_back("handler");
        return takes;
    }
    // Zero passes the record on to the next taker; nonzero ends the dispatch there.
    int16_t takes = 0;

private:
    std::vector<std::string>* log_;
};

class Players : public ObjectsTest {
protected:
    void SetUp() override {
        // The base goes first, then the host's table is aimed at the fixture's own records, so a
        // test can rewrite a record in place and the next fetch sees it.
        ObjectsTest::SetUp();
        for (int i = 0; i < zabi::kInputRecordSlots; ++i)
            simInfo.inputRecords[i] = &records[i];
    }
    // Players go first: a dying player clears its slot's player pointer and gives up its use of
    // the eyepoint, so both must still be alive then.
    void TearDown() override {
        for (CPlayer* p : players)
            delete p;
        for (CPlayerSlot* s : slots)
            delete s;
        for (CEyepoint* e : eyes)
            delete e;
        ObjectsTest::TearDown();
    }
    CPlayer* Person(int16_t index = 0) {
        players.push_back(new CPlayer(index));
        return players.back();
    }
    CPlayerSlot* Slot() {
        slots.push_back(new CPlayerSlot(0));
        return slots.back();
    }
    CEyepoint* Eye(CEngineView* view = nullptr) {
        eyes.push_back(new CEyepoint(&kIdentityPlacement));
        // This extra use keeps the count above zero when a player lets go, since TearDown deletes
        // the eyepoint itself.
        eyes.back()->AddUser();  // held by the test
        if (view)
            eyes.back()->SetView(view);
        return eyes.back();
    }

    zabi::InputRecord records[zabi::kInputRecordSlots]{};
    std::vector<CPlayer*> players;
    std::vector<CPlayerSlot*> slots;
    std::vector<CEyepoint*> eyes;
};

TEST_F(Players, NamesTakeTheNextChangeNumberAndAreCopied) {
    CPlayer* a = Person();
    CPlayer* b = Person(1);
    char text[] = "aileron";
    const char* names[8] = {text, nullptr, "throttle", nullptr, nullptr, nullptr, nullptr, "last"};
    a->SetNames(names);
    EXPECT_EQ(a->namesGeneration, 1234u) << "the first change of a run";
    text[0] = 'X';
    EXPECT_STREQ(a->names[0], "aileron") << "a copy";
    EXPECT_EQ(a->names[1], nullptr);
    EXPECT_STREQ(a->names[7], "last");
    b->SetNames(names);
    EXPECT_EQ(b->namesGeneration, 1235u) << "one counter for every player";
    const char* none[8] = {};
    // Counted after both players hold their copies, so the difference comes from the next call
    // alone: entries 0, 2 and 7 were set, which makes three blocks.
    const uint32_t blocks = HeapLiveBlocks();
    a->SetNames(none);
    EXPECT_EQ(a->namesGeneration, 1236u);
    EXPECT_EQ(a->names[0], nullptr);
    EXPECT_EQ(HeapLiveBlocks(), blocks - 3) << "the old names are freed";
}

TEST_F(Players, TheSavedEyepoint) {
    CPlayer* p = Person(1);
    CEyepoint* first = Eye();
    CEyepoint* second = Eye();
    p->SetEyepoint(first);
    EXPECT_EQ(p->savedEyepoint, first) << "a slot-less player's first eyepoint is its saved view";
    p->SetEyepoint(second);
    EXPECT_EQ(p->savedEyepoint, first);
    p->RestoreEyepoint();
    EXPECT_EQ(p->eyepoint, first);
    p->SetEyepoint(nullptr);
    EXPECT_EQ(p->savedEyepoint, nullptr) << "clearing the view clears the saved one too";
    EXPECT_EQ(first->player, nullptr);
    p->RestoreEyepoint();
    EXPECT_EQ(p->eyepoint, nullptr);

    p->SetEyepoint(second);
    // The saved eyepoint was empty after the clearing, so the call above saved second again; that
    // is what there is to forget here.
    CPlayer::ForgetEyepoint(second);
    EXPECT_EQ(p->savedEyepoint, nullptr);
    EXPECT_EQ(p->eyepoint, second) << "the current eyepoint is not touched";

    // With a slot that has no eyepoint, restoring does nothing.
    p->SetEyepoint(first);
    CPlayerSlot* s = Slot();
    s->LinkPlayer(p);
    EXPECT_EQ(p->eyepoint, nullptr) << "linking shows the slot's (empty) view";
    p->SetEyepoint(second);
    // Set by hand so that a fallback to the saved eyepoint would show: the player would then end
    // up at first instead of staying at second.
    p->savedEyepoint = first;
    p->RestoreEyepoint();
    EXPECT_EQ(p->eyepoint, second);
    s->SetEyepoint(first);
    EXPECT_EQ(p->eyepoint, second) << "a player looking elsewhere is left alone";
    p->RestoreEyepoint();
    EXPECT_EQ(p->eyepoint, first);
    s->SetEyepoint(second);
    EXPECT_EQ(p->eyepoint, second) << "a player watching the slot's view follows it";
}

TEST_F(Players, WhileFrozenOnlyAltPGetsThrough) {
    // keyAfter is the code left in the host's record. A blocked key is zeroed in place, and Shift
    // held along with Alt does not block "P".
    struct Case {
        int16_t runWord;
        uint8_t key;
        uint8_t buttons;
        uint8_t down;
        uint8_t keyAfter;
    };
    const Case cases[] = {
        {zabi::kRunFrozen, 'P', zabi::kInputAlt, 1, 'P'},
        {zabi::kRunFrozen, 'P', zabi::kInputAlt | zabi::kInputShift, 1, 'P'},
        {zabi::kRunFrozen, 'P', 0, 1, 0},
        {zabi::kRunFrozen, 'Q', zabi::kInputAlt, 1, 0},
        {zabi::kRunFrozen, 'Q', 0, 0, 'Q'},  // no key went down: untouched
        {zabi::kRunRunning, 'Q', 0, 1, 'Q'},
        {zabi::kRunFast, '1', 0, 1, '1'},
    };
    CPlayer* p = Person(0);
    for (const Case& c : cases) {
        simInfo.runWord = c.runWord;
        // Written afresh for each case, because the fetch may have zeroed the key of the one
        // before.
        records[0] = {0, c.buttons, {}, c.key, c.down};
        CPlayer::FetchInputs();
        EXPECT_EQ(p->input, &records[0]);
        EXPECT_EQ(records[0].keyCode, c.keyAfter) << int(c.runWord) << " " << c.key;
    }
}

TEST_F(Players, AWaitingSlotHoldsItsPlayersKeysBack) {
    CPlayer* p = Person(3);
    CPlayer* other = Person(4);
    CPlayerSlot* s = Slot();
    s->LinkPlayer(p);
    scenario->tick = 100;
    // Set at tick 100, the wait of 10 holds through tick 109; at 110 keys pass again.
    s->SetWait(10);
    records[3] = {0, 0, {}, 'G', 1};
    records[4] = {0, 0, {}, 'G', 1};
    CPlayer::FetchInputs();
    EXPECT_EQ(p->input, &records[3]);
    EXPECT_EQ(records[3].keyCode, 0);
    // Player 4 has no slot, so the same key in its record stays.
    EXPECT_EQ(records[4].keyCode, 'G');
    scenario->tick = 110;
    // The first fetch wiped the code, so the key has to be pressed again; keyDown is still 1.
    records[3].keyCode = 'G';
    CPlayer::FetchInputs();
    EXPECT_EQ(records[3].keyCode, 'G') << "the wait is over at its tick";
    (void)other;
}

TEST_F(Players, APlayerWithoutARecordOffersNothing) {
    CPlayer* p = Person(12);
    CPlayer::FetchInputs();
    EXPECT_EQ(p->input, nullptr);
    // The second way to have no record: the index is in range but the host's pointer is null.
    simInfo.inputRecords[2] = nullptr;
    CPlayer* q = Person(2);
    CPlayer::FetchInputs();
    EXPECT_EQ(q->input, nullptr);
    // Both players still exist here, and neither reaches the scenario.
    CPlayer::DispatchInputs();
    EXPECT_TRUE(scenario->keys.empty());
}

TEST_F(Players, InputGoesToTheFirstHandlerThatTakesIt) {
    std::vector<std::string> log;
    RecordingHandler handler(&log);
    auto* mine = new RecordingView(&log, "mine");
    auto* slotView = new RecordingView(&log, "slot");
    auto* savedView = new RecordingView(&log, "saved");
    CPlayer* p = Person(1);
    CEyepoint* saved = Eye(savedView);
    // The order of this setup matters. Set while the player has no slot, this eyepoint becomes the
    // saved one; linking then shows the slot's view, and the later SetEyepoint changes the current
    // view without touching the saved one.
    p->SetEyepoint(saved);
    CPlayerSlot* s = Slot();
    CEyepoint* slotEye = Eye(slotView);
    CEyepoint* mineEye = Eye(mine);
    s->SetEyepoint(slotEye);
    s->LinkPlayer(p);
    s->SetInputHandler(&handler);
    p->SetEyepoint(mineEye);
    ASSERT_EQ(p->savedEyepoint, saved);
    // Gives the player a record; without one the dispatch would offer nothing.
    CPlayer::FetchInputs();

    struct Case {
        int16_t handler, mine, slot, saved;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {1, 0, 0, 0, {"handler"}},
        {0, 1, 0, 0, {"handler", "mine"}},
        {0, 0, 1, 0, {"handler", "mine", "slot"}},
        {0, 0, 0, 1, {"handler", "mine", "slot", "saved"}},
        {0, 0, 0, 0, {"handler", "mine", "slot", "saved", "scenario"}},
    };
    for (const Case& c : cases) {
        log.clear();
        scenario->keys.clear();
        handler.takes = c.handler;
        mine->takes = c.mine;
        slotView->takes = c.slot;
        savedView->takes = c.saved;
        CPlayer::DispatchInputs();
        // The scenario keeps its own list, so its entries are added to the log after the dispatch.
        // What it receives is the address of the player's input pointer, not the record.
        for (zabi::InputRecord* const* record : scenario->keys) {
            EXPECT_EQ(record, &p->input);
            log.push_back("scenario");
        }
        EXPECT_EQ(log, c.want);
    }

    // An eyepoint without a view: from the handler straight to the scenario.
    CEyepoint* bare = Eye();
    // The slot's and the saved eyepoint still have their views, yet neither is asked.
    p->SetEyepoint(bare);
    log.clear();
    scenario->keys.clear();
    CPlayer::DispatchInputs();
    for (size_t k = 0; k < scenario->keys.size(); ++k)
        log.push_back("scenario");
    EXPECT_EQ(log, (std::vector<std::string>{"handler", "scenario"}));
    // The handler is a local while the slot lives until TearDown, so the slot must drop it now.
    s->SetInputHandler(nullptr);
    // The eyepoints outlive these views, so they are detached before the views are deleted.
    for (CEyepoint* e : {saved, slotEye, mineEye})
        e->SetView(nullptr);
    delete mine;
    delete slotView;
    delete savedView;
}

TEST_F(Players, AGoingPlayerLetsGoOfItsSlotAndView) {
    // Made without Person, since the test deletes it and TearDown would delete it a second time.
    auto* p = new CPlayer(0);
    CPlayerSlot* s = Slot();
    s->LinkPlayer(p);
    CEyepoint* e = Eye(new RecordingView());
    p->SetEyepoint(e);
    // One use is the fixture's, the other the player's.
    EXPECT_EQ(e->userCount, 2);
    EXPECT_EQ(WatchedSlotId(), s->id);
    EXPECT_TRUE(IsPlayer(p));
    EXPECT_EQ(FirstPlayer(), p);
    delete p;
    EXPECT_EQ(s->player, nullptr) << "no slot keeps a freed player";
    EXPECT_EQ(WatchedSlotId(), 0u);
    EXPECT_EQ(e->player, nullptr);
    EXPECT_EQ(e->userCount, 1);
    EXPECT_FALSE(IsPlayer(p));
    EXPECT_EQ(FirstPlayer(), nullptr);
    delete e->view;
    e->view = nullptr;
}

} // namespace
