// "siminfo": the run's settings, the input record, the display descriptions,
// the engine's functions the program calls and the program's functions the
// engine calls (palette, player slots and score, mission result, terrain
// reads, cursors, chat lines).
#pragma once

#include "abi/SimInfo.h"
#include "frontend/host/CursorControl.h"
#include "frontend/host/InfoBase.h"

#include <cstdint>
#include <string>

namespace vesk {

class CMission;
class CInput;
class CSimEngine;

inline constexpr int kViewRectSlots = 7;
inline constexpr int kPlayerSlots = 50;
inline constexpr uint32_t kMarkerIdSlots = 50;

class CSimInfo : public CInfoBase {
public:
    CSimInfo(CMission* mission, CInput* input, CSimEngine* engine);
    ~CSimInfo() override;

    // Settings from the mission, the input object and the preferences; the
    // program's terrain, cursor and chat functions; the chat area cleared.
    int Prepare() override;
    // The program's palette, slot, vehicle, result and score functions.
    int InstallCallbacks() override;
    // After the engine started: the display description, the local player,
    // its slot and vehicle, then Resume.  0 when the display output cannot
    // describe its display.
    int Started() override;
    // Same as Suspend.
    void Finish() override;

    // The run leaves the pause window: view rectangle, display configuration,
    // engine display on, arrow cursor.
    void Resume();
    // The run opens the pause window: engine display off, arrow cursor, the
    // system cursor shown.
    void Suspend();
    // A chat line the player typed: sent with the engine's next tick and shown.
    void SubmitChatLine(const char* text, int32_t length);

    zabi::SimInfo& Record() { return record_; }
    const zabi::SimInfo& Record() const { return record_; }
    static CSimInfo* Current();
    void MakeCurrent() override;

    CMission* Mission() const { return mission_; }
    CInput* Input() const { return input_; }
    CSimEngine* Engine() const { return engine_; }

    // Members of the program only, shared with the run, its window and the
    // map and score windows.
    zabi::ViewRectRecord viewRects[kViewRectSlots] = {};
    zabi::SimPlayer* players[kPlayerSlots] = {};  // 0: the local player
    uint32_t slots[kPlayerSlots] = {};            // 0: the local player's slot id
    uint32_t markerIds[kMarkerIdSlots] = {};      // map markers in order of arrival ("mapinfo")
    uint32_t playerKilled = 0;   // the local slot was destroyed
    uint32_t kill = 0;           // the local slot killed a plane
    uint32_t cursorVisible = 0;  // the run window shows cursorHandle while set
    uint32_t vehicleId = 0;      // the object the local slot drives, 0 when none
    CursorHandle cursorHandle = nullptr;
    std::string displayLine;     // the last chat line to show
    uint32_t showChat = 0;       // a new chat line waits to be shown

    // The program's functions, as the engine calls them.
    static void SetPalette(int32_t display, uint32_t count, const uint8_t* indices, uint8_t* changed,
                           const uint8_t* colours, const uint8_t* lightsA, const uint8_t* lightsB);
    static void OnSlotKilled(uint32_t slot);
    static void OnSlotLoss(uint32_t slot);
    static void PilotCaptured(uint32_t slot);
    static void OnVehicleAssigned(uint32_t slot, uint32_t object);
    static void OnVehicleReleased(uint32_t slot, uint32_t object);
    static void SetMissionResult(int32_t success);
    static void OnScore(uint32_t slot, int32_t points, int32_t objectClass);
    static int32_t TerrainSeek(int32_t offset, int32_t origin);
    static uint32_t TerrainRead(void* buffer, uint32_t size, uint32_t count);
    static void ShowWaitCursor();
    static void SetCursor(void* cursor, int32_t visible);
    static void ShowChatLine(const char* text, int32_t length);
    static void SetChatLine(const char* text, int32_t length);

private:
    void SetSystemCursor(bool wait);
    void WriteChat(const char* text, int32_t length, bool send);

    zabi::SimInfo record_;
    CMission* mission_;
    CInput* input_;
    CSimEngine* engine_;
};

} // namespace vesk
