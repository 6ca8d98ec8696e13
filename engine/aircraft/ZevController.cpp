/*
 * Turns the pilot's input into state on a Zev. HandleKey deals first with the gun trigger and the
 * automatic release, then with typed words, and last passes a single key to CockpitKey, which
 * hands what it does not use to the base controller. Stores are not released here: the code sets
 * kSwReleaseArmed and clears kSwReleaseRunning in the aircraft's switches, and bits in changeFlags
 * mark what was altered. Apply is separate and corrects the elevator command after the base has
 * done its work.
 */
#include "engine/aircraft/ZevController.h"

#include "abi/InputRecord.h"
#include "engine/aircraft/AircraftServices.h"
#include "engine/aircraft/Zev.h"
#include "engine/core/Player.h"
#include "engine/core/WarningSounds.h"

namespace sim {
namespace {

// A station's selected flag.
constexpr uint8_t kSelected = 0x10;

// Change flags of the player's type.
constexpr uint32_t kChangeStations = 0x40000;
constexpr uint32_t kChangeRelease = 0x80000;
constexpr uint32_t kChangePanel = 0x100000;
constexpr uint32_t kChangeDisplay = 0x200000;

// Clicks of the switches, and what the warning sounds make of them.
constexpr int16_t kClickOn = 22;
constexpr int16_t kClickOff = 23;
constexpr int16_t kClickRelease = 24;

// The order is part of the logic: HandleKey takes the position counted from 1, so 1 to 3 are
// numeric settings, 4 to 8 release modes 0 to 4, and 9 the RT toggle. The null ends the list.
constexpr const char* kWords[] = {"RINN", "RCNN", "RQNN", "RMJ", "RMS", "RMP", "RMRS", "RMRP", "RT", nullptr};

// Estimates distance without squares or a root: the largest axis difference plus a quarter of the
// other two. Differences of 300, 400 and 0 give 400 + 75 = 475, where the true distance is 500.
int32_t ApproxDistance3(const WorldPoint& a, const WorldPoint& b) {
    int32_t d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    for (int32_t& v : d)
        v = v < 0 ? -v : v;
    int32_t big = d[0], i = 0;
    for (int k = 1; k < 3; ++k) {
        if (d[k] > big)
            big = d[k], i = k;
    }
    return big + (d[(i + 1) % 3] + d[(i + 2) % 3]) / 4;
}

} // namespace

CZevController::CZevController(Zev* zev) : CAircraftController(&zev->controlled), zev_(zev) {}

void CZevController::Apply() {
    CAircraftController::Apply();
    // Near the stall the stability augmentation eases the stick.
    if (zev_->buffet >= 21 && (zev_->switches & kSwStability)) {
        // Moves the command toward the centre from either side, by an amount that grows with
        // buffet: 21 still gives 0, 40 gives 10, so a command of 60 becomes 50 and -60 becomes
        // -50.
        const int d = (zev_->buffet - 20) / 2;
        int8_t& e = zev_->elevatorCommand;
        e = static_cast<int8_t>(e < 0 ? e + d : e - d);
    }
}

// Stations count from 1. Number 12 clears the selection on all of them and returns 1; otherwise
// the result is the station's new state, or 1 when there is no such station. The change flag and
// display type are refreshed in every case.
int16_t CZevController::ToggleStation(int16_t station) {
    int16_t state = 1;
    CArmament& arms = zev_->armament;
    if (station == 12) {
        for (int16_t i = 1; i <= arms.StationCount(); ++i)
            arms.Station(i)->flags = static_cast<uint8_t>(arms.Station(i)->flags & ~kSelected);
    } else if (StoreStation* s = arms.Station(station)) {
        s->flags = static_cast<uint8_t>(s->flags ^ kSelected);
        state = (s->flags & kSelected) ? 1 : 0;
    }
    zev_->changeFlags |= kChangeStations;
    zev_->RefreshDisplayStoreType();
    return state;
}

// Requests a switch sound only when the local player holds the aircraft; otherwise the key goes on
// to the base handler, whose answer is returned.
uint16_t CZevController::Click(int16_t code) {
    if (!zev_->LocalPlayerHolds())
        return CAircraftController::HandleKey();
    CWarningSounds& w = WarningSounds();
    w.switchRequest = code == kClickOn ? 2 : code == kClickOff ? 1 : 3;
    return 1;
}

bool CZevController::SeekerApplies() {
    return zev_->threats.mfdPage == 1 &&
           ZevUsesSeeker(zev_, ArmamentNextReleaseStoreType(zev_));
}

// Both stick axes must be assigned, and to something other than the keyboard, before the numeric
// pad may select stations; otherwise those keys stay with the base controller.
bool CZevController::StationKeysFree() const {
    return aileronChannel >= 0 && elevatorChannel >= 0 && !IsKeyboardChannel(aileronChannel) &&
           !IsKeyboardChannel(elevatorChannel);
}

uint16_t CZevController::HandleKey() {
    Zev& z = *zev_;
    const zabi::InputRecord* in = player_ ? player_->input : nullptr;
    const uint8_t buttons = in ? in->buttons : 0;
    const bool releasing = z.switches & (kSwReleaseArmed | kSwReleaseRunning);

    // 1. The gun trigger.
    if ((z.switches & kSwMasterArm) && z.CanFireGun() && ((buttons & zabi::kInputFire) || z.gunKeyHeld))
        z.switches |= kSwTrigger;

    // 2. The automatic release as the predicted impact nears the designated point.
    if (z.threats.selector == 2 && z.threats.designationValid && (z.switches & kSwMasterArm) && !releasing) {
        WorldPoint impact;
        const WorldPoint target = z.threats.designationPoint;
        // The impact point is read only if the prediction succeeds, as the && stops before the
        // distance test when it fails.
        if (ZevPredictImpact(&z, &impact) && ApproxDistance3(impact, target) < 500) {
            z.switches = static_cast<uint16_t>((z.switches | kSwReleaseArmed) & ~kSwReleaseRunning);
            // Dropping the designation makes this a single release; the next one needs a new
            // designated point.
            z.threats.designationValid = 0;
        }
    }
    // This exit stands after the trigger and the automatic release, so both still work when there
    // is no player or input record.
    if (!in)
        return 0;

    // 3. Typed words.
    uint16_t number = 0;
    const int16_t word = Match(kWords, &number);
    if (word != 0) {
        // The cap comes before the narrowing, so a large typed number cannot turn negative: 250
        // and 65535 both become 99.
        const int16_t n = static_cast<int16_t>(number > 99 ? 99 : number);
        if (word == 1 || word == 2 || word == 3) {
            SetReleaseSetting(z, word == 1 ? kRippleInterval : kReleaseQuantity, n);
            z.changeFlags |= kChangeStations | kChangeRelease;
        } else if (word <= 8) {
            const int16_t mode = static_cast<int16_t>(word - 4);
            // Typing the mode already set changes nothing and makes no sound.
            if (ReleaseSettingOf(z, kReleaseMode) != mode) {
                SetReleaseSetting(z, kReleaseMode, mode);
                z.changeFlags |= kChangeStations | kChangeRelease;
                if (z.LocalPlayerHolds())
                    WarningSounds().switchRequest = 3;
            }
        } else {
            ZevCockpitAction(z, kZevToggleRt);
        }
    }
    // Keys pressed while a word is being typed stop here, so an M in a word does not also flip the
    // master arm.
    if (IsTyping())
        return 1;

    // 4. The cockpit keys, then the flight keys.
    if (in->keyCode == 0)
        return CAircraftController::HandleKey();
    return CockpitKey(in->keyCode, in->keyDown != 0, buttons);
}

// Works in two stages. The first switch takes keys that need their release as well as their press,
// or that share one answer for both; after it, releases leave and the rest handles presses only.
// Keys with Alt go to the base, except J.
uint16_t CZevController::CockpitKey(uint8_t key, bool down, uint8_t buttons) {
    Zev& z = *zev_;
    const bool shift = buttons & zabi::kInputShift;
    const bool alt = buttons & zabi::kInputAlt;
    const bool ctrl = buttons & kInputCtrl;
    const bool releasing = z.switches & (kSwReleaseArmed | kSwReleaseRunning);
    const bool armed = z.switches & kSwMasterArm;
    const auto base = [this] { return CAircraftController::HandleKey(); };
    if (alt && key != 'J')
        return base();

    const auto station = [&](int16_t n) -> uint16_t {
        const int16_t on = ToggleStation(n);
        return Click(on || n == 12 ? kClickOn : kClickOff);
    };

    switch (key) {
    case vk::kBackspace:
        if (!down)
            return 1;
        // The three tests are independent, so one press can drop the designation or laser mark,
        // the threat selection and the seeker offset together.
        if (z.threats.selector == 2)
            z.threats.designationValid = 0;
        else if (z.threats.selector == 3)
            ZevCockpitAction(z, kZevClearLaserMark);
        if (z.threats.threatFlags & 0x01)
            ZevCockpitAction(z, kZevClearThreatSelection);
        if (SeekerApplies()) {
            z.threats.seekerRateX = z.threats.seekerRateY = 0;
            z.threats.seekerX = z.threats.seekerY = 0;
            z.changeFlags |= kChangeDisplay;
        }
        return 1;
    case vk::kTab:
        if (down && ZevCockpitAction(z, kZevCycleLaserMark))
            return 1;
        return base();
    case vk::kEnter:
    case vk::kInsert:
        // With selector 2 and no designated point, the first press only designates. The release
        // then follows from HandleKey's impact test, or from a second press, which arms it at
        // once.
        if (down && armed && !releasing) {
            if (z.threats.selector == 2 && !z.threats.designationValid)
                ZevCockpitAction(z, kZevDesignate);
            else
                z.switches = static_cast<uint16_t>((z.switches | kSwReleaseArmed) & ~kSwReleaseRunning);
        }
        return 1;
    case vk::kLeft:
    case vk::kRight:
    case vk::kUp:
    case vk::kDown: {
        if (!SeekerApplies())
            return base();
        // Slewing slows as the zoom rises: 64, 32 and 16 for zoom 0, 1 and 2, the range kept
        // below. The rate stands until the key is let go, which zeroes that axis alone.
        const int8_t rate = static_cast<int8_t>(64 >> z.threats.seekerZoom);
        const bool vertical = key == vk::kUp || key == vk::kDown;
        if (!down) {
            (vertical ? z.threats.seekerRateY : z.threats.seekerRateX) = 0;
            return 1;
        }
        if (vertical && shift) {
            // Both axes stop, so a rate worked out for the old zoom does not carry over to the new
            // one.
            z.threats.seekerRateX = z.threats.seekerRateY = 0;
            if (key == vk::kUp && z.threats.seekerZoom < 2) {
                ++z.threats.seekerZoom;
                z.changeFlags |= kChangeDisplay;
            } else if (key == vk::kDown && z.threats.seekerZoom > 0) {
                --z.threats.seekerZoom;
                z.changeFlags |= kChangeDisplay;
            }
            return 1;
        }
        if (vertical)
            z.threats.seekerRateY = static_cast<int8_t>(key == vk::kUp ? rate : -rate);
        else
            z.threats.seekerRateX = static_cast<int8_t>(key == vk::kRight ? rate : -rate);
        return 1;
    }
    default:
        break;
    }
    if (!down) {
        if (key == vk::kNumpad0) {
            z.gunKeyHeld = 0;
            return 1;
        }
        return base();
    }
    switch (key) {
    case '0':
        ZevCockpitAction(z, kZevSelectorUp);
        return 1;
    case '9':
        ZevCockpitAction(z, kZevSelectorDown);
        return 1;
    case 'B':
        z.threats.panelSwitches = static_cast<uint8_t>(z.threats.panelSwitches ^ 0x04);
        z.changeFlags |= kChangePanel;
        return Click((z.threats.panelSwitches & 0x04) ? kClickOn : kClickOff);
    case 'C': {
        const bool was = z.switches & kSwFastGun;
        z.switches = static_cast<uint16_t>(z.switches ^ kSwFastGun);
        z.changeFlags |= kChangeRelease;
        return Click(was ? kClickOn : kClickOff);
    }
    case 'H':
        ZevCockpitAction(z, kZevSelectNextThreat);
        return 1;
    case 'J':
        if (!alt)
            return base();
        if (!armed || releasing)
            return 1;
        // Selects every station and overwrites the pilot's quantity, interval and mode before
        // arming; the old settings are not kept. Mode 0 is the one the word RMJ sets.
        z.armament.SelectAll();
        SetReleaseSetting(z, kReleaseQuantity, 99);
        SetReleaseSetting(z, kRippleInterval, 25);
        SetReleaseSetting(z, kReleaseMode, 0);
        z.changeFlags |= kChangeStations | kChangeRelease;
        z.switches = static_cast<uint16_t>((z.switches | kSwReleaseArmed) & ~kSwReleaseRunning);
        return Click(kClickRelease);
    case 'M': {
        const bool was = armed;
        z.switches = static_cast<uint16_t>(z.switches ^ kSwMasterArm);
        z.RefreshDisplayStoreType();
        z.changeFlags |= kChangeStations | kChangeRelease;
        return Click(was ? kClickOn : kClickOff);
    }
    case 'S':
        // With the surface malfunction present the switch stays as it is, though the key is still
        // used up.
        if (!(z.malfunctions & kMalSurfaceDamaged)) {
            z.switches = static_cast<uint16_t>(z.switches ^ kSwStability);
            z.changeFlags |= kChangeSwitches;
        }
        return 1;
    case 'Z':
    case 'X': {
        EngineRecord& e = z.engines[key == 'Z' ? 0 : 1];
        // The remaining charges are a small count held in the switches from bit 12 up. One is
        // spent only on a burning engine, Z for engine 0 and X for engine 1; the mask is cleared
        // before the lower count is written, leaving the other switches alone.
        const int charges = (z.switches & kSwExtinguisherMask) >> 12;
        if (charges > 0 && (e.flags & kEngBurning)) {
            e.flags |= kEngExtinguished;
            z.switches = static_cast<uint16_t>((z.switches & ~kSwExtinguisherMask) | ((charges - 1) << 12));
        }
        return Click(kClickOn);
    }
    case vk::kNumpad0:
        // The trigger step of HandleKey has already run for this call, so the held key takes
        // effect from the next one.
        z.gunKeyHeld = 1;
        return 1;
    case vk::kMultiply:
    case vk::kAdd:
    case vk::kSubtract: {
        const uint8_t page = key == vk::kMultiply ? 0 : key == vk::kAdd ? 1 : 2;
        if (z.threats.mfdPage == page)
            return 1;
        z.threats.mfdPage = page;
        z.changeFlags |= kChangeDisplay;
        return Click(kClickOn);
    }
    case vk::kSemicolon:
        z.DropChaff();
        return 1;
    case vk::kQuote:
        z.DropFlares();
        return 1;
    default:
        break;
    }
    // Station keys.
    if (key >= vk::kF1 && key <= vk::kF12) {
        // F1 to F8 give taunts 43 to 50 with Shift, or messages 1 to 8 with Ctrl; Shift wins if
        // both are held.
        if (key <= vk::kF8 && shift) {
            z.PlayTaunt(static_cast<int16_t>(43 + key - vk::kF1));
            return 1;
        }
        if (key <= vk::kF8 && ctrl) {
            z.SendChatMessage(static_cast<int16_t>(1 + key - vk::kF1));
            return 1;
        }
        if (shift)
            return base();
        return station(static_cast<int16_t>(1 + key - vk::kF1));
    }
    // Zero means the key is no station key and falls through to the base.
    int16_t n = 0;
    if (key >= vk::kNumpad1 && key <= vk::kNumpad9)
        n = static_cast<int16_t>(1 + key - vk::kNumpad1);
    else if (key == vk::kSelect)
        n = 10;
    else if (key == vk::kDivide)
        n = 11;
    else if (key == vk::kDecimal)
        n = 12;
    if (n != 0 && !shift && StationKeysFree())
        return station(n);
    return base();
}

} // namespace sim
