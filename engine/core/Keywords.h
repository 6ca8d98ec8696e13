// The engine's keyword vocabulary as atoms of the world's string pool.
// Objects compare the keywords of the world image's property lists with these.
// The world build interns them (InternKeywords) before the image is
// relocated; until then, and after a new start, every one is kNoAtom, which
// matches no name of the image.
#pragma once

#include <cstdint>

namespace sim {

class CWorld;

// X(field, text), in the order of interning.
#define ZEV_KEYWORDS(X)                                                                          \
    /* colour names */                                                                           \
    X(mgColor, "mgColor") X(mg2Color, "mg2Color") X(altColor, "altColor")                        \
    /* structure */                                                                              \
    X(openBrace, "{") X(closeBrace, "}") X(bar, "|")                                             \
    /* class names */                                                                            \
    X(Zev, "Zev") X(NetZev, "NetZev") X(CTracer, "CTracer") X(CDebris, "CDebris")                \
    X(CFlare, "CFlare") X(CChaff, "CChaff") X(CGun, "CGun") X(CStationGun, "CStationGun")        \
    X(CRadarDish, "CRadarDish") X(CTerrain, "CTerrain")                                          \
    /* object keywords */                                                                        \
    X(side, "side") X(path, "path") X(offset, "offset") X(vrandom, "vrandom")                    \
    X(skipTo, "skipTo") X(chit, "chit") X(token, "token") X(discovered, "discovered")            \
    X(hits, "hits") X(armed, "armed") X(blowUp, "blowUp") X(armour, "armour") X(vel0, "vel0")    \
    X(pilot, "pilot") X(driver, "driver") X(alwaysActive, "alwaysActive")                        \
    X(allLODs, "allLODs") X(active, "active")                                                    \
    /* placement and release */                                                                  \
    X(radius, "radius") X(height, "height") X(terrain, "terrain") X(poly, "poly")                \
    X(hatchOnce, "hatchOnce") X(create, "create") X(debris, "debris") X(minSep, "minSep")        \
    X(wait, "wait") X(rwait, "rwait") X(sta, "sta") X(releaseMode, "releaseMode")                \
    X(ripCount, "ripCount") X(ripInterval, "ripInterval")                                        \
    /* sensing and weapons */                                                                    \
    X(detectable, "detectable") X(detector, "detector") X(laser, "laser") X(spin, "spin")        \
    X(yaw, "yaw") X(classWord, "class") X(targets, "targets") X(gun, "gun") X(flack, "flack")    \
    X(rounds, "rounds") X(muzzleVel, "muzzleVel") X(cool, "cool") X(rate, "rate")                \
    X(burst, "burst") X(muzzle, "muzzle") X(brain, "brain") X(radar, "radar") X(kill, "kill")    \
    X(articulate, "articulate") X(visual, "visual") X(nondirectional, "nondirectional")          \
    X(directional, "directional")                                                                \
    /* effects and motion */                                                                     \
    X(inertia, "inertia") X(stiffness, "stiffness") X(drag, "drag") X(lifespan, "lifespan")      \
    X(fireTrail, "fireTrail") X(noSmoke, "noSmoke") X(bounce, "bounce") X(explode, "explode")    \
    X(turnRate, "turnRate") X(turnAngle, "turnAngle") X(pathDist, "pathDist")                    \
    X(smokeStack, "smokeStack") X(fourWheelDrive, "fourWheelDrive") X(avoid, "avoid")            \
    /* pilot commands */                                                                         \
    X(highAltitudeBombing, "highAltitudeBombing") X(takeOff, "takeOff") X(taxi, "taxi")          \
    X(Vr, "Vr") X(land, "land") X(refuel, "refuel") X(alt, "alt") X(TFR, "TFR") X(time, "time")  \
    X(vel, "vel")

struct KeywordAtoms {
#define ZEV_KEYWORD_FIELD(field, text) uint16_t field;
    ZEV_KEYWORDS(ZEV_KEYWORD_FIELD)
#undef ZEV_KEYWORD_FIELD
};

// The atoms of the run.
const KeywordAtoms& Keywords();

// Interns the whole vocabulary into the world's pool, in the order above.
void InternKeywords(CWorld& world);

} // namespace sim
