/*
 * Connects the host's shared blocks to the engine through eight static binder objects, one per
 * block. Each constructor adds its object to one list during static initialisation, and later
 * calls walk that list in order. CanBindInfoBlocks tests the table passed to it, whereas
 * BindInfoBlocks looks the names up in gEngine.hostTable, so that pointer must be set before
 * binding. Binding leaves the block addresses in gEngine.blocks, where the frame step and the map
 * report read them.
 */
#include "engine/game/InfoBinder.h"

#include "engine/game/BlockFunctions.h"
#include "engine/core/EngineState.h"

#include <cstring>

namespace sim {
namespace {

// Constant initialisation makes the list usable before any constructor runs, so the binders below
// can append to it.
constinit CGrowList<CInfoBinder*> gBinderList{HeapScope::Library};

// The binder of one block: keeps the block's address in its slot of
// gEngine.blocks and, for a block the engine writes into, writes the engine's
// functions with the given writer.
template <class Block>
class CBlockBinder : public CInfoBinder {
public:
    using Writer = void (*)(Block&);

    CBlockBinder(const char* name, Block* InfoBlocks::*slot, Writer writer)
        : name_(name), slot_(slot), writer_(writer) {}

    // A missing block stores null in the slot, replacing an address kept earlier, so readers must
    // test the slot before use.
    void Bind() override {
        Block* block = reinterpret_cast<Block*>(FindInfoBlock(name_));
        gEngine.blocks.*slot_ = block;
        if (block && writer_)
            writer_(*block);
    }

    // Without a writer the answer is true even when the block is missing: a table lacking mapinfo
    // passes, one lacking siminfo does not.
    bool CanBind(const zabi::HostTable& table) const override {
        return !writer_ || FindInfoBlockIn(&table, name_);
    }

    const char* BlockName() const override { return name_; }

private:
    const char* name_;
    Block* InfoBlocks::*slot_;
    Writer writer_;
};

class CSimInfoBinder final : public CBlockBinder<zabi::SimInfo> {
public:
    CSimInfoBinder() : CBlockBinder("siminfo", &InfoBlocks::simInfo, &WriteSimInfoFunctions) {}
};

class CLoadInfoBinder final : public CBlockBinder<zabi::LoadInfo> {
public:
    CLoadInfoBinder() : CBlockBinder("loadinfo", &InfoBlocks::loadInfo, &WriteLoadInfoFunctions) {}
};

class CWayInfoBinder final : public CBlockBinder<zabi::WayInfo> {
public:
    CWayInfoBinder() : CBlockBinder("wayinfo", &InfoBlocks::wayInfo, &WriteWayInfoFunctions) {}
};

class CPanelInfoBinder final : public CBlockBinder<zabi::PanelInfo> {
public:
    CPanelInfoBinder() : CBlockBinder("panelinfo", &InfoBlocks::panelInfo, nullptr) {}
};

class CSoundInfoBinder final : public CBlockBinder<zabi::SoundInfo> {
public:
    CSoundInfoBinder() : CBlockBinder("soundinfo", &InfoBlocks::soundInfo, nullptr) {}
};

class CMapInfoBinder final : public CBlockBinder<zabi::MapInfo> {
public:
    CMapInfoBinder() : CBlockBinder("mapinfo", &InfoBlocks::mapInfo, nullptr) {}
};

class CHudInfoBinder final : public CBlockBinder<zabi::HudInfo> {
public:
    CHudInfoBinder() : CBlockBinder("hudinfo", &InfoBlocks::hudInfo, nullptr) {}
};

class CNetInfoBinder final : public CBlockBinder<zabi::NetInfo> {
public:
    CNetInfoBinder() : CBlockBinder("netinfo", &InfoBlocks::netInfo, &WriteNetInfoFunctions) {}
};

// One object of each, constructed in this order, which is the binding order.
CSimInfoBinder gSimInfoBinder;
CLoadInfoBinder gLoadInfoBinder;
CWayInfoBinder gWayInfoBinder;
CPanelInfoBinder gPanelInfoBinder;
CSoundInfoBinder gSoundInfoBinder;
CMapInfoBinder gMapInfoBinder;
CHudInfoBinder gHudInfoBinder;
CNetInfoBinder gNetInfoBinder;

} // namespace

// Only the address is stored, since the derived part is not built yet. Nothing takes it out again,
// so a binder must live as long as the list is used.
CInfoBinder::CInfoBinder() {
    gBinderList.Append(this);
}

void CInfoBinder::Bind() {}

bool CInfoBinder::CanBind(const zabi::HostTable&) const {
    return true;
}

const char* CInfoBinder::BlockName() const {
    return nullptr;
}

const CGrowList<CInfoBinder*>& BinderList() {
    return gBinderList;
}

char* FindInfoBlockIn(const zabi::HostTable* table, const char* name) {
    // A name that does not fit a block's name field matches no block.
    if (!table || std::strlen(name) >= zabi::kBlockNameSize)
        return nullptr;
    for (char* entry : table->blocks) {
        // The bound keeps the compare inside the name field of an unterminated entry. The name's
        // own terminator is compared too, so "siminfo" does not match "siminfo2".
        if (entry && std::strncmp(entry, name, zabi::kBlockNameSize) == 0)
            return entry;
    }
    return nullptr;
}

char* FindInfoBlock(const char* name) {
    return FindInfoBlockIn(gEngine.hostTable, name);
}

// Writes nothing, so calling it before BindInfoBlocks rejects a table before any block has been
// touched.
bool CanBindInfoBlocks(const zabi::HostTable& table) {
    for (const CInfoBinder* binder : gBinderList) {
        if (!binder->CanBind(table))
            return false;
    }
    return true;
}

void BindInfoBlocks() {
    for (CInfoBinder* binder : gBinderList)
        binder->Bind();
}

} // namespace sim
