// Spark bursts.  A burst keeps the identity orientation, so that its points
// are in world axes relative to its position (shape units); a burst on a
// surface keeps the surface's orientation apart to throw its sparks off it.
#include "engine/objects/Sparks.h"

#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/GrowList.h"
#include "engine/core/Keywords.h"
#include "engine/core/Random.h"
#include "engine/core/RateConstants.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/World.h"
#include "engine/objects/Dust.h"
#include "engine/core/EffectProbe.h"
#include "engine/render/SceneManager.h"

#include <cstdlib>

namespace sim {
namespace {

CClassRecord<CSparks> gSparksClass("CSparks");
CClassRecord<CSparkGenerator> gSparkGeneratorClass("CSparkGenerator");

// State shared by the bursts of a run. The open list holds owned bursts that may still take more
// sparks; live counts bursts not yet destroyed, and drawn counts the points PreDraw has let
// through since a burst last ticked.
struct SparkRun {
    CGrowList<CSparks*> open;
    int16_t live;
    int32_t drawn;
    bool coloured;
    uint16_t yellowWhite;
    uint16_t blueWhite;
};
constinit SparkRun gSparks{};

void ResetSparks() {
    gSparks.open.Clear();
    gSparks.live = 0;
    gSparks.drawn = 0;
    // Clearing the flag makes the next new burst look both colour indices up again.
    gSparks.coloured = false;
}
CRunReset gSparksReset(&ResetSparks);

// The local vector turned into world axes by the rows of the frame, rounded.
ShortVector ToWorld(const RotationMatrix& m, int32_t x, int32_t y, int32_t z) {
    if (m.flags == kAxisIdentity)
        return {Clamp16(x), Clamp16(y), Clamp16(z)};
    const auto axis = [&](int j) {
        const int32_t v = m.m[0][j] * x + m.m[1][j] * y + m.m[2][j] * z;
        return Clamp16((v + 8192) >> 14);
    };
    return {axis(0), axis(1), axis(2)};
}

void MakeColours() {
    // The lookup happens once a run. Without a world the flag stays clear, so a later call tries
    // again.
    if (gSparks.coloured)
        return;
    CWorld* world = TheWorld();
    if (!world)
        return;
    gSparks.coloured = true;
    const uint16_t alt = Keywords().altColor;
    gSparks.yellowWhite = world->Colours().ColourIndex(alt, 255, 255, 190, 1);
    gSparks.blueWhite = world->Colours().ColourIndex(alt, 203, 235, 255, 0);
}

uint16_t BurstColour(uint16_t groundColour, uint8_t kind) {
    // A ground colour of zero overrides the kind. Otherwise kinds 0, 1, 6 and 8 use the indices
    // MakeColours stored, which is why it must run first, and kinds 4, 5, 7 and 9 take a shade
    // from the ground's dust ramp.
    if (groundColour == 0) {
        CWorld* world = TheWorld();
        return world ? world->Colours().DefaultIndex() : uint16_t{0};
    }
    switch (kind) {
    case 0:
    case 8:
        return gSparks.yellowWhite;
    case 1:
    case 6:
        return gSparks.blueWhite;
    case 4:
    case 5:
    case 7:
    case 9:
        if (const DustRamp* ramp = DustColorRamp(groundColour))
            return ramp->shades[2];
        return 0;
    default:
        return 0;
    }
}

} // namespace

int16_t LiveSparkBursts() {
    return gSparks.live;
}
int32_t SparkPointsDrawn() {
    return gSparks.drawn;
}

CSparks::CSparks(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CEffect(definition, id, placement) {
    EnablePreDraw(1);
    faceMode = EffectFaces::kOneDotFace;
    points.Reserve(kSparksPerBurst, nullptr, 0);
    deathTick = EffectTick() + EffectRate();
    ++gSparks.live;
    // This flag lets the live count fall just once per burst, whether Destroy or the destructor
    // gets there first.
    counted_ = true;
}

CSparks::~CSparks() {
    LeaveOpenList();
    if (counted_ && gSparks.live > 0)
        --gSparks.live;
    counted_ = false;
}

void CSparks::LeaveOpenList() {
    // This is also called for bursts that have already left or were never listed, as ownerless
    // ones are, so Remove has to accept a missing entry.
    gSparks.open.Remove(this);
}

void CSparks::Destroy() {
    LeaveOpenList();
    if (counted_ && gSparks.live > 0)
        --gSparks.live;
    counted_ = false;
    CEffect::Destroy();
}

int16_t CSparks::PreDraw(int16_t) {
    // The test comes before the addition, so the last burst let through may carry the total past
    // the budget; after that, bursts answer 1 and add nothing.
    if (gSparks.drawn > kSparkDrawBudget)
        return 1;
    gSparks.drawn += points.Count();
    return 0;
}

void CSparks::Tick() {
    const int16_t n = static_cast<int16_t>(points.Count());
    // The points (their own block), their velocities (the burst's later
    // lines) and the instances they are published to lie apart in the heap,
    // a few lines each: all are asked for at once, before the walk over the
    // points (hints only).
    const char* at = reinterpret_cast<const char*>(points.Points());
    const char* speeds = reinterpret_cast<const char*>(velocities);
    for (size_t line = 0; at && line < size_t(n) * sizeof(ShortVector); line += 64) {
        __builtin_prefetch(at + line, 1);
        __builtin_prefetch(speeds + line);
    }
    for (const CShapeInstance* s : shapes) {
        if (s)
            __builtin_prefetch(s);
    }
    for (int16_t i = 0; i < n; ++i) {
        ShortVector& p = points[i];
        const ShortVector& v = velocities[i];
        p = {static_cast<int16_t>(p.x + v.x), static_cast<int16_t>(p.y + v.y), static_cast<int16_t>(p.z + v.z)};
    }
    // Any burst's tick restarts the shared count for the draws that follow.
    gSparks.drawn = 0;
    // Once its time is up, a burst takes no new sparks and loses its last point each tick. New
    // points are inserted at the front, so the oldest go first. A burst of 10 shows 9 on the first
    // such tick and is destroyed on the ninth, when one would remain.
    if (EffectTick() > deathTick) {
        LeaveOpenList();
        if (points.Count() > 0)
            points.SetCount(static_cast<uint16_t>(points.Count() - 1));
        if (points.Count() < 2) {
            Destroy();
            return;
        }
    }
    Publish();
}

bool CSparks::Reaches(const WorldPoint& point, int32_t spread) const {
    // Each axis is tested separately, in 64 bits. The 2000000000 limit must be checked first,
    // because it keeps the cast to 32 bits valid; the limit of 24000 shape units leaves room below
    // the 16-bit maximum for sparks to travel.
    const int16_t s = EffectScale(this);
    const int64_t d[3] = {int64_t{point.x} - placement.position.x, int64_t{point.y} - placement.position.y,
                          int64_t{point.z} - placement.position.z};
    for (const int64_t c : d) {
        const int64_t far = (c < 0 ? -c : c) + spread;
        if (far > 2000000000 || ToShape(static_cast<int32_t>(far), s) > 24000)
            return false;
    }
    return true;
}

void CSparks::AddPoints(const WorldPoint& point, int16_t n, int32_t spread) {
    if (n <= 0)
        return;
    // A batch that does not fit is dropped whole and closes the burst; SpawnSparks then puts those
    // sparks in a new one.
    if (points.Count() + n > kSparksPerBurst) {
        LeaveOpenList();
        return;
    }
    const int16_t s = EffectScale(this);
    const int32_t h = ToShape(spread / 32, s);
    const int32_t r = ToShape(spread / 16, s);
    const int32_t drop = ToShape(8, s);
    const int32_t rx = ToShape(point.x - placement.position.x, s);
    const int32_t ry = ToShape(point.y - placement.position.y, s);
    const int32_t rz = ToShape(point.z - placement.position.z, s);
    const uint16_t old = points.Count();
    // The old entries move up from the last one down, because the ranges overlap: with 3 points
    // and n = 1, going upward would overwrite point 1 before it was copied. Points and velocities
    // must shift together, since Tick pairs them by index. The count is raised only afterwards, so
    // this relies on the capacity reserved in the constructor.
    for (int i = old - 1; i >= 0; --i) {
        points[i + n] = points[i];
        velocities[i + n] = velocities[i];
    }
    for (int16_t i = 0; i < n; ++i) {
        const int32_t x = RandomSpread(h), y = RandomSpread(h), z = RandomSpread(h);
        // On a surface the offset is turned by the stored frame, after a shift of 8 world units
        // against the frame's z axis; a free burst scatters in world axes without that shift.
        const ShortVector off = free ? ShortVector{Clamp16(x), Clamp16(y), Clamp16(z)} : ToWorld(frame, x, y, z - drop);
        points[i] = {Clamp16(rx + off.x), Clamp16(ry + off.y), Clamp16(rz + off.z)};
        const int32_t vx = RandomSpread(r), vy = RandomSpread(r), vz = RandomSpread(r);
        const ShortVector v = free ? ShortVector{Clamp16(vx), Clamp16(vy), Clamp16(vz)} : ToWorld(frame, vx, vy, vz);
        // The division truncates toward zero, so a component of 15 or less in size leaves the
        // spark still on that axis.
        velocities[i] = {static_cast<int16_t>(v.x / 16), static_cast<int16_t>(v.y / 16), static_cast<int16_t>(v.z / 16)};
    }
    points.SetCount(static_cast<uint16_t>(old + n));
    Publish();
}

void CSparks::AddPointsWithVelocity(const WorldPoint& point, int16_t n, int32_t spread, const int16_t velocity[3]) {
    if (n <= 0)
        return;
    if (points.Count() + n > kSparksPerBurst) {
        LeaveOpenList();
        return;
    }
    const int16_t s = EffectScale(this);
    const int32_t h = ToShape(spread / 32, s);
    const int32_t r = ToShape(spread / 16, s);
    // Only a burst on a surface gets this upward push; it is added before the division by 16, so a
    // sixteenth of it reaches the spark's speed.
    const int32_t lift = ToShape(PerTick(27000), s);
    const uint16_t old = points.Count();
    for (int i = old - 1; i >= 0; --i) {
        points[i + n] = points[i];
        velocities[i + n] = velocities[i];
    }
    for (int16_t i = 0; i < n; ++i) {
        // Each spark starts at a random point along the source's path, up to just under a
        // sixteenth of the velocity ahead: k = 128 with a velocity of 1600 moves it 50 world
        // units.
        const int32_t k = Random16() & 255;
        int32_t at[3] = {point.x - placement.position.x, point.y - placement.position.y,
                         point.z - placement.position.z};
        for (int c = 0; c < 3; ++c)
            at[c] += k * velocity[c] / 4096;
        points[i] = {Clamp16(ToShape(at[0], s) + RandomSpread(h)), Clamp16(ToShape(at[1], s) + RandomSpread(h)),
                     Clamp16(ToShape(at[2], s) + RandomSpread(h))};
        const int32_t vx = RandomSpread(r);
        const int32_t vy = free ? RandomSpread(r) : lift + RandomSpread(r);
        const int32_t vz = RandomSpread(r);
        velocities[i] = {Clamp16(vx / 16), Clamp16(vy / 16), Clamp16(vz / 16)};
    }
    points.SetCount(static_cast<uint16_t>(old + n));
    Publish();
}

// Adds the sparks to the owner's matching open burst if there is one with reach and room, and
// otherwise makes a new burst. Several early returns drop the request silently, so a caller cannot
// tell whether any sparks appeared.
void SpawnSparks(CWorldObject* owner, int16_t key, const WorldPoint& point, int16_t count, const int16_t velocity[3],
                 const int16_t* normal, uint8_t kind, uint16_t groundColour, int16_t style, bool withVelocity) {
    // 1.
    if (count < 1)
        return;
    // With this cap a whole batch always fits in a new, empty burst.
    if (count > kSparksPerBurst)
        count = kSparksPerBurst;
    // 2.
    const int16_t zero[3] = {0, 0, 0};
    const int16_t* v = velocity ? velocity : zero;
    // The speed is the largest axis component, not the length: (300, -500, 200) gives 500. Slow
    // sources with 4 sparks or fewer make none; larger batches are thrown at a fixed speed
    // instead.
    int32_t speed = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t a = std::abs(int32_t{v[c]});
        if (a > speed)
            speed = a;
    }
    if (speed < PerTick(10800)) {
        if (count <= 4)
            return;
        speed = PerTick(24300);
    }
    // 3.
    const zabi::SimInfo* info = gEngine.blocks.simInfo;
    // Without the detail option, or without the sim info, the count is halved: 5 becomes 2, and 1
    // becomes none.
    if (!info || !(info->optionBits & kOptionSparkDetail)) {
        count = static_cast<int16_t>(count / 2);
        if (count == 0)
            return;
    }
    // 4: the owner's drawn position differs from its position only when the
    // frame interpolates, which the runs never do.
    const WorldPoint at = point;
    // 5.
    const int32_t spread = key > 16 ? key : speed;
    const bool hasNormal = normal && (normal[0] | normal[1] | normal[2]) != 0;

    // 6.
    if (owner) {
        // The first burst with the same kind, owner and key decides. Sparks that join it take on
        // its colour, frame and remaining life; this call's normal, ground colour and style have
        // no effect on them.
        for (int16_t i = 0; i < gSparks.open.Count(); ++i) {
            CSparks* b = gSparks.open[i];
            if (b->kind != kind || b->owner != owner || b->key != key)
                continue;
            // A source that moved out of the burst's reach (its points are
            // 16-bit shape units about the burst) starts a new one there.
            if (!b->Reaches(at, spread)) {
                b->LeaveOpenList();
                break;
            }
            // Room must be worked out before the add changes the count. Without room, the add only
            // closes the burst, and the code goes on to make a new one.
            const bool room = b->points.Count() + count <= kSparksPerBurst;
            if (withVelocity)
                b->AddPointsWithVelocity(at, count, spread, v);
            else
                b->AddPoints(at, count, spread);
            if (room)
                return;
            break;
        }
    }
    // 7.
    if (gSparks.live > kMaxSparkBursts)
        return;
    DefinitionNode* definition = EffectDefinition(kFxSparks);
    if (!definition)
        return;
    MakeColours();
    // 8.
    const auto q = static_cast<int16_t>(static_cast<int16_t>(speed + speed / 4) / 16);
    const int32_t radius = (EffectRate() + 40) * q / 16 + q / 2;
    CWorld* world = TheWorld();
    if (radius > 512) {
        // The scaled copy is made only for a burst that will be made: one
        // the budget allows and some eyepoint sees.
        if (!EffectBudgetLeft()) {
            TakeEffectBudget();
            return;
        }
        // Visibility is tested with a local copy that carries the adjusted range, so an unseen
        // burst costs no scaled definition.
        DefinitionNode probe = *definition;
        const int64_t far = int64_t{definition->farRange} * (radius / 256) / 256;
        probe.farRange = static_cast<int32_t>(far > INT32_MAX ? INT32_MAX : far);
        if (!CanPlaceNear(&at, &probe)) {
            ++EffectStats().unseen;
            return;
        }
        DefinitionNode* scaled = world->ScaleDefinition(definition, radius / 256);
        if (!scaled)
            return;
        if (scaled->nearRange > 158400)
            scaled->nearRange = 158400;
        definition = scaled;
    }
    // 9.
    Placement place = PlacementAt(at);
    RotationMatrix frame = kIdentityMatrix;
    if (hasNormal) {
        const ShortVector n{normal[0], normal[1], normal[2]};
        place = PlacementOnSurface(at, n);
        frame = place.matrix;
        place.matrix = kIdentityMatrix;
    }
    auto* burst = dynamic_cast<CSparks*>(SpawnEffect(definition, place));
    if (!burst)
        return;
    // The free flag and frame must be set before the points are added, as both add methods read
    // the flag and AddPoints also reads the frame.
    burst->free = hasNormal ? 0 : 1;
    burst->frame = frame;
    burst->points.SetCount(0);
    burst->owner = owner;
    burst->key = key;
    burst->kind = kind;
    burst->colour = BurstColour(groundColour, kind);
    // Replaces both 0x60 bits of the first face: flags of 0x27 become 0x47 for style 1 and 0x67
    // for style 2. Other styles leave the face alone.
    if (style == 1 || style == 2) {
        const uint16_t bits = style == 1 ? 0x40 : 0x60;
        for (CShapeInstance* s : burst->shapes) {
            if (s && s->faces && s->faceCount > 0)
                s->faces[0].flags = static_cast<uint16_t>((s->faces[0].flags & ~0x60u) | bits);
        }
    }
    // Ownerless bursts stay off the list, matching the search above, which is skipped without an
    // owner.
    if (owner)
        gSparks.open.Append(burst);
    if (withVelocity)
        burst->AddPointsWithVelocity(at, count, spread, v);
    else
        burst->AddPoints(at, count, spread);
}

// The generator.
CSparkGenerator::CSparkGenerator(DefinitionNode* definition, int32_t id, const Placement& placement)
    : CEffect(definition, id, placement), speed(PerTick(16200)) {
    faceMode = EffectFaces::kAsDefined;
}

void CSparkGenerator::ApplyProperties(const PropertyList& entries) {
    CWorldObject::ApplyProperties(entries);
    for (const Property p : entries) {
        // Multiplying before dividing keeps the precision. A value of 60 gives 16200 divided by
        // the rate, the same 16200 the constructor hands to PerTick. If the keyword appears more
        // than once, the last one counts.
        if (p.keyword() == Keywords().vel && p.valueCount() >= 1)
            speed = p.intValue(0) * 270 / EffectRate();
    }
}

void CSparkGenerator::Tick() {
    const CShapeInstance* shape = shapes[0];
    if (!shape || !shape->pointCache)
        return;
    // The intensity wanders by one each tick and is held within 0 to 6.
    intensity = static_cast<int16_t>(intensity + ((Random16() & 1) ? 1 : -1));
    if (intensity < 0)
        intensity = 0;
    if (intensity > 6)
        intensity = 6;
    // The normal is the first point after the regular ones; a shape that has
    // none throws its sparks straight up.
    int16_t normal[3] = {0, 16384, 0};
    if (shape->PointRecords() > shape->vertexCount) {
        const ShortVector local = shape->pointCache[shape->vertexCount];
        // The stored normal is in the shape's own axes, so it is turned only when the object has a
        // dynamic pose.
        const ShortVector n = (flags & kObjDynamicPose) ? ToWorld(placement.matrix, local.x, local.y, local.z) : local;
        normal[0] = n.x;
        normal[1] = n.y;
        normal[2] = n.z;
    }
    const uint16_t groundColour = shape->faces && shape->faceCount > 0 ? shape->faces[0].colour : uint16_t{0};
    const int16_t still[3] = {0, 0, 0};
    // The still velocity counts as slow in SpawnSparks, so only intensities 5 and 6 throw sparks.
    // The speed travels as the key, which sets the spread when above 16, and passing this object
    // as owner lets successive ticks feed the same burst.
    SpawnSparks(this, static_cast<int16_t>(speed), placement.position, intensity, still, normal, 1, groundColour, 2,
                false);
}

void SpawnImpactSparks(const WorldPoint& point, int16_t points, const int16_t velocity[3], const ShortVector* normal,
                       uint8_t material, uint16_t colour, int16_t style) {
    // Reported before any sparks are made, so requests that SpawnSparks drops are reported too.
    ReportEffect(EffectSpawn::ImpactSparks);
    const int16_t n[3] = {normal ? normal->x : int16_t{0}, normal ? normal->y : int16_t{0},
                          normal ? normal->z : int16_t{0}};
    // No owner means every impact gets a burst of its own, and a key of 0 makes the spread follow
    // the impact speed. Only the low four bits of the material choose the kind: 0x14 acts as kind
    // 4, coloured from the ground.
    SpawnSparks(nullptr, 0, point, points, velocity, normal ? n : nullptr, static_cast<uint8_t>(material & 15),
                colour, style, false);
}

} // namespace sim
