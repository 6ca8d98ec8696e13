// Binding of the shared blocks.  Each of the eight blocks has one binder, a
// static object that appends itself to the binder list while the library
// loads; SIM_Init finds each block by its name in the host table and lets its
// binder keep the address (in gEngine.blocks) and write the engine's
// functions into the block.
#pragma once

#include "abi/HostTable.h"
#include "engine/core/GrowList.h"

namespace sim {

class CInfoBinder {
public:
    CInfoBinder();
    CInfoBinder(const CInfoBinder&) = delete;
    CInfoBinder& operator=(const CInfoBinder&) = delete;

    // Finds the block and keeps or fills it; empty in the base.
    virtual void Bind();
    // Whether Bind may run with this table: a binder that writes into its
    // block needs the block to be there.  The base can always bind.
    virtual bool CanBind(const zabi::HostTable& table) const;
    // Name of the block this binder binds; null in the base.
    virtual const char* BlockName() const;

protected:
    ~CInfoBinder() = default;
};

// The binders in the order of their construction, which is the order of
// binding: siminfo, loadinfo, wayinfo, panelinfo, soundinfo, mapinfo,
// hudinfo, netinfo.
const CGrowList<CInfoBinder*>& BinderList();

// The first of the table's 64 entries (in index order, null entries skipped)
// whose text equals the name, byte for byte and case-sensitive; null when
// none does or the table is null.  Only the 20-byte name field of a block is
// read.
char* FindInfoBlockIn(const zabi::HostTable* table, const char* name);
// The same in the table SIM_Init kept.
char* FindInfoBlock(const char* name);

// Whether every binder can bind with this table.
bool CanBindInfoBlocks(const zabi::HostTable& table);
// Runs every binder's Bind in list order.
void BindInfoBlocks();

} // namespace sim
