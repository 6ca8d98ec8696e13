// The keywords every world object reads from its property lists.
#include "engine/core/Keywords.h"
#include "engine/core/ObjectLists.h"
#include "engine/core/Random.h"
#include "engine/core/WorldObject.h"

namespace sim {
namespace {

// The values of an entry, if it has them.
bool FirstValue(const Property& p, uint32_t* value) {
    if (p.valueCount() < 1)
        return false;
    *value = p.value(0);
    return true;
}

} // namespace

// Reads the list front to back, so a later entry for the same field overrides an earlier one, and
// a later call overrides an earlier call. ApplyDefinitionProperties relies on this: it applies the
// definition first, then the enclosing groups from the innermost out, so an outer group has the
// last word.
void CWorldObject::ApplyProperties(const PropertyList& entries) {
    const KeywordAtoms& k = Keywords();
    const uint16_t ownName = NameAtom();
    int16_t depth = 0;
    PropertyList rest = entries;
    while (!rest.Empty()) {
        const Property p = rest.Front();
        const uint16_t keyword = p.keyword();
        // rest moves past the entry before it is handled, so that laser, chit and token can look
        // at the entries that follow.
        rest = rest.Skip(1);
        if (keyword == k.openBrace) {
            ++depth;
            continue;
        }
        if (keyword == k.closeBrace) {
            --depth;
            continue;
        }
        if (depth != 0)
            continue;

        uint32_t value = 0;
        if (keyword == k.side) {
            if (FirstValue(p, &value))
                SetSide(value);
        } else if (keyword == k.classWord) {
            if (FirstValue(p, &value))
                SetClass(value);
        } else if (keyword == k.hits || keyword == k.armour) {
            if (FirstValue(p, &value))
                hitPoints = static_cast<int16_t>(value);
            if (p.valueCount() >= 2) {
                const uint32_t armour = p.value(1);
                // Armour has seven bits; without the limit 200 would be stored as 72.
                SetArmour(armour <= 127 ? armour : 127);
            }
        } else if (keyword == k.discovered) {
            flags |= kObjDiscovered | kObjSeen;
        } else if (keyword == k.active || keyword == k.alwaysActive) {
            farRange = kAlwaysPresent;
        } else if (keyword == k.detectable) {
            flags |= kObjDetectable;
        } else if (keyword == k.laser) {
            bool chance = true;
            if (FirstValue(p, &value)) {
                // The value is a percentage: 25 becomes a limit of 16384 out of 65536.
                const int32_t limit = static_cast<int32_t>(value) * 65536 / 100;
                chance = static_cast<int32_t>(Random16()) < limit;
            }
            if (rest.Empty())
                break;
            if (chance && rest.Front().keyword() == ownName)
                flags |= kObjLaserMarked | kObjDetectable;
            rest = rest.Skip(1);
        } else if (keyword == k.chit || keyword == k.token) {
            // Two entries follow, the tag and the name of the object it is meant for. Both are
            // skipped even when the name is another's, or they would be read as keywords.
            if (rest.Count() >= 2 && rest.Skip(1).Front().keyword() == ownName)
                TagId(keyword == k.chit ? ChitList() : TargetList(), id, rest.Front().keyword());
            rest = rest.Skip(2);
        } else if (keyword == k.blowUp) {
            // Exactly one value sets the damage; with none or several it is 100. Armour still
            // counts against it in TakeDamage.
            const int16_t damage = p.valueCount() == 1 ? static_cast<int16_t>(p.value(0)) : int16_t{100};
            TakeDamage(damage, 1, 0);
        }
    }
}

} // namespace sim
