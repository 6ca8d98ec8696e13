// The weapons load-out screen: the store type on each of the aircraft's
// eleven stations (each station a picture list of the stores it can carry,
// with the number of them it takes beside it), the fuel as a fill bar and a
// free note that names the load-out; a picture of the store chosen last.
// Buttons clear every station, put the default stores back, load and save
// ".lod" files, accept and cancel.
//
// The caller copies the load-out to edit into m_loadOut, runs the screen
// modally and takes m_loadOut back only when DoModal answers IDOK.  The
// counts shown come from the station table the engine session uses when it
// gives the load-out to the aircraft (StationCapacity), so the screen and the
// aircraft agree.
#pragma once

#include "frontend/dibkit/DIB.h"
#include "frontend/dibkit/DIBButton.h"
#include "frontend/dibkit/DIBDialog.h"
#include "frontend/dibkit/DIBListBox.h"
#include "frontend/dibkit/DIBSliderCtrl.h"
#include "frontend/host/ButtonSounds.h"
#include "frontend/host/LoadOut.h"
#include "platform/windows/Edit.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class CLoadOutDlg : public CDIBDialog {
public:
    static constexpr uint32_t kTemplate = 188;
    static constexpr uint16_t kBackground = 140;
    enum : uint16_t {
        kNote = 1122,
        kFuelBar = 1115,
        kFirstStation = 1025,  // station n is 1024 + n
        kClear = 1004,
        kDefault = 1005,
        kSave = 1116,
        kLoad = 1117,
        kPictureFrame = 1094,
    };
    static constexpr uint32_t kNoteLimit = 10000;
    static constexpr int32_t kFuelMaximum = 10000;  // pounds
    static constexpr uint32_t kStrDefaultExt = 20300, kStrFilter = 20301, kStrDefaultName = 20302;

    explicit CLoadOutDlg(plat::Window* parent = nullptr);
    ~CLoadOutDlg() override;

    // The store types station n (1 to 11) offers, entry by entry; empty for
    // a station out of range.
    static const std::vector<uint8_t>& StationStores(int station);
    // The next file dialog opens in the LoadOuts folder again, as the first
    // of the program's life does (later ones where the last one ended).
    static void ForgetFileFolder();
    // The entry of a store in station n's list; 0 (Empty) when it lacks it.
    static int EntryOf(int station, uint8_t store);
    // The count control of station n.
    static uint16_t CountControl(int station);
    // The store picture of a type ("WEP0" for a type above 17).
    static std::string PictureName(uint8_t store);

    // The store of station n's selected entry, and its count as shown.
    uint8_t ShownStore(int station) const;
    std::string ShownCount(int station) const;
    // The type whose picture is shown.
    uint8_t PictureStore() const { return pictureStore_; }
    CDIBComboBox& StationList(int station) { return *stations_[size_t(station - 1)]; }
    CDIBSliderCtrl& FuelBar() { return fuelBar_; }
    plat::Edit& NoteEdit() { return noteEdit_; }

    // The note, exchanged with the note edit.
    std::string m_note;
    // The working load-out: the caller's copy in, the result out after OK.
    CLoadOut m_loadOut;

    void PaintBackground(plat::DC& dc) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange() override;
    void OnPaint() override;
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    const plat::Brush* OnCtlColor(plat::DC& dc, plat::Window* ctrl, uint32_t msg) override;
    void OnOK() override;

private:
    void ShowStations();
    void ShowCounts();
    void ShowPicture(uint8_t store);
    void ReadStations();
    void SetEntries(const std::array<uint8_t, kStationCount>& stores);
    void Clear();
    void Default();
    void Save();
    void Load();
    void ReadNote();
    void DrawPicture(plat::DC& dc);

    plat::Edit noteEdit_;
    CDIBSliderCtrl fuelBar_;
    std::array<std::unique_ptr<CDIBComboBox>, kStationCount> stations_;
    CButtonSounds sounds_;
    CDIBButton clear_, default_, ok_, cancel_, save_, load_;
    CDIB picture_;
    uint8_t pictureStore_ = 0;
    plat::Rect pictureFrame_;
    bool ready_ = false;
};

} // namespace vesk
