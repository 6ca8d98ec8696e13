/*
 * Keeps the pointer to the installed explosion links, null until SetBlastLinks is first given
 * some.
 */
#include "engine/core/BlastLinks.h"

namespace sim {
namespace {

constinit CBlastLinks* gBlastLinks = nullptr;

} // namespace

CBlastLinks* SetBlastLinks(CBlastLinks* links) {
    CBlastLinks* previous = gBlastLinks;
    gBlastLinks = links;
    return previous;
}

CBlastLinks* BlastLinks() {
    return gBlastLinks;
}

} // namespace sim
