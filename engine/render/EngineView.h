// The view of an eyepoint: up to five panes bound to the enabled displays,
// the camera placed for each group of panes, the projection and clip state
// that the emitters read, and the eyepoint's scene drawn into each pane.
// The cockpit, outside, tower, target and free-camera views derive from it;
// the base places the camera on the object.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/GrowList.h"
#include "engine/core/HeapObject.h"
#include "engine/render/ViewPane.h"

#include <cstdint>

namespace sim {

class CEyepoint;
class CPlayer;

inline constexpr int kViewPanes = 5;
// Panes after the first that share the view's camera move this far outward.
inline constexpr int16_t kSidePaneShift = 216;
// An eye this far (approximately) from where it last relit relights again.
inline constexpr int32_t kRelightDistance = 211200;
// The projection divides the depth by 16 more than the view's depth shift
// says: the transforms' depth shift is the view's plus this.  With the
// scale s / 4 of a pane w pixels wide (s = w x 4824 / 4096) the pane's half
// width of 2w quarter pixels is a slope of 2w / (s / 4 x 16), about 0.4245:
// a field of view of about 46 degrees across at zoom 0.  The view limits and
// the sun take the same whole shift; the near plane lies at z = 16 << zoom.
inline constexpr int kProjectionShift = 4;

class CEngineView : public CHeapObject {
public:
    explicit CEngineView(CEyepoint* owner = nullptr);
    virtual ~CEngineView();
    CEngineView(const CEngineView&) = delete;
    CEngineView& operator=(const CEngineView&) = delete;

    // Shown (1) or not (0) by the active eyepoint: on lays the panes out, off
    // deletes their panels.
    virtual void Enable(int16_t on);
    // Binds the panes to the displays that have a surface (only while enabled).
    virtual void Layout();
    // Back to the view's starting angles, for a new player or a new view.
    virtual void Reset() {}
    // The eye placement for the object's placement; the base puts the eye on it.
    virtual void UpdateCamera(CEyepoint* eyepoint, const Placement& object, Placement* eye) {
        (void)eyepoint;
        *eye = object;
    }
    // The player's input of this tick; nonzero when the view took it.
    virtual int16_t OnKey(CEyepoint* eyepoint, CPlayer* player) {
        (void)eyepoint;
        (void)player;
        return 0;
    }
    virtual void Extra() {}
    // The outside views' orbit (CExternalView and the target view): the
    // starting angles again, and a fixed orbit (distance; pitch and heading,
    // current and wanted).  Nothing for any other view.
    virtual void ResetAngles() {}
    virtual void SetOrbit(int32_t distance, BinaryAngle pitch, BinaryAngle heading) {
        (void)distance;
        (void)pitch;
        (void)heading;
    }
    // The aircraft's cockpit view (CCockpitView): whether this is one, and
    // its panels drawn; false and nothing for any other view.
    virtual bool IsCockpit() const { return false; }
    virtual void DrawPanels() {}

    // Draws the eyepoint's scene into every pane.
    void RenderView(CEyepoint* eyepoint);
    // While enabled, every pane's panel relights.
    void RefreshPanels();

    // The inset window: a picture-in-picture pane over the rectangle (top,
    // left, bottom, right, in display 0 pixels, bottom and right exclusive)
    // of display 0, with its own span view, bevelled corners of `bevel`
    // pixels and the emitter pair chosen by `variant`.  Opening paints the
    // window in the inset colour; afterwards its rows are written by XOR.
    // A rectangle with no pixel or not wholly inside display 0, or display
    // 0 without a surface, opens nothing; a bevel beyond half the smaller
    // side is lowered to it.
    void OpenInset(int16_t top, int16_t left, int16_t bottom, int16_t right, uint16_t bevel,
                   uint16_t variant);
    // The four corner triangles of the inset (and with `fill` the whole
    // window behind everything) into the inset's span view.
    void DrawInsetBorder(int16_t fill);
    void CloseInset();

    int16_t enabled = 0;
    ViewPane panes[kViewPanes];
    int16_t paneCount = 0;
    CEyepoint* eyepoint = nullptr;
    ViewPane* inset = nullptr;
    uint16_t insetBevel = 0;
    uint16_t insetVariant = 0;
    uint16_t depthShift = 0;

private:
    // Camera, projection and emitter state of a pane group started by `main`.
    void SetUpGroup(CEyepoint* eye, const ViewPane& main, int16_t groupSize);
    // The inset can take the scene: its buffers are allocated and the flush
    // after its opening (whose list is the painted picture) has happened.
    bool InsetReady() const;
};

// The world colour of the inset window's frame: the named colour "inset"
// (black) of the world's colour table; index 0 (the default colour) without
// a world.
uint16_t InsetColour();
// Priority of the inset's corner triangles, over everything a frame draws.
inline constexpr uint16_t kInsetBorderPriority = 32000;

// Every existing view in creation order.
CGrowList<CEngineView*>& ViewList();
// Where the eye last relit (far away after any view is made).
WorldPoint& LastRelightPosition();
// Lays out every enabled view again (after the displays changed); what
// RelayoutAllViews does unless a test installs its own.
void LayoutEnabledViews();

// The projection scale of a pane `width` pixels wide, a multiple of 4.
int16_t PaneProjectionScale(int16_t width);

// The view limits of the pane being drawn: its clip limits (quarter pixels
// about the projection centre) shifted right by the projection's depth
// shift, so that limit x depth compares with coordinate x scale.
struct ViewLimits {
    int16_t top, left, bottom, right;
};
ViewLimits& CurrentViewLimits();

// Slews two view angles toward the wanted ones; 1 when they arrived (the
// caller then sets them to the wanted ones).
int16_t SlewViewAngles(int16_t* rateA, int16_t* rateB, BinaryAngle* currentA, BinaryAngle* currentB,
                       BinaryAngle wantedA, BinaryAngle wantedB);

} // namespace sim
