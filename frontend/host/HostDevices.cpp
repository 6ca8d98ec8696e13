/*
 * Keeps one device table for the whole process, built at the first call with null pointers.
 */
#include "frontend/host/HostDevices.h"

namespace vesk {

HostDevices& Devices() {
    static HostDevices devices;
    return devices;
}

} // namespace vesk
