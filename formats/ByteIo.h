// Little-endian access to byte buffers.
//
// Every file and wire format of the system is little-endian and byte exact.
// Readers go through ByteReader, which checks every access against the end of
// its buffer and throws FormatError instead of reading past it; writers append
// to a ByteWriter.  Nothing here casts a buffer to a struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// A malformed or truncated input.  The message names what is wrong.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Low byte first, so the bytes 34 12 give 0x1234 on any host. The pointer needs no alignment, but
// p must have two readable bytes; bounds are the caller's business, as ByteReader's need and
// needAt show.
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to uint32_t before its shift. A plain uint8_t would promote to signed int,
// and a top byte of 0x80 or more shifted by 24 would run into the sign bit.
inline uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Same bits, read as two's complement: FF FF gives -1.
inline int16_t LoadI16(const uint8_t* p) { return int16_t(LoadU16(p)); }
inline int32_t LoadI32(const uint8_t* p) { return int32_t(LoadU32(p)); }
inline void StoreU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

// Sequential, bounds-checked reader over borrowed bytes.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size, std::string what = "data")
        : data_(data), size_(size), what_(std::move(what)) {}
    explicit ByteReader(std::span<const uint8_t> bytes, std::string what = "data")
        : ByteReader(bytes.data(), bytes.size(), std::move(what)) {}

    size_t size() const { return size_; }
    size_t pos() const { return pos_; }
    // Cannot wrap below zero, because seek and the checked reads keep pos_ at or below size_.
    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }
    const uint8_t* data() const { return data_; }

    // Seeking to exactly size_ is allowed and leaves the reader at its end; a refused seek leaves
    // pos_ unchanged.
    void seek(size_t pos) {
        if (pos > size_) fail("seek beyond end", pos);
        pos_ = pos;
    }
    void skip(size_t n) { need(n); pos_ += n; }

    // The check comes before the step, so a refused read throws with pos_ still at the value that
    // did not fit.
    uint8_t u8() { need(1); return data_[pos_++]; }
    int8_t i8() { return int8_t(u8()); }
    uint16_t u16() { need(2); uint16_t v = LoadU16(data_ + pos_); pos_ += 2; return v; }
    int16_t i16() { return int16_t(u16()); }
    uint32_t u32() { need(4); uint32_t v = LoadU32(data_ + pos_); pos_ += 4; return v; }
    int32_t i32() { return int32_t(u32()); }

    void bytes(void* out, size_t n) {
        need(n);
        // A zero-length copy is skipped because memcpy must not be given null pointers, and a
        // default reader has a null data_.
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
    }
    // The span points into the borrowed buffer and is good only as long as that buffer lives;
    // nothing is copied.
    std::span<const uint8_t> view(size_t n) {
        need(n);
        std::span<const uint8_t> s(data_ + pos_, n);
        pos_ += n;
        return s;
    }
    // Takes exactly n bytes, embedded zeros included; no terminator ends it early.
    std::string string(size_t n) {
        need(n);
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }

    // Random access at an absolute offset, bounds-checked, not moving pos().
    uint8_t u8At(size_t off) const { needAt(off, 1); return data_[off]; }
    uint16_t u16At(size_t off) const { needAt(off, 2); return LoadU16(data_ + off); }
    int16_t i16At(size_t off) const { return int16_t(u16At(off)); }
    uint32_t u32At(size_t off) const { needAt(off, 4); return LoadU32(data_ + off); }
    int32_t i32At(size_t off) const { return int32_t(u32At(off)); }
    std::span<const uint8_t> viewAt(size_t off, size_t n) const {
        needAt(off, n);
        return {data_ + off, n};
    }

    [[noreturn]] void fail(const std::string& msg, size_t at) const {
        throw FormatError(what_ + ": " + msg + " at offset " + std::to_string(at));
    }

private:
    void need(size_t n) const {
        // Compared by subtraction because pos_ + n could wrap for a huge n. With size_ 10 and pos_
        // 8, a need of 4 exceeds the 2 left and fails.
        if (n > size_ - pos_) fail("truncated (need " + std::to_string(n) + " bytes)", pos_);
    }
    void needAt(size_t off, size_t n) const {
        // The first test must stay first: with off above size_, size_ - off would wrap to a huge
        // number and let the access through.
        if (off > size_ || n > size_ - off)
            fail("out of range (" + std::to_string(n) + " bytes)", off);
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    std::string what_ = "data";
};

// Appending little-endian writer.
class ByteWriter {
public:
    void u8(uint8_t v) { buf_.push_back(v); }
    void i8(int8_t v) { u8(uint8_t(v)); }
    void u16(uint16_t v) { uint8_t b[2]; StoreU16(b, v); buf_.insert(buf_.end(), b, b + 2); }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void u32(uint32_t v) { uint8_t b[4]; StoreU32(b, v); buf_.insert(buf_.end(), b, b + 4); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    // p must not point into this writer's own buffer, since the insert may move it.
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    void bytes(std::span<const uint8_t> s) { bytes(s.data(), s.size()); }
    void string(std::string_view s) { bytes(s.data(), s.size()); }
    void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }

    // Patch earlier bytes (offsets, counts written after their target).
    void patchU16(size_t off, uint16_t v) { check(off, 2); StoreU16(buf_.data() + off, v); }
    // Overwrites only bytes already appended and never grows the buffer, so reserve the place
    // first, for example with zeros(4).
    void patchU32(size_t off, uint32_t v) { check(off, 4); StoreU32(buf_.data() + off, v); }

    size_t size() const { return buf_.size(); }
    const std::vector<uint8_t>& data() const { return buf_; }
    // Leaves the writer empty, so size() is 0 afterwards and earlier patch offsets no longer
    // apply.
    std::vector<uint8_t> take() { return std::move(buf_); }

private:
    void check(size_t off, size_t n) const {
        // An out_of_range rather than a FormatError: a bad patch offset is the calling code's
        // mistake, not malformed input.
        if (off > buf_.size() || n > buf_.size() - off) throw std::out_of_range("ByteWriter patch");
    }
    std::vector<uint8_t> buf_;
};

} // namespace formats
