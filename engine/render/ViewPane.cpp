/*
 * Turns a pane's edges about the projection centre into clip limits and a span view's size, and
 * frees its panel.
 */
#include "engine/render/ViewPane.h"

#include "engine/render/SpanView.h"

namespace sim {

ViewPane::ViewPane()
    : clip{0, 0, 0, 0}, upper(0), left(0), lower(0), right(0), spanView(nullptr),
      cameraOffset(kIdentityPlacement), projection{0, 0, 0, 0}, depthShift(0), word(0),
      panel(nullptr) {}

void ViewPane::DeletePanel() {
    CPanePanel* p = panel;
    panel = nullptr;
    if (p)
        delete p;
}

void ViewPane::SetClipLimits() {
    // With upper 100, left -160, lower -140 and right 160 the limits are -400, -640, 560 and 639.
    clip.top = static_cast<int16_t>(-4 * upper);
    clip.left = static_cast<int16_t>(4 * left);
    clip.bottom = static_cast<int16_t>(-4 * lower);
    clip.right = static_cast<int16_t>(4 * right - 1);
}

void ViewPane::ApplyLimits() {
    if (!spanView)
        return;
    spanView->SetRows(static_cast<int16_t>(upper - lower));
    spanView->SetWidth(static_cast<int16_t>(right - left));
}

} // namespace sim
