// The panel's gauge set (see PanelGauges.h).
#include "engine/cockpit/PanelGauges.h"

#include "engine/cockpit/PanelFeed.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/render/DisplayRecord.h"

#include <algorithm>

namespace sim {

// Sets up the cockpit panel's gauges for one resolution index and passes them a frame's values.
// The constructor gives each gauge its id, frames, rectangle and needle length; Layout then places
// the set in the visible window, LoadResources fetches backgrounds and sprite frames, and Update
// draws from a GaugeFeed. Surface, pitch, origin, index and sprite slots sit in the state
// GaugeShared returns, common to all gauge sets, so Rebase has to run before drawing.
// PrepareCockpitGauges uses a short-lived set to fill that state early.
const SpriteGaugeFrames kSpriteGaugeFrames[] = {
    {20, 2, 450, 120}, {21, 2, 450, 120}, {22, 2, 450, 120}, {23, 2, 450, 120},
    {24, 2, 450, 120}, {25, 2, 450, 120}, {26, 2, 450, 120}, {27, 2, 450, 120},
    {28, 2, 450, 120}, {29, 2, 450, 120}, {30, 2, 460, 122}, {31, 2, 460, 122},
    {32, 2, 460, 122}, {33, 2, 460, 122}, {34, 2, 460, 122}, {35, 4, 0, 0},
    {36, 6, 10, 4},    {37, 2, 20, 10},   {41, 2, 40, 15},   {42, 2, 170, 42},
    {44, 2, 170, 42},  {45, 2, 50, 17},   {46, 2, 60, 19},   {47, 2, 70, 21},
    {48, 2, 80, 23},   {49, 2, 90, 25},   {50, 2, 100, 27},  {51, 2, 110, 29},
    {52, 2, 120, 31},  {53, 2, 130, 33},  {54, 2, 140, 35},  {61, 2, 250, 79},
    {62, 2, 260, 81},  {63, 2, 270, 83},  {75, 2, 430, 113}, {76, 5, 440, 115},
    {91, 2, 470, 124},
};
const int kSpriteGaugeCount = int(sizeof(kSpriteGaugeFrames) / sizeof(kSpriteGaugeFrames[0]));

namespace {

// Looks the id up in the layout table, whose columns run from index 1: id 3 at index 2 reads
// length[1], which is 44. An index outside 1..4 is clamped, and an id without a row gets length 1.
int16_t LengthOf(int id, int16_t index) {
    for (const auto& n : panel_layout::kNeedleLengths)
        if (n.id == id)
            return int16_t(n.length[std::clamp<int>(index, 1, 4) - 1]);
    return 1;
}

} // namespace

CPanelGauges::CPanelGauges(DisplayRecord* d) : display(d) {
    GaugeSharedState& s = GaugeShared();
    // Class 0..3 becomes index 1..4, so class 2 gives 3; a null display counts as class 0 and
    // gives 1.
    const int16_t index = int16_t((d ? std::clamp<int>(d->resolutionClass, 0, 3) : 0) + 1);
    // An index of -1 means no set has been made yet, so there is nothing to drop. With an
    // unchanged index the cached backgrounds and sprites are kept and reused.
    if (s.index != -1 && s.index != index) {
        FreeGaugeBackgrounds();
        // The sprite slots hold the frames of the old class, whose sizes
        // differ: they are looked up again.
        for (const uint8_t*& p : s.sprites)
            p = nullptr;
    }
    s.index = index;
    // The window is still all zero here, so the shared origin stays (0, 0) until Layout stores the
    // real one.
    Rebase(d);

    clock.SetId(1);
    airspeed.SetId(2);
    heading.SetId(3);
    climb.SetId(4);
    gMeter.SetId(18);
    // The lamp array is indexed by gauge id, not by table row; elements whose id is not in the
    // table are never set up or drawn.
    for (int k = 0; k < kSpriteGaugeCount; ++k)
        lamps[kSpriteGaugeFrames[k].id].SetId(kSpriteGaugeFrames[k].id);
    gear.SetId(55);
    approach.SetId(58);
    approachB.SetId(59);
    slip.SetId(60);
    chaffLeft.SetId(77);
    flaresLeft.SetId(78);
    salvo.SetId(79);
    for (int k = 0; k < 8; ++k)
        engine[k].SetId(uint16_t(6 + k));
    rounds.SetId(15);
    quantity.SetId(16);
    interval.SetId(17);
    flap.SetId(0);
    altimeter.SetId(5);
    fuel.SetId(14);
    compass.SetId(19);
    for (int i = 0; i < 11; ++i) {
        stations[i].SetId(uint16_t(64 + i));
        labels[i].SetId(uint16_t(80 + i));
    }

    for (int k = 0; k < kSpriteGaugeCount; ++k) {
        const SpriteGaugeFrames& f = kSpriteGaugeFrames[k];
        lamps[f.id].SetFrames(f.count, f.base, f.slot);
    }
    gear.SetFrames(3, 150, 37);
    approach.SetFrames(6, 230, 67);
    approachB.SetFrames(6, 240, 73);
    slip.SetFrames(1, 420, 112);
    for (int i = 0; i < 11; ++i) {
        CSpriteGauge* l = stations[i].lamps;
        l[0].SetFrames(2, 280, 85);
        l[1].SetFrames(2, 280, 85);
        // The third lamp has its own frames per station: station 3 uses base 330 and slot 95. The
        // slot step of 2 leaves room for the two frames of each station, while the other lamps
        // share theirs across all stations.
        l[2].SetFrames(2, uint16_t(300 + 10 * i), int16_t(89 + 2 * i));
        l[3].SetFrames(2, 290, 87);
    }

    clock.LoadRect(index);
    clock.SetLengths(int16_t(panel_layout::kHourHand[index - 1]), LengthOf(1, index));
    // The cast gives the list a single pointer type, without which the loop would not compile. The
    // ids must already be set, because LengthOf is asked by n->id.
    for (CNeedleGauge* n : {&airspeed, &heading, static_cast<CNeedleGauge*>(&climb), &gMeter}) {
        n->LoadRect(index);
        n->SetLength(LengthOf(n->id, index));
    }
    for (CNeedleGauge& n : engine) {
        n.LoadRect(index);
        n.SetLength(LengthOf(n.id, index));
    }
    rounds.LoadRect(index);
    quantity.LoadRect(index);
    interval.LoadRect(index);
    for (int k = 0; k < kSpriteGaugeCount; ++k)
        lamps[kSpriteGaugeFrames[k].id].LoadRect(index);
    gear.LoadRect(index);
    approach.LoadRect(index);
    approachB.LoadRect(index);
    slip.LoadRect(index);
    chaffLeft.LoadRect(index);
    flaresLeft.LoadRect(index);
    salvo.LoadRect(index);
    const int k = index - 1;
    flap.LoadRect(index);
    flap.SetLengths(LengthOf(0, index), int16_t(panel_layout::kFlapInner[k]));
    altimeter.LoadRect(index);
    altimeter.SetLengths(LengthOf(5, index));
    fuel.LoadRect(index);
    fuel.SetLengths(LengthOf(14, index), int16_t(panel_layout::kFuelInner[k]));
    compass.LoadRect(index);
    for (int i = 0; i < 11; ++i) {
        stations[i].LoadRect(index);
        labels[i].LoadRect(index);
    }
    // May be null; the pointer is passed on unchecked to the round-display functions, which have
    // to accept that.
    round = MakePanelRoundDisplays(d);
}

CPanelGauges::~CPanelGauges() {
    DeletePanelRoundDisplays(round);
}

// Copies the surface pointer and pitch into the shared state, so it must run again whenever the
// surface moves or another set has drawn. A null display leaves a null surface and pitch 0. The
// member `display` is not changed.
void CPanelGauges::Rebase(DisplayRecord* d) {
    status.SetDisplay(d);
    GaugeSharedState& s = GaugeShared();
    s.surface = d ? d->surface : nullptr;
    s.pitch = d ? d->pitch : 0;
    s.originY = window.top;
    s.originX = window.left;
}

// Visits the gauges that derive from CGauge. The status display and the round displays are not
// among them, so Layout and Invalidate handle those two separately.
template <class F>
void CPanelGauges::ForEach(F f) {
    f(clock);
    f(airspeed);
    f(heading);
    f(climb);
    f(gMeter);
    for (int k = 0; k < kSpriteGaugeCount; ++k)
        f(lamps[kSpriteGaugeFrames[k].id]);
    f(gear);
    f(approach);
    f(approachB);
    f(slip);
    f(chaffLeft);
    f(flaresLeft);
    f(salvo);
    for (CNeedleGauge& n : engine)
        f(n);
    f(rounds);
    f(quantity);
    f(interval);
    f(flap);
    f(altimeter);
    f(fuel);
    f(compass);
    for (CStationIndicator& g : stations)
        f(g);
    for (CStoreLabel& g : labels)
        f(g);
}

void CPanelGauges::Layout(const Rect16& w, int16_t var) {
    // The window has to be stored before Rebase, which takes the shared origin from its top left
    // corner.
    window = w;
    variant = var;
    Rebase(display);
    LayoutPanelRoundDisplays(round, display, GaugeShared().index, var);
    status.SetDisplay(display);
    status.SetRectFromTable(GaugeShared().index, var);
    ForEach([&](CGauge& g) { g.SetActiveWithin(w); });
}

// Gauges that draw over the picture keep a copy of what lies beneath them, while lamps and
// indicators load sprite frames instead. A null picture loads nothing.
void CPanelGauges::LoadResources(const uint8_t* picture) {
    if (!picture)
        return;
    for (CGauge* g : {static_cast<CGauge*>(&clock), static_cast<CGauge*>(&airspeed),
                      static_cast<CGauge*>(&heading), static_cast<CGauge*>(&climb),
                      static_cast<CGauge*>(&gMeter), static_cast<CGauge*>(&chaffLeft),
                      static_cast<CGauge*>(&flaresLeft), static_cast<CGauge*>(&salvo),
                      static_cast<CGauge*>(&rounds), static_cast<CGauge*>(&quantity),
                      static_cast<CGauge*>(&interval), static_cast<CGauge*>(&flap),
                      static_cast<CGauge*>(&altimeter), static_cast<CGauge*>(&fuel)})
        g->CacheBackground(picture);
    for (CStoreLabel& l : labels)
        l.CacheBackground(picture);
    for (CStationIndicator& st : stations)
        for (CSpriteGauge& l : st.lamps)
            l.LoadFrames();
    compass.LoadStrip();
    for (CNeedleGauge& n : engine)
        n.CacheBackground(picture);
    for (int k = 0; k < kSpriteGaugeCount; ++k)
        lamps[kSpriteGaugeFrames[k].id].LoadFrames();
    gear.LoadFrames();
    approach.LoadFrames();
    approachB.LoadFrames();
    slip.LoadFrames();
}

void CPanelGauges::Invalidate() {
    ForEach([](CGauge& g) { g.Invalidate(); });
    status.ForgetScreen();
    InvalidatePanelRoundDisplays(round);
}

// The const_cast is needed because ForEach is not const. The walk does not stop at a match, so a
// duplicate id would yield the last gauge visited. The pointer refers to a member and dies with
// the set.
CGauge* CPanelGauges::Gauge(int id) const {
    auto* self = const_cast<CPanelGauges*>(this);
    CGauge* found = nullptr;
    self->ForEach([&](CGauge& g) {
        if (g.id == id)
            found = &g;
    });
    return found;
}

// Values outside an `if` are passed on every frame; the rest wait for their bit in f.change, so a
// caller that changes such a value must also raise its bit.
void CPanelGauges::Update(const GaugeFeed& f) {
    Rebase(display);
    lamps[37].DrawFrame(f.hudDamaged ? 1 : 0);
    airspeed.Update(f.airspeedNeedle);
    heading.Update(f.heading);
    if (f.fullFrame) {
        gMeter.Update(f.gNeedle);
        compass.Update(f.heading);
        if (f.gearDown)
            approach.Draw(f.approach);
    }
    altimeter.Update(f.altitude);
    climb.UpdateClimb(f.climb);
    slip.Update(f.slip);
    lamps[53].DrawFrame(f.brake ? 1 : 0);
    lamps[47].DrawFrame(f.slow ? 1 : 0);
    lamps[48].DrawFrame(f.buffet ? 1 : 0);
    lamps[46].DrawFrame(f.gunReady ? 1 : 0);
    clock.Update(f.clock);
    lamps[61].DrawFrame(f.fire[0] ? 1 : 0);
    lamps[62].DrawFrame(f.fire[1] ? 1 : 0);
    lamps[63].DrawFrame(f.fire[2] ? 1 : 0);
    lamps[49].DrawFrame(f.caution ? 1 : 0);
    chaffLeft.Update(f.chaff);
    flaresLeft.Update(f.flares);
    lamps[91].DrawFrame(f.threatChanged ? 1 : 0);
    if (f.change & 0x10) {
        lamps[75].DrawFrame(f.autopilot ? 1 : 0);
        lamps[45].DrawFrame(f.ecm ? 1 : 0);
        // Only the upper end is limited: 150 is shown as 99, while a negative count passes through
        // unchanged.
        salvo.Update(std::min(f.salvo, 99));
        lamps[50].DrawFrame(f.stability ? 1 : 0);
    }
    if (f.change & 0x00010000)
        for (int k = 0; k < 5; ++k)
            lamps[20 + k].DrawFrame(f.threatLamps[k] ? 1 : 0);
    // The status display: a new page clears the old one's lines, then every
    // frame off the seeker page shows the page.
    const bool pageChanged = f.status.mfdPage != status.page;
    status.UpdatePage(f.status);
    if (f.status.mfdPage != 1)
        status.SelectPage(f.status);
    // pageChanged was taken before the calls above, so the lamps follow a new page even in a frame
    // without the flag.
    if ((f.change & 0x00200000) || pageChanged) {
        const uint8_t pg = f.status.mfdPage;
        // Lamp 25 lights on any page but 0, and one more tells which: page 3 lights 26, page 2
        // lights 27, page 1 lights 28.
        const uint8_t on[4] = {uint8_t(pg != 0), uint8_t(pg == 3), uint8_t(pg == 2), uint8_t(pg == 1)};
        for (int k = 0; k < 4; ++k)
            lamps[25 + k].DrawFrame(on[k]);
    }
    if (f.change & 0x00100000) {
        for (int k = 0; k < 5; ++k)
            lamps[30 + k].DrawFrame(f.switchLamps[k] ? 1 : 0);
        lamps[35].DrawFrame(f.selectorFrame);
    }
    if (f.lowered) {
        // Lamp 41 is drawn only when all change bits are set, and then always in frame 0.
        if (f.change == 0xFFFFFFFFu)
            lamps[41].DrawFrame(0);
        if (f.change & 0x20)
            rounds.Update(f.gunRounds);
        if (f.change & 0x00080000) {
            quantity.Update(std::min(f.quantity, 99));
            interval.Update(std::min(f.interval, 99));
            lamps[76].DrawFrame(f.releaseFrame);
            lamps[44].DrawFrame(f.masterArm ? 1 : 0);
            lamps[42].DrawFrame(f.fastGun ? 1 : 0);
        }
        if (f.change & 0x08)
            fuel.Update(f.fuelLeft, f.fuelRight, f.fuelTotal);
        for (int k = 0; k < 8; ++k)
            engine[k].Update(f.engineNeedles[k]);
    }
    if (f.change & 0x00040000)
        for (int i = 0; i < 11; ++i) {
            labels[i].Draw(f.storeTypes[i]);
            stations[i].Draw(f.stationLamps[i]);
        }
    // With the gear up the approach lamps are no longer fed above, so this draws them once with no
    // bits set, or they would keep their last state.
    if (f.change & 0x04) {
        flap.Update(f.flapAngle);
        gear.Draw(f.gearWord);
        if (f.fullFrame && !f.gearDown)
            approach.Draw(0);
    }
}

// The constructor sets the shared index, so a second call returns at once. A missing picture
// returns before a set is made, leaving the index at -1 so that a later call can try again.
void PrepareCockpitGauges(DisplayRecord* d) {
    if (!d || !d->surface || GaugeShared().index != -1)
        return;
    // The picture CCockpitPanel::LoadPicture takes for the display's class.
    const uint8_t* picture = FindPanelResource("SPDX", uint32_t(901 + std::clamp<int>(d->resolutionClass, 0, 3)));
    if (!picture)
        return;
    CPanelGauges* gauges = new CPanelGauges(d);
    if (!gauges)
        return;
    gauges->LoadResources(picture);
    // The set itself is not needed any more: what it loaded is reached through the shared state,
    // where the panel's own set of the same index finds it.
    delete gauges;
}

} // namespace sim
