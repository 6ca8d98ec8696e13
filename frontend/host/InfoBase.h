// The base of the program's side of the shared blocks.
//
// Each block class keeps its record (the bytes the engine sees, starting with
// the block's name) as one contiguous member and its own members outside it.
// The functions that cross a block take no block pointer: each block class
// keeps a global pointing at its current object (set by its constructor,
// cleared by its destructor), and the program's functions find their block
// there.
#pragma once

namespace vesk {

class CInfoBase {
public:
    CInfoBase() = default;
    virtual ~CInfoBase() = default;
    CInfoBase(const CInfoBase&) = delete;
    CInfoBase& operator=(const CInfoBase&) = delete;

    // Fills the block's settings before the engine binds it; nonzero on success.
    virtual int Prepare() { return 1; }
    // Writes the program's functions after the engine has bound the block.
    virtual int InstallCallbacks() { return 1; }
    // Work that needs the started engine.
    virtual int Started() { return 1; }
    // End-of-run work.
    virtual void Finish() {}
    // Makes this object the one the program's functions find (the newest
    // is, by construction); for several runs in one process taking turns.
    virtual void MakeCurrent() {}
};

} // namespace vesk
