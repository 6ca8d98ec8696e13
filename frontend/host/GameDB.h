// The two data bases of a mission.
//
// CGameDB is the models data base: read whole into the program's memory for
// one run; its string pool and colour table are copied into the engine's heap
// and handed to the engine beside the image in a zabi::WorldImageDesc.
// CTerrainDB is the terrain data base: a file kept open for the engine to read
// piecewise during the run.
//
// Failures: a file that cannot be opened or read, a header whose pool or
// colour table lies outside the file, and the engine's heap refusing a copy
// all throw DataBaseError from Load, whose text names the file and the fault;
// nothing stays allocated then.  Load otherwise answers 1.
#pragma once

#include "abi/WorldImage.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {

class CSimEngine;

class DataBaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message for a data base whose contents are at fault: its whole path
// and what is wrong.
std::string DamagedDataBaseText(const std::string& path, const std::string& fault);

class CGameDB {
public:
    explicit CGameDB(std::string path) : CGameDB(std::move(path), true) {}
    virtual ~CGameDB();
    CGameDB(const CGameDB&) = delete;
    CGameDB& operator=(const CGameDB&) = delete;

    // Releases the image and gives the pool and colour-table copies back to the
    // engine's heap at the addresses the descriptor holds now; a second call
    // does nothing.
    virtual void Unload();
    // Reads the file whole, checks its header and copies its pool and colour
    // table into the engine's heap.  An image loaded before is released first.
    virtual int Load(CSimEngine& engine);

    // The image with its copies while loaded, else null.  The address stays
    // the same for as long as the image is loaded.
    zabi::WorldImageDesc* ImageDesc() { return IsLoaded() ? &desc_ : nullptr; }
    const zabi::WorldImageDesc* ImageDesc() const { return IsLoaded() ? &desc_ : nullptr; }
    bool IsLoaded() const { return desc_.image != nullptr; }

    // Set while a run's host table holds the image (one table at a time).
    bool InUse() const { return inUse_ != 0; }
    void SetInUse(bool inUse) { inUse_ = inUse ? 1 : 0; }

    const std::string& Path() const { return path_; }
    uint32_t Length() const { return length_; }
    bool IsWholeFile() const { return wholeFile_ != 0; }

protected:
    CGameDB(std::string path, bool wholeFile);

private:
    void ReleaseCopies();

    CSimEngine* engine_ = nullptr;        // whose heap holds the copies
    std::weak_ptr<const void> heap_;      // that heap, while its library is loaded
    std::string path_;
    std::vector<uint8_t> image_;
    int32_t wholeFile_;
    int32_t inUse_ = 0;
    uint32_t length_ = 0;
    zabi::WorldImageDesc desc_{};
};

class CTerrainDB : public CGameDB {
public:
    // Opens the file for reading at once.  A file that cannot be opened is
    // reported by Load.
    explicit CTerrainDB(std::string path);
    ~CTerrainDB() override;

    // Nothing to release: the file stays open until destruction.
    void Unload() override {}
    // 1 when the file is open; throws DataBaseError when it could not be opened.
    int Load(CSimEngine& engine) override;

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& TerrainPath() const { return terrainPath_; }
    // Moves the file position (origin 0 start, 1 current, 2 end) and answers the
    // new position; -1 without an open file or for a bad origin or position.
    int32_t Seek(int32_t offset, int32_t origin);
    // Reads size x count bytes at the current position into the buffer; answers
    // the bytes read (0 without an open file).
    uint32_t Read(void* buffer, uint32_t size, uint32_t count);

private:
    std::string terrainPath_;
    std::string openError_;
    std::FILE* file_ = nullptr;
};

} // namespace vesk
