// The route a moving object follows: a list of points with a cursor on the
// point it heads for, and a list of waypoint commands (property entries)
// that are applied as the points are reached.  Point k's commands are the
// entries after the marker entry "V<k+1>" up to the next marker.
#pragma once

#include "engine/core/FixedMath.h"
#include "engine/core/HeapObject.h"
#include "engine/core/WorldNodes.h"

#include <cstdint>

namespace sim {

class CMovingObject;

// Bits of CWaypointPath::flags.
inline constexpr uint8_t kPathOwnsCommands = 0x01;
// Let go of by its owner while one of its operations was under way: the
// path frees itself when the last of them ends.
inline constexpr uint8_t kPathReleased = 0x02;

class CWaypointPath : public CHeapObject {
public:
    CWaypointPath() = default;
    // Frees an owned command list and the points.
    ~CWaypointPath();
    CWaypointPath(const CWaypointPath&) = delete;
    CWaypointPath& operator=(const CWaypointPath&) = delete;

    // How an owner lets go of its path: deleted at once, or, while one of its
    // operations is under way (a reached point's commands may destroy the
    // object or hand it another path), when the last of them ends.
    static void Release(CWaypointPath* path);

    // Frees an owned command list; the path has no commands afterwards.
    void FreeCommands();
    // The points of the first face of the definition's level-0 shape, walked
    // backwards, in the ground plane (y 0) at the placement; the commands
    // borrowed from the definition's properties; then the object's
    // PathChanged (1), which goes to the first point.
    void InitFromDefinition(CMovingObject* object, const DefinitionNode* definition, const Placement& placement);
    // A copy of count points; the cursor on the copy of the given point (the
    // same index) or null; then the object's PathChanged (0).
    void SetPoints(CMovingObject* object, const WorldPoint* points, const WorldPoint* cursorPoint, uint16_t count);
    // A private copy of the command entries (u16 keyword, u16 n, n u32
    // values each, little-endian, as in the world image).
    void SetCommands(CMovingObject* object, const PropertyList& entries);
    // 1 when the cursor is on the last point.
    int16_t AtLastPoint() const;
    // Reports the point reached, moves the cursor on and applies the reached
    // point's commands to the object.  The commands are applied from a copy:
    // what they do ("path" gives the path new commands, "blowUp" may destroy
    // the object and its path) cannot free what is being read.
    void Advance(CMovingObject* object);
    // Moves every point by one random distance below the radius, each in its
    // own random direction.
    void Scatter(int32_t radius);
    void Offset(int32_t dx, int32_t dz);
    // From the first point, n advances (each reported and applied); fewer
    // when the path is let go of on the way.
    void SkipTo(CMovingObject* object, int16_t n);

    // The index of the cursor's point, -1 without a cursor.
    uint16_t CommandCount() const { return commands.Count(); }
    int16_t CursorIndex() const { return cursor ? static_cast<int16_t>(cursor - points) : int16_t{-1}; }
    // The cursor as a 1-based point number, 0 without a cursor (the numbers
    // the program's route functions pass).
    uint16_t CursorNumber() const { return static_cast<uint16_t>(CursorIndex() + 1); }
    // SetPoints with the cursor given as a 1-based number into the points;
    // 0, or a number past the count, leaves the path without a cursor.
    void SetPointsNumbered(CMovingObject* object, const WorldPoint* points, uint16_t cursorNumber, uint16_t count);
    // The point nearest to the position by the plane distance (larger axis
    // difference plus a quarter of the smaller), -1 without points.
    int16_t NearestPoint(const WorldPoint& position) const;
    // The cursor put on point index (0-based); false for an index outside.
    bool SetCursor(int16_t index);

    WorldPoint* cursor = nullptr;  // the point headed for, or null
    WorldPoint* points = nullptr;  // owned
    uint8_t flags = 0;             // kPathOwnsCommands
    // The point count is kept in 16 bits: a path face may have more than
    // 255 corners, and a byte would lose the rest of the route.
    uint16_t pointCount = 0;
    // The command entries: borrowed from a definition's property list, or an
    // owned copy (kPathOwnsCommands; ownedCommands holds its bytes).
    PropertyList commands;
    uint8_t* ownedCommands = nullptr;
    // Operations under way that call into the object (nested ones counted).
    uint8_t busy = 0;

private:
    friend class CPathHold;
};

} // namespace sim
