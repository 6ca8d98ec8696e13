/*
 * Holds one pointer for each link interface, null until one is installed, so that core code can
 * call higher layers without including them. Each setter swaps the pointer and returns the one it
 * replaced, which lets a caller put the old one back afterwards. The getters hand out the bare
 * pointer, so callers must test it for null before calling through it. Nothing here deletes a
 * link.
 */
#include "engine/core/ObjectLinks.h"

namespace sim {
namespace {

constinit CWeaponLinks* gWeaponLinks = nullptr;
constinit CEffectLinks* gEffectLinks = nullptr;
constinit CAircraftLinks* gAircraftLinks = nullptr;
constinit CBaseLinks* gBaseLinks = nullptr;
constinit CViewLinks* gViewLinks = nullptr;

} // namespace

CWeaponLinks* SetWeaponLinks(CWeaponLinks* links) {
    CWeaponLinks* previous = gWeaponLinks;
    gWeaponLinks = links;
    return previous;
}
CWeaponLinks* WeaponLinks() {
    return gWeaponLinks;
}
CEffectLinks* SetEffectLinks(CEffectLinks* links) {
    CEffectLinks* previous = gEffectLinks;
    gEffectLinks = links;
    return previous;
}
CEffectLinks* EffectLinks() {
    return gEffectLinks;
}
CAircraftLinks* SetAircraftLinks(CAircraftLinks* links) {
    CAircraftLinks* previous = gAircraftLinks;
    gAircraftLinks = links;
    return previous;
}
CAircraftLinks* AircraftLinks() {
    return gAircraftLinks;
}
CBaseLinks* SetBaseLinks(CBaseLinks* links) {
    CBaseLinks* previous = gBaseLinks;
    gBaseLinks = links;
    return previous;
}
CBaseLinks* BaseLinks() {
    return gBaseLinks;
}
CViewLinks* SetViewLinks(CViewLinks* links) {
    CViewLinks* previous = gViewLinks;
    gViewLinks = links;
    return previous;
}
CViewLinks* ViewLinks() {
    return gViewLinks;
}

} // namespace sim
