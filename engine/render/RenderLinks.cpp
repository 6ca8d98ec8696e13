#include "engine/render/RenderLinks.h"

#include "engine/render/EngineView.h"

#include "engine/core/EngineState.h"
#include "engine/core/Keywords.h"
#include "engine/core/World.h"

namespace sim {
namespace {

struct Links {
    CColourSource* colours;
    CDisplayScene* scene;
    void (*relayout)();
};

constinit Links gLinks{};

// The world's colour table as the palettes read it.
class CWorldColours final : public CColourSource {
public:
    // Needs a world: ColourSource hands this object out only while one exists.
    const ColourEntry& ColourAt(uint16_t index) const override {
        return *TheWorld()->Colours().ColourEntryAt(index);
    }
    uint32_t StoredCount() const override { return TheWorld()->Colours().StoredCount(); }
    uint32_t IndexSpaceSize() const override { return TheWorld()->Colours().IndexSpaceSize(); }
    bool IsAnonymous(const ColourEntry& entry) const override {
        const uint16_t anonymous = Keywords().mg2Color;
        // Without the first test, an entry whose name is kNoAtom would match a missing keyword.
        return anonymous != kNoAtom && entry.name == anonymous;
    }
};

CWorldColours gWorldColours;

void ResetLinks() {
    gLinks = Links{};
}

const CRunReset gLinksReset(&ResetLinks);

} // namespace

void SetColourSource(CColourSource* source) {
    gLinks.colours = source;
}

CColourSource* ColourSource() {
    // An installed source wins even when a world exists.
    if (gLinks.colours)
        return gLinks.colours;
    return TheWorld() ? &gWorldColours : nullptr;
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
    else
        LayoutEnabledViews();
}

void SceneBlendHaze(const ColourEntry& source, ColourEntry& out) {
    if (gLinks.scene)
        gLinks.scene->BlendHaze(source, out);
    else
        out = source;
}

} // namespace sim
