/*
 * Writes a terrain document to a stream as plain text lines, from the header through colours and
 * groups to the tiles. Offsets and most counts are printed as stored in the records, while the
 * loops follow the actual container sizes. For each tile it totals the face indices over its
 * levels, and on request lists every face as well.
 */
#include "TerrainDump.h"

#include <array>

namespace zevterrain {

void DumpTerrain(const formats::TerrainDb& db, std::ostream& out, bool faces) {
    const auto& h = db.header;
    out << "header: root " << h.rootOffset << ", colours " << h.colourCount << " at " << h.colourOffset << "\n";
    for (size_t i = 0; i < db.colours.size(); ++i) {
        const auto& c = db.colours[i];
        // Streams print byte-sized integers as characters, so these go through int.
        out << "colour " << i << ": " << int(c.r) << " " << int(c.g) << " " << int(c.b) << " flag " << int(c.flag) << "\n";
    }
    for (size_t g = 0; g < db.groups.size(); ++g)
        out << "group " << g << ": children " << db.groups[g].childCount << " at " << db.groups[g].childOffset
            << ", descendants " << db.groups[g].descendants << "\n";
    out << "tiles: " << db.tiles.size() << "\n";
    for (size_t t = 0; t < db.tiles.size(); ++t) {
        const auto& tile = db.tiles[t];
        const auto& pl = tile.entry.placement;
        out << "tile " << t << ": x " << pl.x << " y " << pl.y << " z " << pl.z << ", node " << tile.entry.nodeOffset
            << ", radius " << tile.node.size << "\n";
        int indices = 0;
        for (size_t k = 0; k < tile.shapes.size(); ++k) {
            const auto& s = tile.shapes[k];
            // A level slot may be empty; it is still listed, so that level numbers stay in step.
            if (!s) {
                out << "  level " << k << ": none\n";
                continue;
            }
            int hidden = 0, count = 0;
            std::array<int, 16> kinds{};
            for (const auto& f : s->faces) {
                hidden += (f.record.flags & formats::terrain::kFaceHidden) != 0;
                count += int(f.indices.size());
                // Hidden faces add to the index count but not to the surface tally. The mask keeps
                // the subscript inside the 16 entries.
                if (!(f.record.flags & formats::terrain::kFaceHidden)) ++kinds[f.record.surface & 15];
            }
            indices += count;
            out << "  level " << k << ": shape " << tile.node.shapeOffset[k] << ", vertices " << s->record.vertexCount
                << ", faces " << s->record.faceCount << " (" << hidden << " hidden), indices " << count
                << ", scale exponent " << s->record.scaleExponent << ", surfaces";
            for (size_t kind = 0; kind < kinds.size(); ++kind)
                if (kinds[kind]) out << " " << kind << ":" << kinds[kind];
            out << "\n";
            if (!faces) continue;
            const size_t vertices = size_t(s->record.vertexCount);
            for (size_t i = 0; i < s->faces.size(); ++i) {
                const auto& f = s->faces[i].record;
                // Face normals follow the vertices in the same order as the faces, so points must
                // hold at least vertexCount plus the number of faces.
                const auto& n = s->points[vertices + i];
                out << "    face " << i << ": flags " << f.flags << " colour " << f.colour << " surface "
                    << int(f.surface) << " front " << f.front << " back " << f.back << " next " << f.next
                    << " normal " << n.x << " " << n.y << " " << n.z << " indices";
                for (uint16_t v : s->faces[i].indices) out << " " << v;
                out << "\n";
            }
        }
        // This is the sum over all levels of the tile, hidden faces included.
        out << "  indices " << indices << "\n";
    }
}

} // namespace zevterrain
