// The mission list, from which every single-player run starts: the sixteen
// missions as picture items, the selected one's description and small map,
// and buttons to start it, edit the load-out, show the briefing map and
// close.  Starting a mission maps the list entry to the engine's mission
// number and data bases, builds the run with the mission map as its pause
// window, lets the user choose a recording file when Ctrl+Alt (record) or
// Ctrl+Shift (play back) is held, runs it and comes back to the list.
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBButton.h"
#include "frontend/dibkit/DIBDialog.h"
#include "frontend/dibkit/DIBListBox.h"
#include "frontend/host/ButtonSounds.h"

#include <cstdint>
#include <string>

namespace vesk {

class CLoadOut;

// What a list entry stands for.  Entries 0 to 3 are the training missions
// (18 to 21), 4 to 15 the combat missions 0 to 11; any other entry mission
// 0 on the main pair with the first pictures.
struct MissionEntry {
    uint32_t mission;
    std::string description;  // picture names
    std::string smallMap;
    std::string briefingMap;
};
MissionEntry MissionOfEntry(int entry);
// Missions 18 and above fly on the training pair of data bases, the others
// on the main pair.
bool UsesTrainingPair(uint32_t mission);
// The models and terrain data bases of a mission: the names of its pair in
// the program's Missions folder (or beside the program, where this build
// keeps them, when the Missions folder lacks them).
std::string ModelsDataBaseOf(uint32_t mission);
std::string TerrainDataBaseOf(uint32_t mission);

// Where a data base of that name lies: in the program's Missions folder when
// it is there, else in the program directory.
std::string FindDataBase(const std::string& missionsFolder, const std::string& programDirectory,
                         const std::string& name);

// The program's current load-out: the default one at the start, changed only
// by the load-out screen's OK, given to every single-player run.
CLoadOut& CurrentLoadOut();

class CMissionsDlg : public CDIBDialog {
public:
    static constexpr uint32_t kTemplate = 185;
    enum : uint32_t {
        kStart = 1,
        kClose = 2,
        kWeapons = 1057,
        kBriefing = 1058,
        kList = 3,
        kSmallMapFrame = 1096,
        kDescriptionFrame = 1095,
    };
    static constexpr int32_t kEntryWidth = 271;
    static constexpr uint32_t kStrRecordingExt = 5009, kStrRecordingName = 5010, kStrRecordingFilter = 148,
                              kStrSaveTitle = 149, kStrOpenTitle = 150;

    explicit CMissionsDlg(plat::Window* parent = nullptr);

    // Starts and runs the mission of a list entry; 1.
    int StartMission(int entry);
    // The entry selected, 0 when none is.
    int SelectedEntry() const;

    CDIBListBox& List() { return list_; }
    CDIB& Description() { return description_; }
    CDIB& SmallMap() { return smallMap_; }

    void PaintBackground(plat::DC& dc) override;

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    void OnOK() override;
    void OnPaint() override;
    bool OnQueryNewPalette() override;
    void OnPaletteChanged(plat::Window* focusWnd) override;

private:
    void SelectionUpdate(int entry);
    // The two pictures at their frames' top-left corners.
    void DrawPictures(plat::DC& dc);
    void EditLoadOut();
    void ShowBriefingMap();

    CDIBButton start_, close_, weapons_, briefing_;
    CDIBListBox list_;
    CDIB description_;
    CDIB smallMap_;
    CButtonSounds sounds_;
};

// The full-size briefing map of a list entry.
class CBriefingMapDlg : public CDIBDialog {
public:
    static constexpr uint32_t kTemplate = 224;
    static constexpr uint32_t kMapFrame = 1120;

    CBriefingMapDlg(int entry, plat::Window* parent = nullptr);
    CDIB& Map() { return map_; }
    void PaintBackground(plat::DC& dc) override;

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnPaint() override;

private:
    CDIBButton ok_;
    CDIB map_;
    uint8_t entry_;
    CButtonSounds sounds_;
};

} // namespace vesk
