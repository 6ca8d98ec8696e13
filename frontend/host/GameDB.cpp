/*
 * Reads data base files for the engine in two ways. The whole-file kind loads a world image,
 * checks where its tables lie, copies the string pool and colour table into the engine's heap and
 * describes them all in desc_; Unload gives the copies back. The terrain kind keeps its file open
 * for the object's life and serves seeks and reads from it. Load reports failures by throwing
 * DataBaseError, while Seek and Read answer -1 and 0.
 */
#include "frontend/host/GameDB.h"

#include "formats/ByteIo.h"
#include "frontend/host/SimEngine.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace vesk {

namespace {

// Closes the file on every way out of the reader, also when Fail throws.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The file cannot be read (or held).
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
    throw DataBaseError("Unable to read the data base " + path + ": " + what + ".");
}

// The file's contents are at fault.
[[noreturn]] void Damaged(const std::string& path, const std::string& what) {
    throw DataBaseError(DamagedDataBaseText(path, what));
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) Fail(path, std::strerror(errno));
    if (std::fseek(file.get(), 0, SEEK_END) != 0) Fail(path, "cannot seek");
    long end = std::ftell(file.get());
    if (end < 0) Fail(path, "cannot take its length");
    // Lengths and offsets are kept in 32 bits further on, so a longer file is refused here.
    if (uint64_t(end) > UINT32_MAX) Fail(path, "longer than 4 GiB");
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) Fail(path, "cannot seek");
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    // An empty file skips the read and gives an empty vector, which Load then reports as too
    // short.
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        Fail(path, "cannot read all of its " + std::to_string(end) + " bytes");
    return bytes;
}

// A table of `count` units of `unit` bytes at `offset` must lie inside the file.
void CheckInside(const std::string& path, const char* what, uint64_t offset, uint64_t count,
                 uint64_t unit, uint64_t length) {
    // The factors are 64 bits wide, so a 16-bit count times a small unit cannot wrap.
    uint64_t bytes = count * unit;
    // Testing the offset first keeps length - offset from wrapping below zero. For a file of 1000
    // bytes, a table of 200 at offset 900 fails, as 200 > 100; one of 100 just fits.
    if (offset > length || bytes > length - offset)
        Damaged(path, std::string(what) + " (" + std::to_string(bytes) + " bytes at offset " +
                       std::to_string(offset) + ") lies outside the file of " +
                       std::to_string(length) + " bytes");
}

} // namespace

std::string DamagedDataBaseText(const std::string& path, const std::string& fault) {
    return "The data base " + path + " is damaged: " + fault + ".";
}

CGameDB::CGameDB(std::string path, bool wholeFile) : path_(std::move(path)), wholeFile_(wholeFile ? 1 : 0) {}

CGameDB::~CGameDB() { CGameDB::Unload(); }

int CGameDB::Load(CSimEngine& engine) {
    if (!wholeFile_) return 1;
    // The old image goes before the new one is read, so a load that throws leaves nothing loaded.
    Unload();

    std::vector<uint8_t> bytes = ReadWholeFile(path_);
    const uint64_t length = bytes.size();
    // Has to come before the header fields are read, or a short file would be read past its end.
    if (length < zabi::kImageHeaderBytes)
        Damaged(path_, "too short for the world image header (" + std::to_string(length) + " bytes)");
    const uint8_t* header = bytes.data();
    const uint32_t poolLength = formats::LoadU16(header + zabi::kImagePoolLength);
    const uint32_t poolOffset = formats::LoadU32(header + zabi::kImagePoolOffset);
    const uint32_t colourCount = formats::LoadU16(header + zabi::kImageColourCount);
    const uint32_t colourOffset = formats::LoadU32(header + zabi::kImageColourOffset);
    CheckInside(path_, "string pool", poolOffset, poolLength, 1, length);
    CheckInside(path_, "colour table", colourOffset, colourCount, zabi::kColourEntryBytes, length);

    // The copies go into the engine's heap.  A zero-length table still gets
    // its allocation; a heap that refuses a non-empty one fails the load.
    const uint32_t colourBytes = colourCount * zabi::kColourEntryBytes;
    char* pool = static_cast<char*>(engine.CallMalloc(poolLength));
    if (!pool && poolLength)
        Fail(path_, "the engine's heap cannot hold the string pool (" + std::to_string(poolLength) + " bytes)");
    uint8_t* colours = static_cast<uint8_t*>(engine.CallMalloc(colourBytes));
    if (!colours && colourBytes) {
        // Gives the pool back before throwing, since no member records it yet and Unload could not
        // free it.
        engine.CallFree(pool);
        Fail(path_, "the engine's heap cannot hold the colour table (" + std::to_string(colourBytes) + " bytes)");
    }
    if (poolLength) std::memcpy(pool, header + poolOffset, poolLength);
    if (colourBytes) std::memcpy(colours, header + colourOffset, colourBytes);

    // The members are set only now, after the last step that can fail, so the object never
    // describes a half-made load.
    engine_ = &engine;
    // Lets ReleaseCopies find out later whether the engine's heap still exists.
    heap_ = engine.HeapToken();
    image_ = std::move(bytes);
    length_ = uint32_t(length);
    desc_.image = image_.data();
    desc_.imageLength = length_;
    desc_.pool = pool;
    desc_.poolLength = poolLength;
    desc_.colours = colours;
    desc_.colourCount = colourCount;
    return 1;
}

void CGameDB::Unload() {
    if (!wholeFile_ || !IsLoaded()) return;
    // Must come first: it needs the engine, the heap token and the pointers in desc_ that are
    // cleared below.
    ReleaseCopies();
    image_ = {};
    desc_ = {};
    length_ = 0;
    engine_ = nullptr;
    heap_.reset();
}

void CGameDB::ReleaseCopies() {
    // Once the library is gone its heap went with it: nothing to give back.
    if (engine_ && !heap_.expired()) {
        engine_->CallFree(desc_.pool);
        engine_->CallFree(desc_.colours);
    }
    // Cleared in either case, so no pointer into freed memory or a vanished heap remains.
    desc_.pool = nullptr;
    desc_.colours = nullptr;
}

// The base gets no path and no whole-file flag, so its Unload does nothing. A failed open does not
// throw here; the text is kept for Load to throw.
CTerrainDB::CTerrainDB(std::string path) : CGameDB(std::string(), false), terrainPath_(std::move(path)) {
    file_ = std::fopen(terrainPath_.c_str(), "rb");
    if (!file_) openError_ = "Unable to read the data base " + terrainPath_ + ": " + std::strerror(errno) + ".";
}

CTerrainDB::~CTerrainDB() {
    if (file_) std::fclose(file_);
}

int CTerrainDB::Load(CSimEngine&) {
    if (!file_) throw DataBaseError(openError_);
    return 1;
}

// Answers the new position from the start of the file, or -1 for an unknown origin, a failed seek
// or a position that does not fit in 32 signed bits.
int32_t CTerrainDB::Seek(int32_t offset, int32_t origin) {
    if (!file_) return -1;
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
    }
    if (std::fseek(file_, offset, whence) != 0) return -1;
    long position = std::ftell(file_);
    return position < 0 || position > INT32_MAX ? -1 : int32_t(position);
}

// Answers bytes, not items as fread does with an item size: 10 items of 4 bytes with 30 bytes left
// give 30.
uint32_t CTerrainDB::Read(void* buffer, uint32_t size, uint32_t count) {
    if (!file_ || !buffer) return 0;
    uint64_t bytes = uint64_t(size) * count;
    // Multiplied in 64 bits, so 65536 items of 65536 bytes are refused with 0 instead of wrapping
    // to a small read.
    if (bytes == 0 || bytes > UINT32_MAX) return 0;
    return uint32_t(std::fread(buffer, 1, size_t(bytes), file_));
}

} // namespace vesk
