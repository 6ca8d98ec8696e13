/*
 * Loads and unloads a mission's two data bases and explains in a sentence what is wrong with their
 * files. The two fault checks open the files again by path and leave the loaded state alone. An
 * empty string means no fault was established, which includes running out of memory during the
 * parsing.
 */
#include "frontend/host/Mission.h"

#include "formats/ByteIo.h"
#include "formats/TerrainDb.h"
#include "formats/WorldImageView.h"
#include "platform/base/AtomicFile.h"

#include <cstdio>
#include <memory>
#include <new>

namespace vesk {

std::string CMission::DataBaseFault() const {
    const CGameDB& models = const_cast<CMission*>(this)->models_;
    std::vector<uint8_t> bytes;
    std::string error;
    if (plat::ReadWholeFile(models.Path(), bytes, &error) != plat::ReadResult::Ok)
        return "Unable to read the data base " + models.Path() + ".  " + error;
    formats::WorldImageInfo info;
    try {
        info = formats::ValidateWorldImage(bytes);
    } catch (const formats::FormatError& e) {
        return DamagedDataBaseText(models.Path(), e.what());
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Mission numbers start at 0: with a count of 3, missions 0 to 2 pass and 3 is reported.
    if (number_ >= info.alternativeCount) {
        return "The data base " + models.Path() + " holds no mission " + std::to_string(number_) + ": " +
               (info.alternativeCount == 0 ? std::string("it holds none.")
                                           : "its missions are 0 to " + std::to_string(info.alternativeCount - 1) + ".");
    }
    return {};
}

namespace {

// The terrain file read piecewise, as the engine reads it through the host.
class FileTerrainSource final : public formats::TerrainSource {
public:
    // Borrows the file: TerrainFault's unique_ptr closes it, so the source must not outlive that
    // pointer.
    explicit FileTerrainSource(std::FILE* file) : file_(file) {}
    bool Seek(uint32_t offset) override { return std::fseek(file_, long(offset), SEEK_SET) == 0; }
    size_t Read(void* out, size_t size) override { return std::fread(out, 1, size, file_); }

private:
    std::FILE* file_;
};

} // namespace

std::string CMission::TerrainFault() const {
    const std::string& path = terrain_.TerrainPath();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    // A file that cannot be opened gives no text here, since Load reports that case.
    if (!file) return {};
    FileTerrainSource source(file.get());
    const std::string damaged = "The terrain data base " + path + " is damaged: ";
    try {
        formats::TerrainDbReader reader(source);
        // A models data base shares the header's layout and may pass for
        // land; its string pool (a terrain data base has none) gives it away.
        if (reader.Header().poolLength != 0) {
            std::vector<uint8_t> bytes;
            if (plat::ReadWholeFile(path, bytes) == plat::ReadResult::Ok) {
                try {
                    // Only a file that passes this whole check is called a models data base. If it
                    // throws, the pool length alone proves nothing and the terrain checks below go
                    // on.
                    formats::ValidateWorldImage(bytes);
                    return "The terrain data base " + path + " is a models data base, not a terrain data base.";
                } catch (const formats::FormatError&) {
                }
            }
        }
        std::vector<formats::TerrainColour> colours(reader.ColourCount());
        reader.ReadColours(colours);
        std::vector<formats::TerrainChildEntry> tiles(size_t(reader.TileCount()));
        reader.ReadTileEntries(tiles);
        // The engine loads each tile as it comes into reach and leaves out
        // one it refuses: a file of another kind refuses them all.
        auto tile = std::make_unique<formats::TerrainTileData>();
        // Tile errors are caught one by one, so a bad tile does not end the check; the count and
        // the first message decide the text. With 40 tiles, 3 refusals report holes and 40 report
        // flat land.
        int32_t refused = 0;
        std::string first;
        for (const formats::TerrainChildEntry& e : tiles) {
            try {
                reader.LoadTile(e.nodeOffset, *tile);
            } catch (const formats::FormatError& error) {
                if (refused++ == 0) first = error.what();
            }
        }
        // The test for more than zero keeps an empty tile list, where both counts are 0, from
        // being reported as wholly refused.
        if (refused > 0 && refused == int32_t(tiles.size()))
            return damaged + first + ".  The mission is flown over flat land.";
        if (refused > 0)
            return damaged + std::to_string(refused) + " of its " + std::to_string(tiles.size()) +
                   " tiles cannot be read (the first: " + first + ").  The land has holes where they lie.";
    } catch (const formats::FormatError& e) {
        // Reached when the header, the colours or the tile list itself is refused, as no tile can
        // be tried without them.
        return damaged + e.what() + ".  The mission is flown over flat land.";
    } catch (const std::bad_alloc&) {
        return {};
    }
    return {};
}

void CMission::Unload() {
    terrain_.Unload();
    models_.Unload();
}

int CMission::Load(CSimEngine& engine) {
    // A zero from the terrain ends the load before the models data base is touched.
    if (!terrain_.Load(engine)) return 0;
    return models_.Load(engine) ? 1 : 0;
}

} // namespace vesk
