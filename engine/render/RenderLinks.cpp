#include "engine/render/RenderLinks.h"

#include "engine/core/EngineState.h"

namespace sim {
namespace {

struct Links {
    CColourSource* colours;
    CDisplayScene* scene;
    void (*relayout)();
};

constinit Links gLinks{};

void ResetLinks() {
    gLinks = Links{};
}

const CRunReset gLinksReset(&ResetLinks);

} // namespace

void SetColourSource(CColourSource* source) {
    gLinks.colours = source;
}

CColourSource* ColourSource() {
    return gLinks.colours;
}

void SetDisplayScene(CDisplayScene* scene) {
    gLinks.scene = scene;
}

CDisplayScene* DisplayScene() {
    return gLinks.scene;
}

void SetViewRelayout(void (*relayout)()) {
    gLinks.relayout = relayout;
}

void RelayoutAllViews() {
    if (gLinks.relayout)
        gLinks.relayout();
}

void SceneBlendHaze(const ColourEntry& source, ColourEntry& out) {
    if (gLinks.scene)
        gLinks.scene->BlendHaze(source, out);
    else
        out = source;
}

} // namespace sim
