// Shapes built by hand for the drawing tests: a shape's faces and points,
// and the world image's shape record that stands for it.
#pragma once

#include "engine/core/Heap.h"
#include "engine/core/ShapeInstance.h"
#include "engine/core/WorldNodes.h"
#include "engine/core/WorldObject.h"
#include "engine/render/ShapeDraw.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace rendertest {

using namespace sim;

// A shape built by hand: vertices, faces over them with their normals, and
// the shape view the draws read.
struct TestShape {
    std::vector<ShortVector> vertices;
    std::vector<ShortVector> normals;
    std::vector<std::vector<uint8_t>> lists;  // little-endian i16, as in the image
    std::vector<ShapeFace> faces;
    std::vector<ShortVector> points;  // vertices, then normals
    uint16_t chainHeads = 0;

    int16_t Vertex(int16_t x, int16_t y, int16_t z) {
        vertices.push_back({x, y, z});
        return static_cast<int16_t>(vertices.size() - 1);
    }
    int16_t Face(uint16_t colour, std::vector<int16_t> index, ShortVector normal,
                 uint16_t flags = 0) {
        std::vector<uint8_t> bytes;
        for (int16_t p : index) {
            bytes.push_back(static_cast<uint8_t>(p));
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(p) >> 8));
        }
        lists.push_back(std::move(bytes));
        ShapeFace f{};
        f.flags = flags;
        f.cell = kCellNone;
        f.colour = colour;
        f.vertexCount = static_cast<uint16_t>(index.size());
        faces.push_back(f);
        normals.push_back(normal);
        return static_cast<int16_t>(faces.size() - 1);
    }
    // A square in the plane z = const (normal +z), half size h.
    int16_t SquareZ(uint16_t colour, int16_t z, int16_t h, uint16_t flags = 0) {
        const auto m = static_cast<int16_t>(-h);
        return Face(colour, {Vertex(m, m, z), Vertex(h, m, z), Vertex(h, h, z), Vertex(m, h, z)},
                    {0, 0, 16384}, flags);
    }
    ShapeView View(uint32_t flags, CWorldObject* owner = nullptr) {
        points = vertices;
        points.insert(points.end(), normals.begin(), normals.end());
        for (size_t i = 0; i < faces.size(); ++i)
            faces[i].indices = IndexList(lists[i].data(), static_cast<uint32_t>(lists[i].size() / 2));
        return ShapeView{owner,
                         faces.data(),
                         static_cast<uint16_t>(faces.size()),
                         chainHeads,
                         points.data(),
                         static_cast<uint32_t>(points.size()),
                         static_cast<uint16_t>(vertices.size()),
                         0,
                         flags};
    }
};

// A cube of half size h, one colour per face, in the order -x +x -y +y -z +z;
// every face starts a chain.
inline TestShape Box(int16_t h, const uint16_t colours[6]) {
    TestShape s;
    const auto m = static_cast<int16_t>(-h);
    int16_t v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = s.Vertex((i & 1) ? h : m, (i & 2) ? h : m, (i & 4) ? h : m);
    s.Face(colours[0], {v[0], v[2], v[6], v[4]}, {-16384, 0, 0});
    s.Face(colours[1], {v[1], v[5], v[7], v[3]}, {16384, 0, 0});
    s.Face(colours[2], {v[0], v[4], v[5], v[1]}, {0, -16384, 0});
    s.Face(colours[3], {v[2], v[3], v[7], v[6]}, {0, 16384, 0});
    s.Face(colours[4], {v[0], v[1], v[3], v[2]}, {0, 0, -16384});
    s.Face(colours[5], {v[4], v[6], v[7], v[5]}, {0, 0, 16384});
    s.chainHeads = 6;
    return s;
}

// The shape record of the world image that a test shape stands for.
struct ShapeImage {
    std::vector<uint8_t> pointBytes;
    std::vector<FaceRecord> faces;
    ShapeRecord record{};

    ShapeImage(TestShape& s, int16_t e, int32_t nearDistance = 0, int32_t farDistance = kRangeLimit) {
        s.View(0);
        for (const ShortVector& p : s.points)
            for (const int16_t c : {p.x, p.y, p.z}) {
                pointBytes.push_back(static_cast<uint8_t>(c));
                pointBytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8));
            }
        for (size_t i = 0; i < s.faces.size(); ++i) {
            const ShapeFace& f = s.faces[i];
            FaceRecord r{};
            r.flags = f.flags;
            r.colour = f.colour;
            r.indices = f.indices;
            r.vertexCount = static_cast<int16_t>(f.vertexCount);
            r.frontChild = f.frontChild;
            r.backChild = f.backChild;
            r.nextFace = f.nextFace;
            faces.push_back(r);
        }
        record.nearDistance = nearDistance;
        record.farDistance = farDistance;
        record.vertexCount = static_cast<int16_t>(s.vertices.size());
        record.scaleExponent = e;
        record.points = PointArray(pointBytes.data(), static_cast<uint32_t>(s.points.size()));
        record.chainHeads = static_cast<int16_t>(s.chainHeads);
        record.faceCount = static_cast<int16_t>(faces.size());
        record.faces = faces.data();
    }
    ~ShapeImage() { MemFree(record.nativePoints); }
};

// A world object at a place drawn with a test shape of its own (scale
// exponent 0, radius 173, near range 200000); `preDraw` asks its PreDraw.
class ShapedObject : public CWorldObject {
public:
    ShapedObject(int32_t id, WorldPoint at, TestShape shape, bool preDraw)
        : CWorldObject(nullptr, id, Placement{kIdentityMatrix, at}), shape_(std::move(shape)),
          image_(shape_, 0) {
        flags = preDraw ? uint32_t{kObjPreDraw} : 0;
        radius = 173;
        nearRange = 200000;
        distanceShift = 0;
        instance_ = std::make_unique<CShapeInstance>(&image_.record, this);
        shapes[0] = instance_.get();
    }
    ~ShapedObject() override { shapes[0] = currentShape = nullptr; }
    CShapeInstance* Instance() { return instance_.get(); }
    ShapeImage& Image() { return image_; }

private:
    TestShape shape_;
    ShapeImage image_;
    std::unique_ptr<CShapeInstance> instance_;
};

} // namespace rendertest
