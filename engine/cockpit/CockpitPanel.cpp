// The cockpit panel: picture, HUD tint and colour, and the HUD's feed (see
// CockpitPanel.h).
#include "engine/cockpit/CockpitPanel.h"

#include "engine/aircraft/Aircraft.h"
#include "engine/aircraft/Armament.h"
#include "engine/aircraft/Zev.h"
#include "engine/cockpit/PanelFeed.h"
#include "engine/cockpit/PanelLayout.h"
#include "engine/core/Colour.h"
#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/WaypointPath.h"
#include "engine/render/DisplayRecord.h"
#include "engine/render/EngineView.h"
#include "engine/render/Eyepoint.h"
#include "engine/render/PanelRequest.h"
#include "engine/render/SpanView.h"
#include "engine/views/CockpitView.h"

#include <algorithm>

namespace sim {

namespace {

// Null while nobody watches, so each use tests it first.
constinit IPanelProbe* gPanelProbe = nullptr;

} // namespace

// Answers the probe it replaces, so that the caller can put it back; neither probe is deleted
// here.
IPanelProbe* SetPanelProbe(IPanelProbe* probe) {
    IPanelProbe* previous = gPanelProbe;
    gPanelProbe = probe;
    return previous;
}

// Rows 0 to 4 are the bright colours and rows 5 to 9 the dimmed set. UpdateHudColour adds 5 to
// dim, so set 1 {0, 255, 215} becomes row 6 {0, 128, 107}.
const uint8_t kHudColours[10][3] = {
    {255, 255, 255}, {0, 255, 215}, {0, 255, 0},  {255, 0, 0}, {0, 0, 0},
    {128, 128, 128}, {0, 128, 107}, {0, 128, 0},  {128, 0, 0}, {128, 97, 0}};

// One row per resolution class. Rectangles run top, left, bottom, right: class 0's HUD window {7,
// 220, 207, 420} is 200 by 200 pixels, centred on column 320 of a frame 640 wide.
const PanelClassLayout& PanelLayoutOf(int cls) {
    using namespace panel_layout;
    static const PanelClassLayout kLayouts[kClasses] = {
        {{7, 220, 207, 420}, {{0, 0, 479, 640}, {0, 0, 479, 640}}, {0, 190}, {215, 25},
         {309, 119}, {350, 507, 471, 629}},
        {{0, 285, 260, 545}, {{0, 0, 623, 832}, {0, 0, 624, 832}}, {0, 242}, {269, 27},
         {392, 150}, {446, 659, 604, 817}},
        {{0, 350, 320, 670}, {{0, 0, 767, 1024}, {0, 0, 768, 1024}}, {0, 298}, {332, 34},
         {530, 232}, {544, 806, 749, 1011}},
        {{0, 395, 360, 755}, {{0, 0, 869, 1152}, {0, 0, 870, 1152}}, {0, 336}, {381, 45},
         {550, 214}, {622, 907, 851, 1136}},
    };
    // A class outside 0..3 takes the nearest row, so the reference answered is valid for whatever
    // class is passed.
    return kLayouts[cls < 0 ? 0 : cls > 3 ? 3 : cls];
}

// Builds the mask as up to four outlines: the panel, the left and right posts and the compass
// housing. The record answered belongs to this function, is shared by everyone asking for the same
// class, variant and frame, and is filled again on each call, so callers must not free or change
// it.
const PanelOutlineRecord* PanelOutlineFor(int cls, int variant, bool fullFrame) {
    using namespace panel_layout;
    struct Outlines {
        // Four outlines of at most six x, y pairs. A post with its half of the bow uses all six
        // points, so another corner needs a larger array.
        int16_t points[4][12];
        PanelOutlineRecord record;
    };
    // Static because the record's outline pointers lead into the points beside it and must outlast
    // the call.
    static Outlines table[kClasses][2][2];
    cls = std::clamp(cls, 0, kClasses - 1);
    variant = variant ? 1 : 0;
    Outlines& o = table[cls][variant][fullFrame ? 1 : 0];
    const int w = kScreenW[cls], h = kScreenH[cls];
    const int offset = variant ? kLoweredOffset[cls] : 0;
    // Screen pixel (x, row) about the pane's centre, y upward.
    auto put = [&](int16_t* p, int k, int x, int row) {
        // On a pane 640 wide and 480 high, pixel (0, 0) becomes (-320, 240) and pixel (320, 240)
        // becomes (0, 0).
        p[2 * k] = int16_t(x - w / 2);
        p[2 * k + 1] = int16_t(h / 2 - row);
    };
    // Corners run clockwise on the screen from the top left; the posts' points below keep the same
    // direction.
    auto box = [&](int16_t* p, int top, int left, int bottom, int right) {
        put(p, 0, left, top);
        put(p, 1, right, top);
        put(p, 2, right, bottom);
        put(p, 3, left, bottom);
    };
    PanelOutlineRecord& r = o.record;
    // The entry may hold an earlier call's outlines; clearing it brings count back to 0 before it
    // is used as the index.
    r = PanelOutlineRecord{};
    // The lowered view shows the picture moved up by the offset, so every row below has the offset
    // taken off.
    const int firstRow = kPanelTop[cls] - offset;
    box(o.points[r.count], firstRow, 0, h, w);
    r.outlines[r.count] = o.points[r.count];
    // The count is raised last, because the points and the outline pointer of the same outline are
    // stored under its old value.
    r.counts[r.count++] = 4;
    // The posts from the first picture row shown (the mask one pixel wider
    // than the picture's post, whose edge the sampling may round inward);
    // with the canopy frame each post carries its half of the bow, which
    // stops at the HUD window.
    const int top = std::max(fullFrame ? 0 : kFrameCut[cls][0], offset);
    // With the first row shown at or below the panel's top there is no post to mask, and the
    // record keeps the panel's outline alone.
    if (top < kPanelTop[cls]) {
        const int bow = Scaled(cls, kBowHeight);
        const bool withBow = fullFrame && top < bow;
        // The post's slanted edge starts under the bow when the bow is shown, otherwise at the
        // first row shown.
        const int from = withBow ? bow : top;
        // The edge is sampled at its first row and at the last row above the panel, and the
        // outline runs straight between the two.
        const int e0 = PostEdge(cls, from) + 1, e1 = PostEdge(cls, kPanelTop[cls] - 1) + 1;
        const int hudLeft = kHudRect[cls][1], hudRight = kHudRect[cls][3];
        int16_t* left = o.points[r.count];
        int n = 0;
        put(left, n++, 0, top - offset);
        if (withBow) {
            put(left, n++, hudLeft, top - offset);
            put(left, n++, hudLeft, bow - offset);
        }
        put(left, n++, e0, from - offset);
        put(left, n++, e1, firstRow);
        put(left, n++, 0, firstRow);
        r.outlines[r.count] = left;
        r.counts[r.count++] = int16_t(n);
        int16_t* right = o.points[r.count];
        n = 0;
        put(right, n++, w, top - offset);
        put(right, n++, w, firstRow);
        // The right post mirrors the left one about the screen's middle: an edge at column 40 of
        // 640 comes back at column 600.
        put(right, n++, w - e1, firstRow);
        put(right, n++, w - e0, from - offset);
        if (withBow) {
            put(right, n++, hudRight, bow - offset);
            put(right, n++, hudRight, top - offset);
        }
        r.outlines[r.count] = right;
        r.counts[r.count++] = int16_t(n);
        // The compass's housing under the bow.
        const GaugeRect d = DrumRect(cls);
        // The housing is masked when some of it lies below the first row shown, and its top is cut
        // to that row so that the box does not start above the pane.
        if (fullFrame && d.bottom + kDrumHousing > top) {
            box(o.points[r.count], std::max(d.top - kDrumHousing, top) - offset, d.left - kDrumHousing,
                d.bottom + kDrumHousing - offset, d.right + kDrumHousing);
            r.outlines[r.count] = o.points[r.count];
            r.counts[r.count++] = 4;
        }
    }
    return &r;
}

// The distance is the larger axis difference plus a quarter of the smaller, then scaled by
// 276/1024. Differences of 0 and 100000 give 26953, and at airspeed 300 the time to go is 4 *
// 26953 / 5400 = 19. An airspeed of 0 answers -1 instead of dividing.
void RouteReadouts(int32_t dx, int32_t dz, int32_t airspeed, int32_t* distance, int32_t* timeToGo) {
    // Negating as unsigned keeps the most negative int32_t defined: its magnitude 2147483648 fits.
    const uint32_t ax = dx < 0 ? 0u - uint32_t(dx) : uint32_t(dx);
    const uint32_t az = dz < 0 ? 0u - uint32_t(dz) : uint32_t(dz);
    // Even two magnitudes of 2147483648 sum to 2684354560, which fits 32 unsigned bits. The limit
    // of 7777408 on the next line keeps the product with 276 in range as well; farther points read
    // 2097152.
    const uint32_t d = std::max(ax, az) + std::min(ax, az) / 4;
    *distance = d > 7777408u ? 2097152 : int32_t((d * 276 + 512) / 1024);
    *timeToGo = airspeed == 0 ? -1 : int32_t(4 * int64_t(*distance) / (18 * int64_t(airspeed)));
}

// Takes a snapshot of the aircraft for one frame. Null answers the feed's defaults. The change
// flags are copied but not cleared here, since Update clears them once it has the copy.
CockpitFeed ReadCockpitFeed(CAircraft* a) {
    CockpitFeed f;
    if (!a)
        return f;
    const int32_t ticks = TicksPerSecond() > 0 ? TicksPerSecond() : 1;
    f.change = a->changeFlags;
    f.altitude = a->placement.position.y;
    f.height = a->placement.position.y;
    // The aircraft's speed is kept per tick: 4050 at 20 ticks a second reads 4050 * 20 / 270 =
    // 300.
    f.airspeed = int32_t(a->airspeed) * ticks / 270;
    BinaryAngle pitch = 0, heading = 0, roll = 0;
    MatrixAngles(&a->placement.matrix, &pitch, &heading, &roll);
    f.heading = static_cast<uint16_t>(-heading);
    const int32_t t0 = a->engines[0].throttle;
    // A single engine stands in for the second, so the mean below is its own throttle.
    const int32_t t1 = a->engineCount > 1 ? int32_t(a->engines[1].throttle) : t0;
    // Scales the mean throttle to a percentage: -128 gives 0, 0 gives 50 and 127 gives 100.
    f.throttle = (((t0 + t1) / 2 + 128) * 25700 + 32768) >> 16;
    f.weaponMode = 0;
    const CWaypointPath* path = a->path;
    // All three conditions must hold, because the block below reads through path and its cursor
    // without testing them again.
    f.route = (a->switches & kSwRoute) && path && path->cursor;
    f.hudMode = static_cast<uint16_t>(CHud::kMsl | (f.route ? CHud::kNavigation : 0));
    if (f.route) {
        f.waypointIndex = path->CursorIndex();
        RouteReadouts(path->cursor->x - a->placement.position.x,
                      path->cursor->z - a->placement.position.z, f.airspeed, &f.waypointDistance,
                      &f.timeToGo);
    }
    const bool armed = (a->switches & kSwMasterArm) != 0;
    // -1 stands for an unarmed aircraft; an armed one that is not a Zev shows type 0.
    f.storeType = armed ? 0 : -1;
    f.gunReady = armed && a->gunRounds > 0;
    // The HUD's switches, the delivery selector, the store shown and the
    // air target are the Zev's.
    if (auto* zev = dynamic_cast<Zev*>(a)) {
        CThreatList& t = zev->threats;
        // The Zev's own switches replace the mode word set above, so the route has to be tested
        // once more against its navigation bit.
        f.hudMode = t.panelSwitches;
        f.route = f.route && (t.panelSwitches & CHud::kNavigation);
        f.weaponMode = t.hudFlickerState == 1 ? int16_t(-1) : SelectorWeaponMode(t.selector);
        f.storeType = armed ? int32_t(zev->displayStoreType) : -1;
        // The target list is asked for store type 15 alone. The quality is filled in by the call
        // and read after it, and must exceed 192: 192 gives no shoot cue, 193 does.
        if (zev->displayStoreType == 15) {
            uint16_t quality = 0;
            f.shoot = t.BestAirTarget(*zev, 15, &quality) && quality > 192 ? 1 : 0;
        }
    }
    // The program may provide no HUD block; the colour set is then 0.
    const zabi::HudInfo* info = gEngine.blocks.hudInfo;
    // The colour set comes from the program: anything past the table's bright
    // row counts as its last entry.
    f.hudColourSet = info ? std::min<uint16_t>(info->colourSet, 4) : 0;
    return f;
}

// The two lowest bits choose the mode, so selector 5 counts as 1 and gives mode 0. Positions 2 and
// 3 give modes 2 and 1, not the reverse.
int16_t SelectorWeaponMode(uint8_t selector) {
    static constexpr int16_t kModes[4] = {-1, 0, 2, 1};
    return kModes[selector & 3];
}

// A linear congruential step on the panel's own seed. The upper 16 bits are answered because the
// low bits of such a generator repeat quickly: its lowest bit merely alternates.
uint16_t CCockpitPanel::PanelRandom() {
    shakeSeed = shakeSeed * 1103515245u + 12345u;
    return uint16_t(shakeSeed >> 16);
}

// The lowered panel (var 1) has withHud 0 whatever hudOn asks for, and a missing display counts as
// class 0. The HUD rectangle is looked up through displayClass, so that member must stay declared
// before hudRect in the class.
CCockpitPanel::CCockpitPanel(DisplayRecord* d, CEngineView* v, const PanelOutlineRecord* record,
                             uint16_t show, uint16_t full, uint16_t hudOn, uint16_t var)
    : CPanelMask(record, v, d),
      displayClass(uint16_t(std::clamp<int>(d ? d->resolutionClass : 0, 0, 3))),
      hudRect(PanelLayoutOf(displayClass).hudRect),
      showPicture(show),
      fullFrame(full),
      withHud(var == 1 ? 0 : hudOn),
      variant(var) {
    // The HUD is built even when withHud is 0: MakeCockpitPanel takes a panel without one as
    // failed, and withHud decides later whether it is drawn.
    hud = new CHud(int16_t(displayClass), Surface(), Pitch());
    gauges = new CPanelGauges(d);
    if (CScenario* s = CurrentScenario())
        cautionTick = s->tick;
    if (gauges)
        gauges->Layout(GaugeWindow(displayClass, variant), int16_t(variant));
    if (display) {
        SetPaletteBank(display, 1, 1);
        SetPaletteBank(display, 2, 1);
    }
    if (CScenario* s = CurrentScenario())
        brightness = s->paletteMode;
    // A panel without a picture loads no resources. The picture has to be looked up before the
    // gauges, which are handed it.
    if (showPicture) {
        colourTable = FindPanelResource("CLUT", 901);
        Relight();
        LoadPicture();
        if (gauges)
            gauges->LoadResources(picture);
    }
}

// The probe hears of the deletion while the gauges and the HUD still exist.
CCockpitPanel::~CCockpitPanel() {
    if (gPanelProbe)
        gPanelProbe->Deleted();
    delete gauges;
    delete hud;
    // The HUD window's tint, symbols and XOR rows go with the panel: the
    // next frame is written whole.
    if (withHud)
        if (CSpanView* spans = SpanViewAt(0))
            spans->Reset();
}

// Null without a display; the drawing methods test for it before they write pixels.
uint8_t* CCockpitPanel::Surface() const {
    return display ? display->surface : nullptr;
}

int32_t CCockpitPanel::Pitch() const {
    return display ? display->pitch : 0;
}

// The picture is looked up once and then kept. A failed lookup leaves it null, and the next call
// tries again. Class 2 asks for number 903.
void CCockpitPanel::LoadPicture() {
    if (!picture)
        picture = FindPanelResource("SPDX", 901 + displayClass);
}

// Fits the panel to a pane. Without a picture the panel's top is set to the window's bottom row,
// so no row above that belongs to the panel.
void CCockpitPanel::Layout(ViewPane& pane) {
    BuildMask(pane);
    const PanelClassLayout& L = PanelLayoutOf(displayClass);
    panelTop = picture ? L.firstRow[variant ? 1 : 0] : int16_t(L.window[0].bottom);
    // The frame under the HUD is drawn afresh from this frame on.
    if (hud)
        for (int k = 0; k < CHud::kElements; ++k)
            if (CHudElement* e = hud->Element(k))
                e->drawn = 0;
}

// Marks the HUD window's pixels as glass. DrawPicture calls this before the picture is drawn, so
// the picture can cover what lies under the frame.
void CCockpitPanel::DrawTintBand() {
    const int32_t w = hudRect.right - hudRect.left, h = hudRect.bottom - hudRect.top;
    uint8_t* surface = Surface();
    if (w <= 0 || !surface || !display)
        return;
    UpdateHudColour();
    if (CSpanView* spans = SpanViewAt(0)) {
        // The band is widened to take in the HUD window and is not narrowed: a band of 50 to 100
        // with a window of 7 to 207 becomes 7 to 207.
        const int16_t start = std::min(spans->BandStart(), hudRect.top);
        const int16_t end = std::max(spans->BandEnd(), hudRect.bottom);
        spans->SetXorBand(start, end);
    }
    // The HUD's glass: the window's pixels moved into the first haze bank,
    // whose XOR with the HUD colour byte lands in the bank lit with the HUD
    // colour.  The top corners are cut off.
    const auto tint = static_cast<uint8_t>(display->maskA);
    // The first two rows stay untinted. Row 2 is cut by 18 pixels at either end, row 19 by one,
    // and from row 20 on the full width is tinted.
    for (int32_t r = 2; r < h; ++r) {
        const int32_t inset = r < 20 ? 20 - r : 0;
        uint8_t* row = surface + std::ptrdiff_t(hudRect.top + r) * display->pitch + hudRect.left;
        for (int32_t x = inset; x <= w - inset - 1; ++x)
            row[x] |= tint;
    }
}

// Draws in a fixed order: the tint, the picture over it, then the HUD elements that were visible.
// Drawing the elements before the picture would let it cover them.
void CCockpitPanel::DrawPicture() {
    // The display's surface or pitch may differ from the last frame's, so the HUD is given both
    // before it draws.
    if (hud)
        hud->Rebase(Surface(), Pitch());
    if (withHud)
        DrawTintBand();
    LoadPicture();
    uint8_t* surface = Surface();
    if (!picture || !surface)
        return;
    const PanelClassLayout& L = PanelLayoutOf(displayClass);
    const int v = variant ? 1 : 0;
    Rect16 W = L.window[v];
    int32_t py = L.offsetY[v];
    // Without the full frame the window's top and the picture's first row move down by the same
    // cut, so the rest stays in place. With an offset of 190 and a cut of 25, picture row 215
    // lands on screen row 25.
    if (!fullFrame) {
        W.top = int16_t(W.top + L.cut[v]);
        py += L.cut[v];
    }
    // The clip is in the picture's own rows and columns and has the window's size, while the
    // sprite position gives the window's place on the screen.
    const Rect16 clip{int16_t(py), 0, int16_t(py + (W.bottom - W.top)),
                      int16_t(W.right - W.left)};
    if (showPicture) {
        BlitRleSprite(picture, clip, surface, Pitch(), SpritePos{W.top, W.left}, display->height);
        // The picture covered what the gauges showed: they draw again.
        if (gauges)
            gauges->Invalidate();
    }
    // What the HUD showed before the frame was cleared comes back.
    if (hud && withHud)
        for (int k = 0; k < CHud::kElements; ++k)
            if (CHudElement* e = hud->Element(k); e && e->visible && !e->drawn)
                e->Draw();
}

// Repaints the status window from the picture, which clears away what was shown there.
// UpdateSeekerInset uses it when the inset closes.
void CCockpitPanel::RefreshStatusArea() {
    LoadPicture();
    uint8_t* surface = Surface();
    if (!picture || !surface)
        return;
    const Rect16 sw = PanelLayoutOf(displayClass).statusWindow;
    // The status window is stored for the normal view. For class 0 its rows 350 to 471 become 160
    // to 281 when the panel is lowered by 190.
    const int16_t offset = variant ? PanelLayoutOf(displayClass).offsetY[1] : int16_t{0};
    // A window that does not lie wholly on the surface is left alone, since the blit would write
    // outside the display's memory.
    if (sw.top - offset < 0 || sw.bottom - offset > display->height)
        return;
    // The text and marks XORed there go with the repaint.
    if (gauges)
        gauges->status.ForgetScreen();
    // The address is already the window's top left corner, which is why the sprite position passed
    // is 0, 0.
    uint8_t* at = surface + std::ptrdiff_t(sw.top - offset) * Pitch() + sw.left;
    BlitRleSpriteClipped(picture, sw, at, Pitch(), SpritePos{0, 0});
}

void CCockpitPanel::UpdateHudColour() {
    // The program's colour set when it gives one (the view's colour key
    // changes it between frames).
    if (const zabi::HudInfo* info = gEngine.blocks.hudInfo)
        feed_.hudColourSet = std::min<uint16_t>(info->colourSet, 4);
    // The Zev's panel switch 0x10 dims the HUD (the second row).
    if (const Zev* zev = dynamic_cast<const Zev*>(aircraft_)) {
        // A dimmed row is first taken back to its bright one, so repeated calls do not add 5
        // twice: 7 becomes 2, then 7 again with the switch on or 2 with it off.
        const uint16_t bright = feed_.hudColourSet >= 5 ? uint16_t(feed_.hudColourSet - 5) : feed_.hudColourSet;
        feed_.hudColourSet = uint16_t(bright + ((zev->threats.panelSwitches & 0x10) ? 5 : 0));
    }
    const uint16_t set = feed_.hudColourSet < 10 ? feed_.hudColourSet : uint16_t{0};
    const uint8_t* c = kHudColours[set];
    // The palette is left alone while both the colour and the light word are the ones last set; a
    // change of light alone still rebuilds it.
    if (c[0] == hudColour[0] && c[1] == hudColour[1] && c[2] == hudColour[2] &&
        viewHudLightWord == hudLightWord)
        return;
    hudColour[0] = c[0];
    hudColour[1] = c[1];
    hudColour[2] = c[2];
    hudLightWord = viewHudLightWord;
    ColourEntry entry{};
    entry.flag = 1;
    MakeColour(&entry, c[0], c[1], c[2], hudLightWord);
    if (CScenario* s = CurrentScenario())
        s->SetPaletteShift(entry);
}

// Runs one frame: reads the aircraft, feeds the HUD's values, then the gauges, then the HUD's cues
// and scales. The scales come last because they show the climb that ReadGaugeFeed has just
// averaged.
void CCockpitPanel::Update() {
    // The aircraft the view's eyepoint looks from.
    if (view && view->eyepoint)
        aircraft_ = AsAircraft(view->eyepoint->GetObject());
    if (aircraft_) {
        // The flags are copied into the feed before being cleared, so each change is handled once.
        // Everything later in the frame must use feed_.change, as the aircraft's own flags are now
        // empty.
        feed_ = ReadCockpitFeed(aircraft_);
        aircraft_->changeFlags = 0;
    }
    // On the first frame everything counts as changed, so that each part is drawn once.
    if (firstFrame)
        feed_.change = 0xFFFFFFFF;
    Zev* zev = dynamic_cast<Zev*>(aircraft_);
    int32_t heightAverage = feed_.height;
    if (withHud && hud && hud->Complete()) {
        hud->Rebase(Surface(), Pitch());
        if (zev) {
            // The failure may flip the flicker state after the feed was read, so the weapon mode
            // is worked out again from the new state.
            RunHudFailure(zev);
            feed_.weaponMode = zev->threats.hudFlickerState == 1
                                   ? int16_t(-1)
                                   : SelectorWeaponMode(zev->threats.selector);
        }
        // The selector and HUD switches (0x00100000) are not flagged apart
        // by the aircraft yet: its switch changes count as well.
        if (feed_.change & (0x00100000 | kChangeSwitches)) {
            UpdateHudColour();
            hud->SetMode(feed_.hudMode);
            hud->SetWeaponMode(feed_.weaponMode);
        }
        // Filling the whole ring with the present height makes the first average right at once,
        // instead of rising from zero over four frames.
        if (firstFrame) {
            for (int32_t& e : heightRing_)
                e = feed_.height;
            heightSum_ = 4 * feed_.height;
        } else {
            // The sum swaps the oldest sample for the new one: 4000 with an oldest of 1000 and a
            // new 1040 becomes 4040, an average of 1010.
            heightSum_ += feed_.height - heightRing_[heightIndex_];
            heightRing_[heightIndex_] = feed_.height;
            heightIndex_ = int16_t((heightIndex_ + 1) & 3);
        }
        heightAverage = heightSum_ / 4;
        const bool msl = (hud->ModeWord() & CHud::kMsl) != 0;
        hud->SlotElement(1)->SetValue((msl ? feed_.altitude : heightAverage) / 10);
        hud->SlotElement(0)->SetValue(feed_.airspeed);
        hud->SlotElement(2)->SetAngle(feed_.heading);
        hud->throttle->SetAverage(feed_.throttle);
        hud->storeWord->SetValue(feed_.storeType);
        hud->gunCue->SetValue(feed_.gunReady);
        FeedShootCue(hud, feed_.shoot);
        if (feed_.route && (hud->ModeWord() & CHud::kNavigation)) {
            hud->SlotElement(6)->SetValue(feed_.waypointDistance);
            hud->SlotElement(5)->SetValue(feed_.timeToGo);
            hud->SlotElement(4)->SetValue(feed_.waypointIndex);
        }
    }
    if (showPicture && gauges) {
        if (aircraft_)
            gaugeFeed_ = ReadGaugeFeed(aircraft_);
        if (firstFrame)
            gaugeFeed_.change = 0xFFFFFFFF;
        // Marks left by Click since the last update are added to the aircraft's changes, then
        // cleared so that they act once.
        gaugeFeed_.change |= pendingChange_;
        pendingChange_ = 0;
        gaugeFeed_.fullFrame = fullFrame;
        // The stations are read when their bit is set, since the reading simulates releases on the
        // armament itself.
        if (aircraft_ && (gaugeFeed_.change & 0x00040000))
            ReadStations(aircraft_, &gaugeFeed_);
        gauges->Rebase(display);
        gauges->Update(gaugeFeed_);
        if (zev)
            UpdateSeekerInset(zev, gaugeFeed_.change);
        if (aircraft_) {
            BinaryAngle pitch = 0, heading = 0, roll = 0;
            MatrixAngles(&aircraft_->placement.matrix, &pitch, &heading, &roll);
            FeedSectorDisplay(gauges->round, aircraft_, heading, gaugeFeed_.change);
            FeedSpriteHorizon(gauges->round, int16_t(roll));
            FeedHorizon(gauges->round, int16_t(pitch), int16_t(roll));
        }
    }
    // FeedHudCues and FeedHudScales use aircraft_ without testing it, so this test must stay in
    // front of them.
    if (withHud && hud && hud->Complete() && aircraft_) {
        FeedHudCues(aircraft_, heightAverage);
        FeedHudScales();
    }
    // Cleared last, because ReadGaugeFeed and ReadLowerPanel also test it to fill their averages.
    firstFrame = 0;
}

// Plays the failing HUD as a cycle: a wait, a burst of 5 to 14 calls in which the display may
// flip, then a new wait of 3 to 42 seconds. The state lives in the Zev's threat list, so it
// outlasts this panel.
void CCockpitPanel::RunHudFailure(Zev* zev) {
    if (!(zev->malfunctions & 0x00200000u))
        return;
    CThreatList& t = zev->threats;
    // While the wait runs nothing else happens, and the sound level and the flicker state stay as
    // they were left.
    if (t.hudFailureCountdown != 0) {
        t.hudFailureCountdown = int16_t(t.hudFailureCountdown - 1);
        return;
    }
    CWarningSounds& w = WarningSounds();
    w.electricLevel = 1;
    // The count is a signed byte: 255 asks for a new burst.
    const int8_t count = int8_t(t.hudFlickerCount);
    if (count > 0) {
        // An odd draw flips the state, about every second call. The change bit makes Update pass
        // the new weapon mode to the HUD in the same frame.
        if (PanelRandom() & 1) {
            t.hudFlickerState = uint8_t(t.hudFlickerState ^ 1);
            feed_.change |= 0x00100000u;
        }
        t.hudFlickerCount = uint8_t(count - 1);
        // During a burst the sound follows the flicker, replacing the 1 set above.
        w.electricLevel = t.hudFlickerState;
    } else if (count == 0) {
        // 255 reads as -1 next time, so once the wait is over the last branch starts a new burst.
        t.hudFlickerCount = 255;
        const int32_t f = TicksPerSecond() > 0 ? TicksPerSecond() : 1;
        // The wait is in ticks: at 20 ticks a second, 3 to 42 seconds give 60 to 840. The cap
        // keeps it within 16 bits at very high tick rates.
        t.hudFailureCountdown = int16_t(std::min<int32_t>((PanelRandom() % 40 + 3) * f, 32767));
        w.electricLevel = 0;
    } else {
        t.hudFlickerCount = uint8_t(PanelRandom() % 10 + 5);
    }
}

// Feeds the cue that fits the weapon mode, and the steering cue whenever a route is shown. It runs
// before FeedHudScales, so the path average it uses is the one left by the previous frame.
void CCockpitPanel::FeedHudCues(CAircraft* a, int32_t heightAverage) {
    const int16_t weaponMode = hud->WeaponMode();
    const bool msl = (hud->ModeWord() & CHud::kMsl) != 0;
    Zev* zev = dynamic_cast<Zev*>(a);
    if (weaponMode == 2) {
        const WorldPoint& at = a->placement.position;
        if (zev && zev->threats.designationValid) {
            WorldPoint impact{};
            a->armament.PredictImpact(&impact, 1000000000);
            const WorldPoint& d = zev->threats.designationPoint;
            // Both vectors start at the aircraft, so the designated point and the predicted impact
            // can be compared directly.
            const int32_t designation[3] = {d.x - at.x, d.y - at.y, d.z - at.z};
            const int32_t fall[3] = {impact.x - at.x, impact.y - at.y, impact.z - at.z};
            FeedBombCue(hud, true, designation, fall);
            hud->designationHeight->SetValue(msl ? d.y / 10 : -20001);
        } else {
            hud->designationHeight->SetValue(msl ? -10001 : -20001);
            FeedBombCue(hud, false, nullptr, nullptr);
        }
    } else if (weaponMode == 1) {
        FeedAirTargets(hud, a);
    }
    // The steering cue to the current waypoint, at the height the pilot's
    // altitude mode asks for (never under 400 feet over the ground in "alt").
    if (feed_.route && (hud->ModeWord() & CHud::kNavigation) && a->path && a->path->cursor) {
        const int32_t altitude = a->pilot.altitude;
        const int32_t y = a->placement.position.y;
        // A copy, because the height set next must not change the waypoint on the route.
        WorldPoint target = *a->path->cursor;
        // With y 30000, an average height of 28000 and an altitude of 5000, mode 1 gives max(5000,
        // 6000) = 6000 and the other modes give 7000.
        target.y = a->pilot.altitudeMode == 1 ? std::max(altitude, y - heightAverage + 4000)
                                              : altitude - heightAverage + y;
        FeedSteeringCue(hud, a, int16_t(pathYSum_ / 8), feed_.heading, &target);
    }
}

// Works out the station lamps by running the next release on the real armament. The counts and the
// cursor are changed on the way and restored at the end, so an early return between the two would
// lose stores.
void CCockpitPanel::ReadStations(CAircraft* a, GaugeFeed* g) {
    CArmament& arm = a->armament;
    // The gauges show at most 11 stations; those the aircraft lacks keep type 0 and dark lamps.
    const int n = std::min<int>(arm.stationCount, 11);
    uint8_t w[11] = {};
    uint8_t counts[11] = {};
    for (int i = 0; i < 11; ++i)
        g->storeTypes[i] = 0;
    for (int i = 0; i < n; ++i) {
        const StoreStation& st = arm.stations[i];
        counts[i] = st.count;
        // A selected station shows 4 while it has stores and 12 when it is empty.
        if (st.flags & kStationSelected)
            w[i] = st.count > 0 ? 4 : 12;
        g->storeTypes[i] = st.storeType;
    }
    // The next releases, simulated: each store taken lights the first lamp
    // of its station, a second one the second lamp; then every count and the
    // cursor are put back as they were.
    const int8_t cursor = arm.cursor;
    int16_t firstNext = 0;
    for (int16_t k = arm.StoresPerRelease(); k > 0; --k) {
        // Stations are numbered from 1, and 0 means that none can release; hence the index station
        // - 1 below.
        const int16_t station = arm.NextStation();
        if (station == 0)
            continue;
        if (!firstNext)
            firstNext = station;
        if (station <= n) {
            StoreStation& st = arm.stations[station - 1];
            // The store is taken off so that the next pick sees it gone; the test keeps an
            // unsigned count of 0 from wrapping to 255.
            if (st.count > 0)
                st.count = uint8_t(st.count - 1);
            uint8_t& lamp = w[station - 1];
            // A selected station goes from 4 to 5 with the first store and to 7 with the second;
            // further stores leave it at 7.
            lamp = uint8_t(lamp | ((lamp & 0x01) ? 0x02 : 0x01));
        }
    }
    const bool armed = (a->switches & kSwMasterArm) != 0;
    for (int i = 0; i < 11; ++i) {
        // Unarmed, the two release lamps go dark while the selection bits stay: 7 becomes 4.
        if (!armed)
            w[i] = uint8_t(w[i] & ~0x03);
        g->stationLamps[i] = w[i];
        if (i < n)
            arm.stations[i].count = counts[i];
    }
    arm.cursor = cursor;
    // Without the master arm there is no next store, so the type below is 0 and both seeker
    // settings are switched off.
    if (!armed)
        firstNext = 0;
    // The seeker picture's palette: TV (type 3) and infra-red (type 4).
    const int16_t type = firstNext ? int16_t(arm.stations[firstNext - 1].storeType) : int16_t{0};
    if (CScenario* s = CurrentScenario()) {
        s->SetCockpitLightFlag(type == 3 ? 1 : 0);
        s->SetCockpitLight(type == 4 ? 1 : 0);
    }
}

// Moves the seeker, opens or closes its inset over the status window, and points the inset where
// the seeker looks. The seeker moves on even when there is no view to show it.
void CCockpitPanel::UpdateSeekerInset(Zev* zev, uint32_t change) {
    CThreatList& t = zev->threats;
    // The seeker slews at its rates, within its reach.
    t.seekerX = int16_t(std::clamp<int32_t>(t.seekerX + t.seekerRateX, -4096, 4096));
    t.seekerY = int16_t(std::clamp<int32_t>(t.seekerY + t.seekerRateY, -4096, 4096));
    if (!view || !gauges)
        return;
    CScenario* s = CurrentScenario();
    const bool seekerPicture = s && (s->cockpitLight != 0 || s->cockpitLightMode != 0);
    const PanelClassLayout& L = PanelLayoutOf(displayClass);
    const Rect16 sw = L.statusWindow;
    bool mark = false;
    // The inset opens or closes when the station or display bits are set; the other branch covers
    // a slewing seeker, which moves the mark without any change bit.
    if (change & (0x00040000u | 0x00200000u)) {
        if (!view->inset) {
            if (t.mfdPage == 1 && seekerPicture) {
                static constexpr uint16_t kFrame[4] = {11, 14, 23, 29};
                const int16_t dy = variant ? L.offsetY[1] : int16_t{0};
                view->OpenInset(int16_t(sw.top - dy), sw.left, int16_t(sw.bottom - dy), sw.right,
                                kFrame[displayClass & 3], variant);
            }
        } else if (t.mfdPage != 1 || !seekerPicture) {
            // The picture is put back first, so the panel's pixels are in place when the inset
            // goes.
            RefreshStatusArea();
            view->CloseInset();
        }
        // An inset opened just above is set up here in the same call.
        if (view->inset) {
            view->inset->depthShift = t.seekerZoom;
            const int32_t w = sw.right - sw.left, h = sw.bottom - sw.top;
            // Each step of zoom doubles the box. Class 0's window is 122 by 121: zoom 0 gives half
            // sizes of 12 and 12, zoom 2 gives 48 and 48.
            const int32_t hw = (w << t.seekerZoom) / 10, hh = (h << t.seekerZoom) / 10;
            gauges->status.SetBox(Rect16{int16_t(h / 2 - hh), int16_t(w / 2 - hw), int16_t(h / 2 + hh),
                                         int16_t(w / 2 + hw)});
            mark = true;
        }
    } else if (t.mfdPage == 1 && (t.seekerRateX || t.seekerRateY) && view->inset) {
        mark = true;
    }
    if (!mark || !view->inset)
        return;
    ViewPane& inset = *view->inset;
    const int32_t z = t.seekerZoom;
    // The HUD window's size, doubled for each step of zoom, sets how far the inset travels at the
    // seeker's full reach.
    const int32_t rw = (hudRect.right << z) - (hudRect.left << z);
    const int32_t rh = (hudRect.bottom << z) - (hudRect.top << z);
    // The size is taken before the edges move, and the new edges are built from it, so the inset
    // keeps its size from frame to frame.
    const int32_t iw = inset.right - inset.left, ih = inset.upper - inset.lower;
    // The marks run three quarters of the window's size per reach of the
    // seeker from its centre: beyond two thirds of the reach they would
    // leave the window, and they stay at its edge.
    const int32_t x = (3 * iw / 4 * t.seekerX) / 4096 + iw / 2;
    // Screen rows run downward, so a raised seeker lowers y. With a height of 120, seekerY 0 gives
    // 60 and 4096 gives -30, which is then held at 0.
    const int32_t y = ih - (3 * ih / 4 * t.seekerY) / 4096 - ih / 2;
    gauges->status.MoveMark(int16_t(std::clamp<int32_t>(x, 0, std::max(iw - 1, 0))),
                            int16_t(std::clamp<int32_t>(y, 0, std::max(ih - 1, 0))));
    // The inset's window looks where the seeker looks (y upward, as the
    // pane keeps it).
    const int32_t left = (rw * t.seekerX) / 4096 - iw / 2;
    const int32_t top = (rh * t.seekerY) / 4096 - ih / 2;
    inset.left = int16_t(left);
    inset.right = int16_t(left + iw);
    inset.lower = int16_t(top);
    inset.upper = int16_t(top + ih);
    // The clip limits must follow the edges just moved.
    inset.SetClipLimits();
}

// Feeds the pitch ladder, the climb scale and the flight-path marker. aircraft_ must not be null;
// Update tests it before calling.
void CCockpitPanel::FeedHudScales() {
    CAircraft* a = aircraft_;
    BinaryAngle pitch = 0, heading = 0, roll = 0;
    MatrixAngles(&a->placement.matrix, &pitch, &heading, &roll);
    FeedPitchLadder(hud, int16_t(pitch), int16_t(roll));
    FeedClimbScale(hud, gaugeFeed_.climb);
    // The flight-path marker: the velocity in the body frame, projected
    // with the HUD's focal length, averaged over 8 frames.
    static constexpr int32_t kFocal[4] = {754, 980, 1206, 1357};
    const auto& m = a->placement.matrix.m;
    // The velocity is quartered, but all three axes alike, so the ratios used for the marker stay
    // the same.
    const int32_t v[3] = {a->velocity.x >> 2, a->velocity.y >> 2, a->velocity.z >> 2};
    int32_t body[3];
    // The matrix holds 1.0 as 16384: the products are summed in 64 bits, then 8192 is added to
    // round before the shift by 14.
    for (int k = 0; k < 3; ++k)
        body[k] = int32_t((int64_t(v[0]) * m[k][0] + int64_t(v[1]) * m[k][1] + int64_t(v[2]) * m[k][2] +
                           8192) >> 14);
    const int32_t forward = body[2];
    // In weapon mode 2 the marker is not fed and its averages stand still, while the ladder and
    // the scale have already been updated.
    if (feed_.weaponMode == 2)
        return;
    // The projection divides by the forward speed, so a frame without any adds no sample.
    if (forward != 0) {
        const int32_t focal = kFocal[displayClass & 3];
        const int32_t w = hudRect.right - hudRect.left, h = hudRect.bottom - hudRect.top;
        // For class 0, a sideways speed of 100 at 2000 forward gives 754 * 100 / 2000 = 37, plus
        // half the width of 200: column 137.
        const int32_t x = int32_t(int64_t(focal) * body[0] / forward) + w / 2;
        const int32_t y = h / 2 - int32_t(int64_t(focal) * body[1] / forward);
        auto ring = [](int16_t* r, int16_t& index, int32_t& sum, int32_t value) {
            // A small forward speed throws the point far out; it is held to 16 bits, the size of
            // the ring's entries.
            const int16_t nv = int16_t(std::clamp(value, -32768, 32767));
            // A ring whose sum is exactly 0 starts again from the new value.
            if (sum == 0) {
                for (int k = 0; k < 8; ++k)
                    r[k] = nv;
                sum = 8 * nv;
            } else {
                sum += nv - r[index];
                r[index] = nv;
                index = int16_t((index + 1) & 7);
            }
        };
        // Each axis has its own index, because a restart fills a ring without moving its index and
        // the two may then differ.
        ring(pathX_, pathXIndex_, pathXSum_, x);
        ring(pathY_, pathYIndex_, pathYSum_, y);
        pathPlaced_ = true;
    }
    // Standing still the aircraft has no path: the marker waits for its
    // first place rather than showing at the window's corner.
    if (!pathPlaced_)
        return;
    FeedPathMarker(hud, int16_t(pathXSum_ / 8), int16_t(pathYSum_ / 8));
}

// Turns the sideways load into a deflection relative to the vertical one: lateral 10 with vertical
// 300 gives -100, and lateral 30 gives -300, held at -256.
int16_t SlipDeflection(int16_t lateral, int16_t vertical) {
    // Near weightlessness the quotient would swing wildly or divide by zero, so loads of -4 to 4
    // answer 0.
    if (vertical > -5 && vertical < 5)
        return 0;
    const int32_t d = -(int32_t(lateral) * 5 * 600) / vertical;
    return int16_t(std::clamp(d, -256, 256));
}

// The part of the picture the gauges see, in the picture's rows. The lowered view has the same
// size but starts lower by the offset.
Rect16 GaugeWindow(int cls, int variant) {
    using namespace panel_layout;
    cls = std::clamp(cls, 0, kClasses - 1);
    if (variant == 1)
        return Rect16{int16_t(kLoweredOffset[cls]), 0, int16_t(kLoweredOffset[cls] + kScreenH[cls]),
                      int16_t(kScreenW[cls])};
    return Rect16{0, 0, int16_t(kScreenH[cls]), int16_t(kScreenW[cls])};
}

// A hit is the table times 100 plus the entry: 205 is table 2, entry 5, and marks 0x80000, while
// 207 marks 0xC0000. Unlisted tables and entries mark nothing.
uint32_t PanelClickMarks(int16_t hit) {
    const int table = hit / 100, entry = hit % 100;
    switch (table) {
    case 2:
        if (entry >= 1 && entry <= 14)
            return entry == 5 || entry == 6 ? 0x80000u : 0xC0000u;
        return 0;
    case 3:
        return entry >= 2 && entry <= 5 ? kChangeSwitches : 0u;
    case 4:
        return entry >= 4 && entry <= 7 ? 0x100000u : 0u;
    case 5:
        return entry >= 1 && entry <= 5 ? 0x10000u : 0u;
    case 6:
        return entry >= 1 && entry <= 4 ? 0x200000u : 0u;
    case 7:
        return entry == 4 ? 0xC0000u : 0u;
    default:
        return 0;
    }
}

// The marks are collected, not acted on: several clicks between two frames add up until Update
// hands them to the gauges.
void CCockpitPanel::Click(int16_t entry) {
    if (gPanelProbe)
        gPanelProbe->Clicked(entry);
    pendingChange_ |= PanelClickMarks(entry);
}

// Adds the readings of the lowered panel to the feed. It depends on feed_.airspeed from the same
// frame and, on the first frame, fills its averaging rings.
void CCockpitPanel::ReadLowerPanel(CAircraft* a, GaugeFeed* g) {
    CScenario* scenario = CurrentScenario();
    const uint32_t tick = scenario ? scenario->tick : 0;
    const bool first = firstFrame != 0;
    g->lowered = 1;
    g->gunRounds = a->gunRounds;
    g->quantity = a->armament.quantity;
    g->interval = a->armament.rippleInterval;
    static constexpr uint8_t kReleaseFrame[5] = {2, 0, 1, 4, 3};
    // The lamp frames are not in the order of the modes: mode 0 shows frame 2 and mode 1 frame 0.
    // A mode past the table shows frame 0.
    g->releaseFrame = a->armament.releaseMode < 5 ? kReleaseFrame[a->armament.releaseMode] : 0;
    g->masterArm = (a->switches & kSwMasterArm) ? 1 : 0;
    g->fastGun = (a->switches & kSwFastGun) ? 1 : 0;
    // Fuel: the internal tanks and the pods.
    g->fuelLeft = (a->tanks[0] * 10) >> 3;
    g->fuelRight = (a->tanks[1] * 10) >> 3;
    int32_t pods = 0;
    for (int16_t i = 0; i < a->armament.stationCount; ++i)
        if (a->armament.stations[i].IsFuelPod())
            pods += a->armament.stations[i].Mass();
    // The pods are scaled like the tanks: 800 in each tank gives 1000 a side, and pods of 400 add
    // 500, for a total of 2500.
    g->fuelTotal = ((pods * 10) >> 3) + g->fuelLeft + g->fuelRight;
    // The engines' speeds, averaged over eight frames as the engine sound
    // averages them, halved.
    int32_t c[2];
    for (int e = 0; e < 2; ++e) {
        // A missing second engine reads 0, so its needles are still worked out.
        const int32_t rpm = e < a->engineCount ? a->EngineRpm(e) : 0;
        if (first) {
            for (int32_t& x : rpmRing_[e])
                x = rpm;
            rpmSum_[e] = 8 * rpm;
        } else {
            rpmSum_[e] += rpm - rpmRing_[e][rpmIndex_];
            rpmRing_[e][rpmIndex_] = rpm;
        }
        c[e] = rpmSum_[e] / 8 / 2;
    }
    // Both engines share this index, so it moves once, after both have stored their sample.
    rpmIndex_ = int16_t((rpmIndex_ + 1) & 7);
    const int32_t knots = feed_.airspeed;
    // The term grows by 82 a knot and stops at 350 knots, where 350 * 82 is 28700, so the two
    // forms meet without a jump.
    const int32_t airTerm = knots >= 350 ? 28700 : knots * 82;
    const int32_t samples[3] = {std::max(0, c[0] - airTerm), std::max(0, c[1] - airTerm),
                                a->EngineRpm(kApu)};
    // These rings take a sample every fourth tick, so their 16 entries span about 64 ticks and the
    // needles lag well behind the engines.
    if (first || tick % 4 == 0) {
        for (int k = 0; k < 3; ++k) {
            if (first) {
                for (int32_t& x : engineRing_[k])
                    x = samples[k];
                engineSum_[k] = 16 * samples[k];
            } else {
                engineSum_[k] += samples[k] - engineRing_[k][engineIndex_];
                engineRing_[k][engineIndex_] = samples[k];
            }
        }
        // The fourth ring averages the third one's average, so it must be fed after the third and
        // follows more slowly still.
        const int32_t u = engineSum_[2] / 16;
        if (first) {
            for (int32_t& x : engineRing_[3])
                x = u;
            engineSum_[3] = 16 * u;
        } else {
            engineSum_[3] += u - engineRing_[3][engineIndex_];
            engineRing_[3][engineIndex_] = u;
        }
        // The four rings share one index, which moves after all have been written.
        if (!first)
            engineIndex_ = int16_t((engineIndex_ + 1) & 15);
    }
    // The needles are 16-bit values that wrap: 2000 gives 1750 - 2048 = -298, stored as 65238.
    g->engineNeedles[2] = uint16_t(c[0] * 7 / 8 - 2048);   // 8
    g->engineNeedles[3] = uint16_t(c[1] * 7 / 8 - 2048);   // 9
    g->engineNeedles[0] = uint16_t(int64_t(engineSum_[0] / 16) * 54104 / 65536 + 16111);  // 6
    g->engineNeedles[1] = uint16_t(int64_t(engineSum_[1] / 16) * 54104 / 65536 + 16111);  // 7
    g->engineNeedles[4] = uint16_t(c[0] - 41 * knots + 22519);  // 10
    g->engineNeedles[5] = uint16_t(c[1] - 41 * knots + 22519);  // 11
    g->engineNeedles[6] = uint16_t(engineSum_[2] / 16 + 12088);  // 12
    g->engineNeedles[7] = uint16_t(engineSum_[3] / 16 + 12088);  // 13
}

// Builds the frame's gauge values from the aircraft and from feed_, which must have been read
// first. Averages and last shown values live in the panel, so calling it twice in one frame would
// count samples twice.
GaugeFeed CCockpitPanel::ReadGaugeFeed(CAircraft* a) {
    GaugeFeed g;
    if (!a)
        return g;
    CScenario* scenario = CurrentScenario();
    const uint32_t tick = scenario ? scenario->tick : 0;
    const int32_t f = TicksPerSecond() > 0 ? TicksPerSecond() : 1;
    const bool first = firstFrame != 0;
    g.change = feed_.change;
    const int32_t knots = feed_.airspeed;
    g.hudDamaged = (a->malfunctions & 0x00200000u) ? 1 : 0;
    g.altitude = feed_.altitude;
    g.flapAngle = int32_t(a->flaps) * 129;
    // About 109.2 units a knot: 300 knots give 32760. Past 600 knots the 16-bit value wraps, so
    // 601 reads 93.
    g.airspeedNeedle = uint16_t(int64_t(knots) * 1789133 / 16384);
    g.heading = feed_.heading;

    // The cockpit view's load pair {lateral, vertical}.
    int16_t load[2];
    CockpitViewLoad(view, load);
    const int16_t lateral = load[0], vertical = load[1];
    if (fullFrame) {
        int32_t shake = 0;
        // The needle shakes while rounds are being used or the trigger is held. The count is
        // remembered, so a single change shakes it for one frame.
        if (a->gunRounds != lastGunRounds || (a->switches & kSwTrigger)) {
            shake = int32_t(PanelRandom() & 4095) - 2047;
            lastGunRounds = a->gunRounds;
        }
        // A missing or zero gravity counts as 1, which keeps the division below defined.
        const int32_t gravity = scenario && scenario->gravity[0] ? scenario->gravity[0] : 1;
        // A vertical load equal to gravity gives 5461 - 21845 = -16384, stored as 49152; the
        // 16-bit value wraps by design of the cast.
        g.gNeedle = uint16_t(int32_t(vertical) * 5461 / gravity + shake - 21845);
        // Without the first test an aircraft with no gear travel would count as down, its state
        // and travel both being 0.
        g.gearDown = a->gearTravel != 0 && a->gearState == a->gearTravel;
        if (g.gearDown) {
            const int32_t m = int32_t(a->mass) << a->massShift;
            // The approach speed rises with mass: 240000 gives 125 knots, and each further 131072
            // adds 33.
            const int32_t v = int32_t((int64_t(m) - 240000) * 33 / 131072) + 125;
            // The bands overlap. With v at 125, 121 knots sets the slow and middle bits, 125 the
            // middle one alone and 129 the middle and fast ones.
            g.approach = (v - 3 >= knots ? 0x01u : 0u) | (v - 6 < knots && knots < v + 6 ? 0x02u : 0u) |
                         (v + 3 <= knots ? 0x04u : 0u);
        }
    }
    // Vertical speed in tenths of a foot a minute, averaged over 8 frames.
    const int32_t climbNow = int32_t((int64_t(a->velocity.y) * f * 600 / 10) >> 6);
    if (first) {
        for (int32_t& e : climbRing_)
            e = climbNow;
        climbSum_ = 8 * climbNow;
    } else {
        // The same running sum as the height's, over eight samples.
        climbSum_ += climbNow - climbRing_[climbIndex_];
        climbRing_[climbIndex_] = climbNow;
        climbIndex_ = int16_t((climbIndex_ + 1) & 7);
    }
    g.climb = climbSum_ / 8;
    const int16_t slipNow = SlipDeflection(lateral, vertical);
    if (first) {
        for (int16_t& e : slipRing_)
            e = slipNow;
        slipSum_ = 16 * slipNow;
    } else {
        slipSum_ += slipNow - slipRing_[slipIndex_];
        slipRing_[slipIndex_] = slipNow;
        slipIndex_ = int16_t((slipIndex_ + 1) & 15);
    }
    g.slip = slipSum_ / 16;
    g.brake = a->legCount > 1 && a->legs && a->legs[1].brake != 0;
    // The limit is per tick like the speed itself: at 20 ticks a second 810, which the feed would
    // show as 60.
    g.slow = a->airspeed < 16200 / f;
    g.buffet = a->buffet > 42;
    g.gunReady = uint8_t(feed_.gunReady ? 1 : 0);
    g.clock = CScenario::Clock();
    // Eight ticks on and eight off; all three fire lamps share the phase.
    const bool blink = (tick & 8) != 0;
    g.fire[0] = blink && (a->engines[0].flags & kEngBurning);
    g.fire[1] = blink && (a->engines[kApu].flags & kEngBurning);
    g.fire[2] = blink && a->engineCount > 1 && (a->engines[1].flags & kEngBurning);
    // The low three flag bits of both engines in one word, the first engine's in the high byte, so
    // one comparison sees a change in either.
    const uint16_t engineStates = uint16_t(((a->engines[0].flags & 7) << 8) |
                                           (a->engineCount > 1 ? a->engines[1].flags & 7 : 0));
    // Any difference counts, a repaired fault as well as a new one, and starts the ten seconds of
    // the caution afresh.
    if (a->malfunctions != shownMalfunctions || engineStates != shownEngineStates) {
        shownMalfunctions = a->malfunctions;
        shownEngineStates = engineStates;
        cautionTick = tick;
        gaugeFeed_.caution = 1;
    }
    if (int64_t(tick) - int64_t(cautionTick) > 10 * int64_t(f))
        gaugeFeed_.caution = 0;
    // Until this method returns, gaugeFeed_ still holds the previous frame's values; that is how
    // the caution carries over into the new feed.
    g.caution = gaugeFeed_.caution;
    g.chaff = a->chaff;
    g.flares = a->flares;
    g.autopilot = (a->switches & kSwAutopilot) ? 1 : 0;
    g.ecm = (a->switches & kSwEcm) ? 1 : 0;
    g.stability = (a->switches & kSwStability) ? 1 : 0;
    g.salvo = a->salvoSize;
    // The threat lamps come from the Zev's threat list; another type has
    // none and shows them dark.
    if (auto* zev = dynamic_cast<Zev*>(a)) {
        const uint8_t t = zev->threats.threatFlags;
        g.threatChanged = (t & 0x02) ? 1 : 0;
        // Unless bit 0x01 is set the five lamps keep the feed's defaults, whatever the other bits
        // say.
        if (t & 0x01) {
            g.threatLamps[0] = 1;
            g.threatLamps[1] = (t & 0x20) ? 1 : 0;
            g.threatLamps[2] = SectorMarkerShown(gauges ? gauges->round : nullptr) ? 1 : 0;
            g.threatLamps[3] = (t & 0x04) ? 1 : 0;
            g.threatLamps[4] = (t & 0x08) ? 1 : 0;
        }
    }
    g.status.malfunctions = a->malfunctions;
    g.status.engineFlags[0] = a->engines[0].flags;
    g.status.engineFlags[1] = a->engineCount > 1 ? a->engines[1].flags : 0;
    for (int leg = 0; leg < 3 && leg < a->legCount && a->legs; ++leg)
        g.status.gearBroken = g.status.gearBroken || (a->legs[leg].flags & kLegBroken);
    // The panel switches, the delivery selector and the display page are
    // the Zev's; another type shows its switch lamps dark and no page.
    if (auto* zev = dynamic_cast<Zev*>(a)) {
        const CThreatList& t = zev->threats;
        // Lamp k shows bit k, so switches of 0x12 light lamps 1 and 4.
        for (int k = 0; k < 5; ++k)
            g.switchLamps[k] = (t.panelSwitches >> k) & 1;
        static constexpr uint8_t kSelectorFrame[4] = {0, 1, 3, 2};
        g.selectorFrame = kSelectorFrame[t.selector & 3];
        g.status.mfdPage = t.mfdPage;
        const uint32_t switchWord = uint32_t(t.panelSwitches) | uint32_t(t.selector & 3) << 8;
        // The switches and the selector are compared as one word, so a change the aircraft did not
        // flag still redraws their lamps.
        if (switchWord != lastSwitchWord_) {
            lastSwitchWord_ = switchWord;
            g.change |= 0x00100000u;
        }
    }
    // The gear legs: 1 up, 2 down, 4 moving or broken.
    for (int leg = 0; leg < 3 && leg < a->legCount && a->legs; ++leg) {
        uint32_t w = a->gearState == 0 ? 1u : a->gearState == a->gearTravel ? 2u : 4u;
        if (a->legs[leg].flags & kLegBroken)
            w = 4;
        // Three bits a leg: three legs down give 2 + 16 + 128 = 146.
        g.gearWord |= w << (3 * leg);
    }
    // The switch words of the aircraft change the lamps of the HUD switches.
    if (g.change & kChangeSwitches)
        g.change |= 0x00100000u;
    if (variant == 1)
        ReadLowerPanel(a, &g);
    // The threat list's lamps draw when what they show changed.
    const uint32_t threatWord = uint32_t(g.threatLamps[0]) | uint32_t(g.threatLamps[1]) << 1 |
                                uint32_t(g.threatLamps[2]) << 2 | uint32_t(g.threatLamps[3]) << 3 |
                                uint32_t(g.threatLamps[4]) << 4;
    // Compared with the word last shown, so steady lamps are not drawn again each frame.
    if (threatWord != lastThreatWord_) {
        lastThreatWord_ = threatWord;
        g.change |= 0x00010000u;
    }
    return g;
}

// Makes the panel for a request, mode 0 with the HUD and mode 1 lowered without it. Any other mode
// or a missing display answers null. The caller owns the panel it gets.
CPanePanel* MakeCockpitPanel(const PanelRequest& request) {
    if (!request.display || request.mode < 0 || request.mode > 1)
        return nullptr;
    // The mask follows the panel's own picture; an outline style of 0 (the
    // view's panel switched off) keeps no mask.
    const PanelOutlineRecord* outline =
        request.outline && request.outline->style == 0
            ? nullptr
            : PanelOutlineFor(request.resolutionClass, request.mode, true);
    CCockpitPanel* panel = new CCockpitPanel(request.display, request.view, outline, 1, 1,
                                             request.mode == 0 ? 1 : 0, uint16_t(request.mode));
    if (panel && !panel->hud) {
        delete panel;
        return nullptr;
    }
    // The probe is told once the panel is known to be kept.
    if (panel && gPanelProbe)
        gPanelProbe->Made(request);
    return panel;
}

// Null for a null panel or one of another type, so callers can test the answer alone.
CCockpitPanel* AsCockpitPanel(CPanePanel* panel) {
    return dynamic_cast<CCockpitPanel*>(panel);
}

} // namespace sim
