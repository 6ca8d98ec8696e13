// The HUD's markers, cues and flag words (see HudSymbols.h).
#include "engine/cockpit/HudSymbols.h"

#include "engine/aircraft/Armament.h"
#include "engine/aircraft/Zev.h"
#include "engine/cockpit/Hud.h"
#include "engine/cockpit/HudDraw.h"
#include "engine/core/Geometry.h"
#include "engine/core/WaypointPath.h"

#include <algorithm>
#include <cstdlib>

namespace sim {
namespace {

// Screen coordinates far off the HUD stay far off without wrapping.
inline int32_t ClampScreen(int64_t v) {
    // The clamp comes before the cast: 5,000,000,000 becomes 1,000,000, where a bare cast to 32
    // bits would wrap to 705,032,704.
    return int32_t(std::clamp<int64_t>(v, -1000000, 1000000));
}

inline Rect16 Shrunk(const Rect16& r, int16_t by) {
    // Rect16 is filled in the order top, left, bottom, right. A rectangle narrower than twice `by`
    // comes out inverted.
    return Rect16{int16_t(r.top + by), int16_t(r.left + by), int16_t(r.bottom - by),
                  int16_t(r.right - by)};
}

int64_t ISqrt64(int64_t n) {
    if (n <= 0)
        return 0;
    int64_t x = 0;
    // Finds the root one binary digit at a time and rounds down. For n = 10, bit 4 leaves n = 6
    // and x = 4, then bit 1 leaves n = 1 and x = 3, the result.
    for (int64_t bit = int64_t(1) << 62; bit; bit >>= 2) {
        if (n >= x + bit) {
            n -= x + bit;
            x = (x >> 1) + bit;
        } else {
            x >>= 1;
        }
    }
    return x;
}

// The boresight point: the middle column and top row of its element.
void Boresight(int32_t* cx, int32_t* cy) {
    Rect16 b{0, 0, 0, 0};
    LoadPanelRect(12013, Hud().displayMode + 1, &b);
    *cx = (b.left + b.right) / 2;
    *cy = b.top;
}

// The diamond (or an overlay) at (x, y), halved toward an edge of `r` when
// the point lies on it (bottom, top, left, right in that order).
void XorDiamondAt(int which, int32_t x, int32_t y, const Rect16& r) {
    const HudBitmap& b = HudPictureOf(which);
    // Half the width centres the picture in both directions, which assumes it is square.
    const int half = b.width / 2;
    const int32_t left = x - half, top = y - half;
    // The tests are for equality, so `r` must be the rectangle the point was clipped to. In a
    // corner the first match wins, so bottom left is treated as bottom.
    if (y == r.bottom)
        XorHudBitmap(b, left, top, half, 99);
    else if (y == r.top)
        XorHudBitmap(b, left, top, 0, half);
    else if (x == r.left)
        XorHudBitmap(b, left, top, 0, 99, 0, half);
    else if (x == r.right)
        XorHudBitmap(b, left, top, 0, 99, half, 99);
    else
        XorHudBitmap(b, left, top);
}

} // namespace

void ToEyeFrame(const RotationMatrix& m, const int64_t in[3], int64_t out[3]) {
    // Matrix entries are fixed point with 16384 as 1.0, and adding 8192 rounds to nearest: 3 times
    // 8192 gives 24576, plus 8192 is 32768, shifted to 2. `in` and `out` must be different arrays,
    // since each row reads all of `in` again. Callers take out[0] as right, out[1] as up and
    // out[2] as depth.
    for (int r = 0; r < 3; ++r)
        out[r] = (in[0] * m.m[r][0] + in[1] * m.m[r][1] + in[2] * m.m[r][2] + 8192) >> 14;
}

// ---- markers -----------------------------------------------------------

void CMarkerElement::SetVisible(int16_t on) {
    // Drawing is by XOR, so a second Draw erases. Switching on draws nothing; the marker appears
    // with the next SetPosition.
    if (!on && drawn)
        Draw();
    visible = on;
}

void CMarkerElement::SetPosition(int32_t px, int32_t py) {
    if (!visible)
        return;
    // Erased before x and y change, then drawn at the new place by the Draw below.
    if (drawn)
        Draw();
    // std::clamp needs its low bound not above the high one, so an inverted rectangle collapses to
    // its left or top edge.
    x = std::clamp<int32_t>(px, rect.left, std::max(rect.left, rect.right));
    y = std::clamp<int32_t>(py, rect.top, std::max(rect.top, rect.bottom));
    placed_ = true;
    Draw();
}

void CMarkerElement::Draw() {
    // The erase uses the position saved when drawing, as x and y may have moved on. Before the
    // first SetPosition there is nothing to show.
    if (drawn) {
        XorAt(shownX_, shownY_);
        drawn = 0;
    } else if (placed_) {
        shownX_ = x;
        shownY_ = y;
        XorAt(x, y);
        drawn = 1;
    }
}

void CFlightPathMarker::XorAt(int32_t px, int32_t py) {
    // The limit at 0 keeps the picture from starting left of or above the frame: px = 5 gives 0,
    // not -6. The same input gives the same place, so the erase still matches.
    XorHudBitmap(HudPictureOf(kPicMarker), std::max(px - 11, 0), std::max(py - 10, 0));
}

void CSteeringCue::SetRect(const Rect16& r) {
    CMarkerElement::SetRect(r);
    focal = HudTables(Hud().displayMode).focal;
    Boresight(&cx, &cy);
}

void CSteeringCue::SetValue(int32_t o) {
    if (!visible || o == octant)
        return;
    if (drawn)
        Draw();
    octant = int16_t(o);
    Draw();
}

void CSteeringCue::Draw() {
    // The octant is saved only when about to draw. An erase must repeat the tick that is on the
    // screen, even if `octant` has changed since.
    if (!drawn)
        shownOctant_ = octant;
    CMarkerElement::Draw();
}

void CSteeringCue::XorAt(int32_t px, int32_t py) {
    HudContext& h = Hud();
    XorHudBitmap(HudPictureOf(kPicSteerRing), px - 4, py - 3);
    uint8_t* b = h.At(0, 0);
    const uint8_t c = h.Colour();
    // Octants run counter-clockwise from 0 at the top: 2 is left, 4 bottom, 6 right. Any other
    // value leaves the ring without a tick.
    switch (shownOctant_) {
    case 0: XorVLine(b, h.pitch, px, py - 7, py - 4, c); break;
    case 2: XorHLine(b, h.pitch, px - 7, px - 4, py, c); break;
    case 4: XorVLine(b, h.pitch, px, py + 4, py + 7, c); break;
    case 6: XorHLine(b, h.pitch, px + 4, px + 7, py, c); break;
    case 1: XorLine(b, h.pitch, px - 3, py - 3, px - 6, py - 6, c); break;
    case 3: XorLine(b, h.pitch, px - 3, py + 3, px - 6, py + 6, c); break;
    case 5: XorLine(b, h.pitch, px + 3, py + 3, px + 6, py + 6, c); break;
    case 7: XorLine(b, h.pitch, px + 3, py - 3, px + 6, py - 6, c); break;
    default: break;
    }
}

void CSteeringCue::Steer(CAircraft* aircraft, int32_t fallbackRow, const WorldPoint* point,
                         BinaryAngle heading) {
    if (!visible || !aircraft)
        return;
    // An explicit point takes precedence over the path's cursor. With neither, the cue stays where
    // it was.
    if (!point)
        point = aircraft->path ? aircraft->path->cursor : nullptr;
    if (!point)
        return;
    const WorldPoint& at = aircraft->placement.position;
    int64_t d[3] = {int64_t(point->x) - at.x, int64_t(point->y) - at.y, int64_t(point->z) - at.z};
    // A block vector: shifted until the largest component fits 15 bits.
    int64_t largest = std::max({std::llabs(d[0]), std::llabs(d[1]), std::llabs(d[2])});
    // Projection uses only ratios, so halving all three components together keeps the direction: a
    // largest component of 100000 goes to 50000, then 25000.
    while (largest >= 32768) {
        for (int64_t& v : d)
            v >>= 1;
        largest >>= 1;
    }
    int64_t e[3];
    ToEyeFrame(Hud().camera, d, e);
    int32_t px, py;
    // A point behind or level with the eye can't be projected, and a depth of 0 would divide by
    // zero. The cue goes to the side the point lies on, at the caller's row.
    if (e[2] <= 0) {
        px = e[0] < 0 ? rect.left : rect.right;
        py = fallbackRow;
    } else {
        int32_t x0 = cx, y0 = cy;
        // Screen rows grow downward, so the upward component is subtracted. With a focal length of
        // 256 and e = (100, 50, 1000), the point lands 25 right of and 12 above the boresight.
        int32_t x1 = ClampScreen(cx + focal * e[0] / e[2]);
        int32_t y1 = ClampScreen(cy - focal * e[1] / e[2]);
        // Clipping the line from the boresight keeps the direction of a point outside the
        // rectangle, which limiting each axis alone would not.
        if (ClipLine(&x0, &y0, &x1, &y1, rect)) {
            px = x1;
            py = y1;
        } else {
            px = cx;
            py = cy;
        }
    }
    SetPosition(px, py);
    const BinaryAngle bearing = Atan2L(int32_t(point->x - at.x), int32_t(point->z - at.z));
    // A full turn is 65536, so an octant is 8192, and adding 4096 centres octant 0 on straight
    // ahead. A difference of 16384 gives 20480 >> 13 = 2. One of 63488 gives 67584 >> 13 = 8,
    // which the mask turns into 0.
    SetValue(((uint16_t(bearing - heading) + 4096) >> 13) & 7);
}

// ---- bomb cue ----------------------------------------------------------

void CBombCue::SetRect(const Rect16& r) {
    CHudElement::SetRect(r);
    focal = HudTables(Hud().displayMode).focal;
    Boresight(&cx, &cy);
}

void CBombCue::Clear() {
    // A cue left drawn would make the next Draw an erase instead of showing the new points.
    if (drawn)
        Draw();
    impactShown = designationShown = 0;
}

void CBombCue::SetPoints(const int32_t designation[3], const int32_t impact[3]) {
    Clear();
    const RotationMatrix& cam = Hud().camera;
    // Both vectors go into the eye frame without subtracting the eye position, so they must be
    // offsets from the eye, not world positions.
    int64_t in[3] = {designation[0], designation[1], designation[2]}, e[3];
    ToEyeFrame(cam, in, e);
    if (e[2] > 0) {
        designationShown = 1;
        dx = ClampScreen(cx + e[0] * focal / e[2]);
        dy = ClampScreen(cy - e[1] * focal / e[2]);
    }
    const int64_t im[3] = {impact[0], impact[1], impact[2]};
    ToEyeFrame(cam, im, e);
    // At small or negative depth the perspective division would explode or mirror the point, so
    // only its direction counts and it is put 16384 pixels out. For e = (300, -400, 100), d is 500
    // and the point lies 9830 right of and 13107 below the boresight. Dead centre has no
    // direction, and no impact is shown.
    if (e[2] < 256) {
        const int64_t d = ISqrt64(e[0] * e[0] + e[1] * e[1]);
        if (d != 0) {
            impactShown = 1;
            ix = ClampScreen(cx + 16384 * e[0] / d);
            iy = ClampScreen(cy - 16384 * e[1] / d);
        }
    } else {
        impactShown = 1;
        ix = ClampScreen(cx + focal * e[0] / e[2]);
        iy = ClampScreen(cy - focal * e[1] / e[2]);
    }
    Draw();
}

CBombCue::Picture CBombCue::Compute() const {
    Picture p;
    if (impactShown) {
        int32_t x0 = cx, y0 = cy, x1 = ix, y1 = iy;
        if (ClipLine(&x0, &y0, &x1, &y1, rect)) {
            const int32_t ax = std::abs(ix - cx), ay = std::abs(iy - cy);
            // A cheap length estimate, the longer side plus a quarter of the shorter: 30 and 40
            // give 47, where the true length is 50. It starts the line about 18 pixels from the
            // boresight. The minimum of 1 avoids dividing by zero when the impact is on the
            // boresight.
            const int32_t len = std::max(1, std::max(ax, ay) + std::min(ax, ay) / 4);
            p.line = true;
            p.x0 = cx + int32_t(int64_t(18) * (ix - cx) / len);
            p.y0 = cy + int32_t(int64_t(18) * (iy - cy) / len);
            p.x1 = x1;
            p.y1 = y1;
        }
        const Rect16 in = Shrunk(rect, 11);
        // The pipper is drawn from 10 pixels left of and above its point, so it is dropped near
        // the edge, not clipped. The line still shows the direction.
        if (in.left < ix && ix < in.right && in.top < iy && iy < in.bottom) {
            p.pipper = true;
            p.px = ix;
            p.py = iy;
        }
    }
    if (designationShown) {
        int32_t x0 = cx, y0 = cy, x1 = dx, y1 = dy;
        // Unlike the pipper, the diamond is held at the edge of the smaller rectangle, where
        // XorDiamondAt halves it.
        if (ClipLine(&x0, &y0, &x1, &y1, Shrunk(rect, 7))) {
            p.diamond = true;
            p.qx = x1;
            p.qy = y1;
        }
    }
    return p;
}

void CBombCue::XorPicture(const Picture& p) {
    HudContext& h = Hud();
    if (p.line)
        XorLine(h.At(0, 0), h.pitch, p.x0, p.y0, p.x1, p.y1, h.Colour());
    if (p.pipper)
        XorHudBitmap(HudPictureOf(kPicPipper), p.px - 10, p.py - 10);
    if (p.diamond)
        XorDiamondAt(kPicDiamond, p.qx, p.qy, Shrunk(rect, 7));
}

void CBombCue::Draw() {
    if (drawn) {
        // Erases from the saved picture, because the points may have changed since. `drawn` stays
        // 0 when there was nothing to show.
        XorPicture(shown_);
        drawn = 0;
        return;
    }
    shown_ = Compute();
    if (shown_.line || shown_.pipper || shown_.diamond) {
        XorPicture(shown_);
        drawn = 1;
    }
}

// ---- air-target diamonds -----------------------------------------------

void CTargetDiamonds::SetRect(const Rect16& r) {
    CHudElement::SetRect(r);
    // Targets are clipped to this rectangle and halved against it, so both uses must see the same
    // one.
    inner = Shrunk(r, 7);
    focal = HudTables(Hud().displayMode).focal;
    Boresight(&cx, &cy);
}

void CTargetDiamonds::XorEntries(const Entry* e, int n) {
    for (int i = 0; i < n; ++i) {
        XorDiamondAt(kPicDiamond, e[i].x, e[i].y, inner);
        // The pictures add up: state 0 is a bare diamond, 1 adds the cross, 2 adds the outer
        // diamond as well.
        if (e[i].state >= 1)
            XorDiamondAt(kPicCross, e[i].x, e[i].y, inner);
        if (e[i].state == 2)
            XorDiamondAt(kPicOuterDiamond, e[i].x, e[i].y, inner);
    }
}

void CTargetDiamonds::Draw() {
    if (drawn) {
        XorEntries(shown_, shownCount_);
        drawn = 0;
    } else {
        // The copy lets the erase repeat the old symbols after Update has rebuilt `entries`.
        std::copy(entries, entries + count, shown_);
        shownCount_ = count;
        XorEntries(shown_, shownCount_);
        drawn = shownCount_ > 0;
    }
    // Runs on erase and on draw. The erase in Update comes before `state` is reset, so the release
    // word changes only with the new result.
    if (CHud* hud = Hud().current; hud && hud->releaseCue)
        hud->releaseCue->SetValue(state == 2 ? 1 : 0);
}

void CTargetDiamonds::Update(CAircraft* aircraft) {
    if (!visible)
        return;
    if (drawn)
        Draw();
    count = 0;
    state = 0;
    // A null aircraft or one of another type gives null here; the Draw with no entries then also
    // clears the release cue.
    Zev* zev = dynamic_cast<Zev*>(aircraft);
    if (!zev) {
        Draw();
        return;
    }
    CThreatList& list = zev->threats;
    const HudContext& h = Hud();
    const int32_t airY = HudTables(h.displayMode).airTargetY;
    int32_t lo = 0, hi = 0;
    bool band = false;
    for (int16_t i = 0; i < list.count; ++i) {
        ThreatEntry& en = list.entries[i];
        if (!(en.flags & kThreatMarked))
            continue;
        // Cleared before the tests below, so a target that fails one doesn't keep the mark. The
        // loop goes on after kMax entries for the same reason.
        en.flags = uint8_t(en.flags & ~kThreatInHud);
        CWorldObject* o = en.tracker;
        if (!o || o->IsDead() || count >= kMax)
            continue;
        const int64_t off[3] = {int64_t(o->placement.position.x) - h.eye.x,
                                int64_t(o->placement.position.y) - h.eye.y,
                                int64_t(o->placement.position.z) - h.eye.z};
        int64_t e[3];
        ToEyeFrame(h.camera, off, e);
        if (e[2] == 0)
            continue;
        // The absolute depth keeps left and right as they are for targets behind: e[0] = 100 stays
        // on the right, where a negative depth would flip it.
        const int64_t z = std::llabs(e[2]);
        int32_t x = ClampScreen(cx + focal * e[0] / z);
        int32_t y = ClampScreen(cy + airY - focal * e[1] / z);
        en.display[0] = int16_t(std::clamp(x, -32768, 32767));
        en.display[1] = int16_t(std::clamp(y, -32768, 32767));
        if (e[2] < 0 && inner.left < x && x < inner.right && inner.top < y && y < inner.bottom) {
            // Behind: pushed out along its direction from the boresight.
            int32_t ox = x - cx, oy = y - cy;
            if (ox == 0 && oy == 0)
                oy = 1;
            // Scaled so that the longer side is 1000: an offset of (3, -4) becomes (750, -1000),
            // which ClipLine then brings back to the edge. The oy = 1 above keeps m from being 0.
            const int32_t m = std::max(std::abs(ox), std::abs(oy));
            x = cx + ox * 1000 / m;
            y = cy + oy * 1000 / m;
        }
        int32_t x0 = cx, y0 = cy;
        if (!ClipLine(&x0, &y0, &x, &y, inner))
            continue;
        en.flags = uint8_t(en.flags | kThreatInHud);
        uint8_t s = 0;
        if (en.flags & kThreatLaserMark) {
            // The range band is looked up at most once per update, and only if a laser-marked
            // target is shown.
            if (!band) {
                StoreRangeBand(zev->armament.NextReleaseStoreType(), &lo, &hi);
                band = true;
            }
            const int32_t d = ApproxDistance(&o->placement.position, &zev->placement.position);
            s = lo < d && d < hi ? 2 : 1;
            // With several laser-marked targets, the last one shown decides the release cue.
            state = s;
        }
        entries[count++] = Entry{int16_t(x), int16_t(y), s};
    }
    Draw();
}

// ---- flags -------------------------------------------------------------

void CHudFlag::SetVisible(int16_t on) {
    if (on) {
        if (!drawn && value != 0)
            Draw();
    } else {
        if (drawn)
            Draw();
        // Hiding forgets the value, and SetValue ignores calls while hidden, so a flag shown again
        // through SetVisible stays dark until it is given a value.
        value = 0;
    }
    visible = on;
}

void CHudFlag::SetRect(const Rect16& r) {
    // XorPicture reads `rect`, so the old picture must go before the rectangle changes. It is not
    // redrawn here.
    if (drawn)
        Draw();
    CHudElement::SetRect(r);
}

void CHudFlag::SetValue(int32_t v) {
    if (!visible || v == value)
        return;
    if (drawn)
        Draw();
    value = v;
    if (v != 0)
        Draw();
}

void CHudFlag::Draw() {
    if (drawn) {
        XorPicture(shownValue_);
        // XorPicture returns false when a value has no picture. `drawn` then stays 0, and the next
        // Draw won't try to erase something that was never there.
        drawn = 0;
    } else if (XorPicture(value)) {
        shownValue_ = value;
        drawn = 1;
    }
}

bool CGunCue::XorPicture(int32_t v) {
    if (v == 0)
        return false;
    HudContext& h = Hud();
    uint8_t* b = h.At(0, 0);
    // The two diagonals of the rectangle form an X, the same for any nonzero value.
    XorLine(b, h.pitch, rect.left, rect.top, rect.right, rect.bottom, h.Colour());
    XorLine(b, h.pitch, rect.right, rect.top, rect.left, rect.bottom, h.Colour());
    return true;
}

bool CWordFlag::XorPicture(int32_t v) {
    if (v == 0)
        return false;
    HudContext& h = Hud();
    DrawString(h.At(rect.left, rect.top), h.pitch, word_, h.Colour());
    return true;
}

bool CDeliveryWord::XorPicture(int32_t v) {
    static const char* const kWords[4] = {nullptr, "NAV", "PAVE", "CCIP"};
    // Checked before indexing; 1 gives NAV, 2 PAVE and 3 CCIP, while 0 shows nothing.
    if (v < 1 || v > 3)
        return false;
    HudContext& h = Hud();
    DrawString(h.At(rect.left, rect.top), h.pitch, kWords[v], h.Colour());
    return true;
}

const char* CStoreWord::NameOf(int32_t type) {
    static const char* const kNames[24] = {
        nullptr, "HARM",  "AGM65E", "AGM65B", "AGM65D", "Helf",  "HVR",   "Drndl",
        "M84LG", "M83LG", "M82LG",  "M84",    "M83",    "M82",   "M82HD", "AIM9L",
        nullptr, nullptr, nullptr,  "ECM",    "Fuel",   nullptr, nullptr, "Rock"};
    // -1 is a real value here and has to be caught before the table's range test. Types with a
    // null entry show no word.
    if (type == -1)
        return "SAFE";
    return type > 0 && type < 24 ? kNames[type] : nullptr;
}

bool CStoreWord::XorPicture(int32_t v) {
    const char* name = NameOf(v);
    if (!name)
        return false;
    HudContext& h = Hud();
    DrawString(h.At(rect.left, rect.top), h.pitch, name, h.Colour());
    return true;
}

void CSpeedCaption::Draw() {
    // Shown or erased regardless of value, so each call flips the state and callers must keep
    // their calls paired.
    XorPicture(1);
    drawn ^= 1;
}

bool CSpeedCaption::XorPicture(int32_t) {
    HudContext& h = Hud();
    XorBitmap1(CaptionBitmap(kCaptionKts), nullptr, h.At(rect.left, rect.top), h.pitch, 2, 2, 7,
               h.Colour(), false);
    return true;
}

bool CAltitudeCaption::XorPicture(int32_t v) {
    // The values match the altitude styles set in CHud::AssignModeElements: 1 for sea level, 2
    // otherwise.
    if (v != 1 && v != 2)
        return false;
    HudContext& h = Hud();
    XorBitmap1(CaptionBitmap(v == 1 ? kCaptionMsl : kCaptionAgl), nullptr,
               h.At(rect.left, rect.top), h.pitch, 2, 2, 7, h.Colour(), false);
    return true;
}

} // namespace sim
