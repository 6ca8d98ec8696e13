#include "engine/core/ObjectProbe.h"

namespace sim {
namespace {

constinit IObjectProbe* gProbe = nullptr;

} // namespace

IObjectProbe* SetObjectProbe(IObjectProbe* probe) {
    IObjectProbe* previous = gProbe;
    gProbe = probe;
    return previous;
}

void ReportObjectCall(const ObjectCallRecord& call) {
    if (gProbe)
        gProbe->Called(call);
}

} // namespace sim
