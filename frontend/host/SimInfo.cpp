/*
 * Fills the block shared with the engine and receives the engine's calls back into the program.
 * Prepare writes the run's settings and the first callbacks, InstallCallbacks adds the rest, and
 * Started creates the player and slot through functions the engine has put into the same block.
 * Resume and Suspend bracket the time the engine has the display. The callbacks are static and
 * carry no object, so they find theirs through g_current, and most of them compare the slot with
 * slots[0] to pick out the local player.
 */
#include "frontend/host/SimInfo.h"

#include "formats/ByteIo.h"
#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/Input.h"
#include "frontend/host/MapInfo.h"
#include "frontend/host/Mission.h"
#include "frontend/host/NetInfo.h"
#include "frontend/host/Screen.h"
#include "frontend/host/SimEngine.h"

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

CSimInfo* g_current = nullptr;

const CGamePrefs& Prefs() {
    // Static, so the reference handed out stays valid when no preferences are registered.
    static const CGamePrefs defaults;
    const CGamePrefs* prefs = Devices().prefs;
    return prefs ? *prefs : defaults;
}

CTerrainDB* Terrain() {
    CSimInfo* self = g_current;
    return self && self->Mission() ? &self->Mission()->Terrain() : nullptr;
}

// Object class of a plane in the engine's class word.
constexpr int32_t kClassPlane = 1;

} // namespace

CSimInfo::CSimInfo(CMission* mission, CInput* input, CSimEngine* engine)
    : mission_(mission), input_(input), engine_(engine) {
    // The zeroing also leaves the engine's function pointers null, which is what Started, Resume
    // and Suspend test before each call.
    std::memset(&record_, 0, sizeof record_);
    std::strcpy(record_.name, "siminfo");
    g_current = this;
}

CSimInfo::~CSimInfo() {
    // A newer object may have become current meanwhile; its pointer must survive the end of this
    // one.
    if (g_current == this) g_current = nullptr;
}

CSimInfo* CSimInfo::Current() { return g_current; }
void CSimInfo::MakeCurrent() { g_current = this; }

int CSimInfo::Prepare() {
    const CGamePrefs& prefs = Prefs();
    record_.unused20 = 0;
    // The block keeps a pointer to the input object's own record, not a copy, so the input object
    // has to outlive the engine's use of the block.
    record_.inputRecords[0] = input_ ? &input_->SentRecord() : nullptr;
    record_.channelNames = input_ ? input_->ChannelNames() : nullptr;
    record_.missionNumber = int16_t(mission_ ? mission_->Number() : 0);
    record_.ticksPerSecond = 20;
    record_.clockStep = 3;
    record_.interpolation = 256;
    record_.runWord = zabi::kRunRunning;
    record_.extraTicks = 0;
    record_.worldClock = 0;
    record_.prediction = prefs.prediction;
    record_.clockFrame = prefs.clockFrame;
    record_.statusFrame = prefs.statusFrame;
    record_.soundBits = prefs.soundBits;
    record_.inputDevice = prefs.device;
    record_.videoMode = prefs.videoMode;
    record_.soundPref = prefs.sound;
    record_.optionBits = prefs.optionBits;
    record_.terrainDetail = prefs.terrain;
    record_.groundClutter = prefs.groundClutter;

    record_.TerrainSeek = &CSimInfo::TerrainSeek;
    record_.TerrainRead = &CSimInfo::TerrainRead;
    record_.ShowWaitCursor = &CSimInfo::ShowWaitCursor;
    record_.SetCursor = &CSimInfo::SetCursor;
    record_.ShowChatLine = &CSimInfo::ShowChatLine;
    record_.SetChatLine = &CSimInfo::SetChatLine;

    record_.chatLength = 0;
    std::memset(record_.chatText, 0, sizeof record_.chatText);
    return 1;
}

int CSimInfo::InstallCallbacks() {
    record_.SetPalette = &CSimInfo::SetPalette;
    record_.OnSlotKilled = &CSimInfo::OnSlotKilled;
    record_.OnSlotLoss = &CSimInfo::OnSlotLoss;
    record_.PilotCaptured = &CSimInfo::PilotCaptured;
    record_.OnVehicleAssigned = &CSimInfo::OnVehicleAssigned;
    record_.OnVehicleReleased = &CSimInfo::OnVehicleReleased;
    record_.SetMissionResult = &CSimInfo::SetMissionResult;
    record_.OnScore = &CSimInfo::OnScore;
    return 1;
}

int CSimInfo::Started() {
    CScreen* screen = Devices().screen;
    // The descriptions must be filled before anything else: Resume, at the end, takes the view
    // rectangle from the first one and passes them all to the engine. On failure no engine
    // function has been called yet.
    if (!screen || !screen->FillDisplayDesc(record_.displays)) return 0;

    // Engine functions are called only when the engine wrote them.
    zabi::SimPlayer* player = record_.SimCreatePlayer ? record_.SimCreatePlayer(0) : nullptr;
    players[0] = player;
    if (record_.SimSetPlayerNames) record_.SimSetPlayerNames(player, input_ ? input_->ChannelNames() : nullptr);

    CNetInfo* net = CNetInfo::Current();
    if (!net || !net->IsNetworkRun()) {
        // One report makes the engine send its map markers: the first is the
        // player's vehicle.
        if (engine_) engine_->CallProcessEvent(1, 0, nullptr, 0);
        // Stored before the vehicle is assigned, so that an OnVehicleAssigned call made during the
        // assignment already matches slots[0]. The marker id in the next line is read only after
        // the report above has had the chance to deliver it.
        slots[0] = record_.SimCreatePlayerSlot ? record_.SimCreatePlayerSlot() : 0;
        if (record_.SimAssignVehicle) record_.SimAssignVehicle(slots[0], markerIds[0]);
        if (record_.SimLinkPlayer) record_.SimLinkPlayer(player, slots[0]);
    } else {
        // The engine's network scenario uses the local player's byte id as its
        // slot id and makes the local aircraft itself.
        slots[0] = CNetInfo::LocalPlayerId();
    }
    Resume();
    return 1;
}

void CSimInfo::Resume() {
    const zabi::DisplayDesc& display = record_.displays[0];
    zabi::ViewRectRecord& view = viewRects[0];
    // The order is top, left, bottom, right, not the left-first order common elsewhere; both
    // rectangles of the view get the same whole display area.
    const int16_t rect[4] = {display.top, display.left, display.bottom, display.right};
    view.zero = 0;
    std::memcpy(view.rect1, rect, sizeof rect);
    std::memcpy(view.rect2, rect, sizeof rect);
    // Points into this object, so the block's view is valid only while the object lives.
    record_.viewRect = &view;
    if (record_.SimConfigureDisplay) record_.SimConfigureDisplay(record_.displays);
    if (record_.SimBeginDisplay) record_.SimBeginDisplay();
    SetSystemCursor(false);
}

void CSimInfo::Suspend() {
    // The engine lets go of the display before the system cursor is brought back. If the engine
    // never filled in the function, only the cursor part runs.
    if (record_.SimEndDisplay) record_.SimEndDisplay();
    SetSystemCursor(false);
    if (CCursorControl* cursor = Devices().cursor) cursor->ShowSystemCursor();
}

void CSimInfo::Finish() { Suspend(); }

void CSimInfo::SubmitChatLine(const char* text, int32_t length) { WriteChat(text, length, true); }

// The arrow or the hourglass becomes the block's cursor, visible, and the
// current cursor at once.
void CSimInfo::SetSystemCursor(bool wait) {
    CCursorControl* cursor = Devices().cursor;
    // Without a cursor device the handle is null, yet the cursor still counts as visible.
    cursorHandle = cursor ? (wait ? cursor->SystemWait() : cursor->SystemArrow()) : nullptr;
    cursorVisible = 1;
    if (cursor) cursor->SetCurrent(cursorHandle);
}

// Writes a chat line of at most 40 characters into the chat area and the
// display line; `send` marks it for the engine to send.  Nothing for length 0.
void CSimInfo::WriteChat(const char* text, int32_t length, bool send) {
    if (!text || length <= 0) return;
    // Longer text is cut, not refused. No terminator is written to the chat area, so chatLength
    // alone marks the end and bytes of an earlier, longer line may follow it.
    const int32_t n = std::min<int32_t>(length, zabi::kChatMax);
    // Only ever set here, never cleared, so showing a received line does not cancel a line still
    // marked for sending.
    if (send) record_.chatSendFlag = 1;
    record_.chatLineFlag = 1;
    std::memcpy(record_.chatText, text, size_t(n));
    record_.chatLength = uint8_t(n);
    displayLine.assign(text, size_t(n));
    showChat = 1;
}

// Computes lit colours for the listed palette entries only, then tells the screen once, after the
// loop. Each listed index picks a 6-byte colour, whose flag bit 0 chooses the light table and
// whose last two bytes choose the light in it.
void CSimInfo::SetPalette(int32_t, uint32_t count, const uint8_t* indices, uint8_t* changed,
                          const uint8_t* colours, const uint8_t* lightsA, const uint8_t* lightsB) {
    CScreen* screen = Devices().screen;
    if (!screen || !indices || !changed || !colours) return;
    PaletteEntry* palette = screen->GetPaletteEntries();
    if (!palette) return;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t i = indices[k];
        // Cleared before the light table is checked, so an entry without a table loses its mark
        // while its palette colour stays as it was.
        changed[i] = 0;
        // Colour entry: u8 red, green, blue, flags, u16 light index.
        const uint8_t* c = colours + 6 * size_t(i);
        const uint8_t* lights = (c[3] & 1) ? lightsB : lightsA;
        if (!lights) continue;
        // Light entry: u8 red, green, blue, unused, i16 weight.
        const uint8_t* l = lights + 6 * size_t(formats::LoadU16(c + 4));
        const int32_t weight = formats::LoadI16(l + 4);
        uint8_t out[3];
        for (int ch = 0; ch < 3; ++ch) {
            // The weight is in 256ths, so 256 keeps the colour whole. For colour 100, weight 128
            // and light 20 this gives 50 + 20 = 70. The sum is reduced to 8 bits here, before the
            // brightening.
            const uint8_t lit = uint8_t(((int32_t(c[ch]) * weight) >> 8) + l[ch]);
            // Every channel is raised by 25 and capped: 70 becomes 95, and 240 becomes 255 instead
            // of 265.
            out[ch] = uint8_t(std::min(lit + 25, 255));
        }
        palette[i].red = out[0];
        palette[i].green = out[1];
        palette[i].blue = out[2];
    }
    screen->PaletteChanged();
}

void CSimInfo::OnSlotKilled(uint32_t slot) {
    if (CSimInfo* self = g_current; self && slot == self->slots[0]) self->playerKilled = 1;
}

void CSimInfo::OnSlotLoss(uint32_t) {}

void CSimInfo::PilotCaptured(uint32_t) {}

void CSimInfo::OnVehicleAssigned(uint32_t slot, uint32_t object) {
    if (CSimInfo* self = g_current; self && slot == self->slots[0]) self->vehicleId = object;
}

void CSimInfo::OnVehicleReleased(uint32_t slot, uint32_t object) {
    // The object must match too: a late release of an earlier vehicle must not clear the id of one
    // assigned since.
    if (CSimInfo* self = g_current; self && slot == self->slots[0] && object == self->vehicleId)
        self->vehicleId = 0;
}

void CSimInfo::SetMissionResult(int32_t success) {
    if (CMapInfo* map = CMapInfo::Current()) map->SetResult(success ? kResultSuccess : kResultFailure);
}

void CSimInfo::OnScore(uint32_t slot, int32_t points, int32_t objectClass) {
    CSimInfo* self = g_current;
    // Counts only planes scored by the local player's slot; zero or negative points leave kill
    // unchanged.
    if (self && objectClass == kClassPlane && slot == self->slots[0] && points >= 1) self->kill = 1;
}

int32_t CSimInfo::TerrainSeek(int32_t offset, int32_t origin) {
    CTerrainDB* terrain = Terrain();
    // With no current object or no mission the seek fails with -1, while TerrainRead reports 0.
    return terrain ? terrain->Seek(offset, origin) : -1;
}

uint32_t CSimInfo::TerrainRead(void* buffer, uint32_t size, uint32_t count) {
    CTerrainDB* terrain = Terrain();
    return terrain ? terrain->Read(buffer, size, count) : 0;
}

void CSimInfo::ShowWaitCursor() {
    if (CSimInfo* self = g_current) self->SetSystemCursor(true);
}

void CSimInfo::SetCursor(void* cursor, int32_t visible) {
    CSimInfo* self = g_current;
    if (!self) return;
    self->cursorVisible = uint32_t(visible);
    // A null cursor changes the visibility alone and keeps the earlier handle.
    if (cursor) self->cursorHandle = cursor;
}

void CSimInfo::ShowChatLine(const char* text, int32_t length) {
    // A line received from another player: shown, not sent again.
    if (CSimInfo* self = g_current) self->WriteChat(text, length, false);
}

void CSimInfo::SetChatLine(const char* text, int32_t length) {
    CSimInfo* self = g_current;
    if (!self) return;
    if (text) {
        self->WriteChat(text, length, true);
        return;
    }
    // Without a text the length is the number of a preset chat message.
    if (length == 0) return;
    const CGamePrefs* prefs = Devices().prefs;
    // Kept in a named string because WriteChat reads through its pointer. Missing preferences or
    // an empty preset give length 0, for which WriteChat does nothing.
    const std::string preset = prefs ? prefs->GetChatMessage(length) : std::string();
    self->WriteChat(preset.data(), int32_t(std::min<size_t>(preset.size(), 255)), true);
}

} // namespace vesk
