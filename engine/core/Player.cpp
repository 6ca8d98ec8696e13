/*
 * Keeps the registry of players and carries the input records to them. A player enters the list in
 * its constructor and leaves it in its destructor. FetchInputs has to run before DispatchInputs,
 * which relies on the record pointers stored and the key codes blanked there. Eyepoint changes go
 * through SetEyepoint, which keeps the eyepoint's link to its player and the saved fallback in
 * step.
 */
#include "engine/core/Player.h"

#include "abi/SimInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Heap.h"
#include "engine/core/PlayerSlot.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/core/Scenario.h"

#include <cstring>

namespace sim {
namespace {

constexpr uint32_t kFirstChange = 1234;
constexpr uint8_t kUnfreezeKey = 'P';

constinit uint32_t gChangeCounter = kFirstChange;
// The records are not the list's: the program deletes its players.
constinit CGrowList<CPlayer*> gPlayers;

void ResetPlayers() {
    gPlayers.Clear();
    gChangeCounter = kFirstChange;
}
CRunReset gPlayerReset(&ResetPlayers);

// The entry of the input-record table, or null for an index outside it.
zabi::InputRecord* InputRecordAt(int16_t index) {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    if (!sim || index < 0 || index >= zabi::kInputRecordSlots)
        return nullptr;
    return sim->inputRecords[index];
}

int16_t OfferToView(CEyepoint* eyepoint, CPlayer* player) {
    return eyepoint && eyepoint->view ? eyepoint->view->OnKey(eyepoint, player) : int16_t{0};
}

} // namespace

CPlayer::CPlayer(int16_t inputIndex) : inputIndex(inputIndex) {
    gPlayers.Append(this);
}

CPlayer::~CPlayer() {
    if (slot)
        slot->LinkPlayer(nullptr);
    // Breaks the eyepoint's link back to this player before the memory goes, and clears the saved
    // eyepoint too.
    SetEyepoint(nullptr);
    for (char*& name : names) {
        MemFree(name);
        name = nullptr;
    }
    gPlayers.Remove(this);
}

void CPlayer::SetNames(const char* const* newNames) {
    // Each call takes a new number, even when the texts are the same or null.
    namesGeneration = gChangeCounter++;
    for (int k = 0; k < kChannelNames; ++k) {
        MemFree(names[k]);
        names[k] = nullptr;
        const char* text = newNames ? newNames[k] : nullptr;
        if (!text)
            continue;
        const size_t length = std::strlen(text);
        // Too long a text leaves its name null; the limit is tested before the length is narrowed
        // to 32 bits.
        if (length >= kHeapLimit)
            continue;
        if (auto* copy = static_cast<char*>(MemAlloc(static_cast<uint32_t>(length + 1)))) {
            std::memcpy(copy, text, length + 1);
            names[k] = copy;
        }
    }
}

void CPlayer::SetEyepoint(CEyepoint* newEyepoint) {
    if (newEyepoint != eyepoint) {
        if (eyepoint)
            eyepoint->SetPlayer(nullptr);
        eyepoint = newEyepoint;
        // A player without a slot remembers the first eyepoint it gets: given one and then a
        // second, it still saves the first, and RestoreEyepoint goes back to it. Null clears the
        // saved one.
        if (!newEyepoint || (!slot && !savedEyepoint))
            savedEyepoint = newEyepoint;
    }
    if (eyepoint)
        eyepoint->SetPlayer(this);
}

void CPlayer::RestoreEyepoint() {
    // With a slot, only the slot's eyepoint counts; the saved one is not tried even if the slot
    // has none.
    if (slot) {
        if (slot->eyepoint)
            SetEyepoint(slot->eyepoint);
    } else if (savedEyepoint) {
        SetEyepoint(savedEyepoint);
    }
}

void CPlayer::ForgetEyepoint(CEyepoint* gone) {
    for (CPlayer* p : gPlayers) {
        if (p->savedEyepoint == gone)
            p->savedEyepoint = nullptr;
    }
}

void CPlayer::FetchInputs() {
    const zabi::SimInfo* sim = gEngine.blocks.simInfo;
    const uint32_t tick = CurrentTick();
    for (CPlayer* p : gPlayers) {
        p->input = InputRecordAt(p->inputIndex);
        zabi::InputRecord* record = p->input;
        if (!record || record->keyDown == 0)
            continue;
        const bool frozen = sim && sim->runWord == zabi::kRunFrozen;
        // While the run is frozen only Alt+P keeps its code. The code is blanked in the shared
        // record itself, so later readers see 0 as well.
        if (frozen && !(record->keyCode == kUnfreezeKey && (record->buttons & zabi::kInputAlt)))
            record->keyCode = 0;
        if (p->slot && p->slot->Waiting(tick))
            record->keyCode = 0;
    }
}

void CPlayer::DispatchInputs() {
    // A handler may add or remove players; the count is read anew each time.
    for (int16_t i = 0; i < gPlayers.Count(); ++i) {
        CPlayer* p = gPlayers[i];
        // A player without a record this tick has nothing to offer.
        if (!p->input)
            continue;
        if (p->slot && p->slot->inputHandler && p->slot->inputHandler->Poll(p))
            continue;
        // The first taker ends the offer: slot handler, current view, slot's view, saved view,
        // then the scenario. Without a current view the other two views are passed over as well.
        if (p->eyepoint && p->eyepoint->view) {
            if (OfferToView(p->eyepoint, p))
                continue;
            if (p->slot && OfferToView(p->slot->eyepoint, p))
                continue;
            if (OfferToView(p->savedEyepoint, p))
                continue;
        }
        if (CScenario* s = CurrentScenario())
            s->HandleKey(&p->input);
    }
}

const CGrowList<CPlayer*>& Players() {
    return gPlayers;
}

CPlayer* FirstPlayer() {
    return gPlayers.Empty() ? nullptr : gPlayers[0];
}

// Only addresses are compared; the player itself is not read.
bool IsPlayer(const CPlayer* player) {
    for (const CPlayer* p : gPlayers) {
        if (p == player)
            return true;
    }
    return false;
}

} // namespace sim
