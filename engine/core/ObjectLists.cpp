/*
 * Keeps the run's released ids and its two lists of tagged ids. Appending a released id is cheap
 * and leaves the list unsorted, and the next search pays for one sort however many appends came
 * before it. ResetLists, registered through gListsReset, empties all three lists together.
 */
#include "engine/core/ObjectLists.h"

#include "engine/core/EngineState.h"

#include <algorithm>

namespace sim {
namespace {

constinit ReleasedIds gReleased;
constinit CGrowList<TaggedId> gChits;
constinit CGrowList<TaggedId> gTargets;

void ResetLists() {
    gReleased.ids.Clear();
    gReleased.sorted = false;
    gChits.Clear();
    gTargets.Clear();
}

CRunReset gListsReset(&ResetLists);

} // namespace

ReleasedIds& ReleasedIdList() {
    return gReleased;
}

void AppendReleasedId(int32_t id) {
    // A failed append leaves the list unchanged, so its sorted mark still holds.
    if (gReleased.ids.Append(id))
        gReleased.sorted = false;
}

int16_t IsIdListed(int32_t id) {
    if (gReleased.ids.Empty())
        return 0;
    if (!gReleased.sorted) {
        // Static ids lie below 0x10000000, so ordering by their difference
        // is ordering by value.
        std::sort(gReleased.ids.begin(), gReleased.ids.end());
        gReleased.sorted = true;
    }
    return std::binary_search(gReleased.ids.begin(), gReleased.ids.end(), id) ? 1 : 0;
}

CGrowList<TaggedId>& ChitList() {
    return gChits;
}

CGrowList<TaggedId>& TargetList() {
    return gTargets;
}

void TagId(CGrowList<TaggedId>& list, int32_t id, uint16_t tag) {
    for (TaggedId& t : list) {
        if (t.id == id) {
            t.tag = tag;
            return;
        }
    }
    list.Append({id, tag});
}

} // namespace sim
