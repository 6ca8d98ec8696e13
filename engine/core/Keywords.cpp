/*
 * Keeps one keyword table, expanded from ZEV_KEYWORDS, that InternKeywords fills and ResetKeywords
 * sets back to kNoAtom.
 */
#include "engine/core/Keywords.h"

#include "engine/core/AtomPool.h"
#include "engine/core/EngineState.h"
#include "engine/core/World.h"

namespace sim {
namespace {

constexpr KeywordAtoms NoKeywords() {
    KeywordAtoms k{};
#define ZEV_KEYWORD_NONE(field, text) k.field = kNoAtom;
    ZEV_KEYWORDS(ZEV_KEYWORD_NONE)
#undef ZEV_KEYWORD_NONE
    return k;
}

constinit KeywordAtoms gKeywords = NoKeywords();

void ResetKeywords() {
    gKeywords = NoKeywords();
}

CRunReset gKeywordReset(&ResetKeywords);

} // namespace

// The reference outlives a reset, but the atoms behind it change, so a copied atom can go stale.
const KeywordAtoms& Keywords() {
    return gKeywords;
}

void InternKeywords(CWorld& world) {
#define ZEV_KEYWORD_INTERN(field, text) gKeywords.field = world.InternAtom(text);
    ZEV_KEYWORDS(ZEV_KEYWORD_INTERN)
#undef ZEV_KEYWORD_INTERN
}

} // namespace sim
