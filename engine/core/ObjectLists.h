// Engine-wide lists that the base world objects feed: the ids of static
// objects killed in the run (so that their groups do not make them again),
// and the chit and target lists of tagged objects that the map markers and
// the missions read.  All are per run: a new start empties them.
#pragma once

#include "engine/core/GrowList.h"

#include <cstdint>

namespace sim {

struct TaggedId {
    int32_t id;
    uint16_t tag;  // atom
    bool operator==(const TaggedId&) const = default;
};

// Static ids of objects killed other than quietly.  Each append clears the
// sorted mark; IsIdListed sorts the list the first time it searches it after
// a change.
struct ReleasedIds {
    CGrowList<int32_t> ids;
    bool sorted = false;
};

ReleasedIds& ReleasedIdList();
void AppendReleasedId(int32_t id);
// 1 when the id is in the released-id list (an empty list answers 0 and is
// not sorted); a binary search over the list sorted ascending.
int16_t IsIdListed(int32_t id);

// Objects tagged by the "chit" and "token" keywords.
CGrowList<TaggedId>& ChitList();
CGrowList<TaggedId>& TargetList();
// Puts the id into the list with the tag; an id already listed only gets the
// new tag.
void TagId(CGrowList<TaggedId>& list, int32_t id, uint16_t tag);

} // namespace sim
