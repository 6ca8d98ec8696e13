// The network weapons in a network game of one engine (NetZevFixture.h):
// what the weapons the local player fires tell the other machines, and the
// infra-red copies that the aircraft they chase hear of.
#include "engine/aircraft/NetZevFixture.h"

#include "engine/core/WarningSounds.h"
#include "engine/render/SceneManager.h"

namespace netzevtest {
namespace {

// The weapon records (24 + code, player) sent since the given count.
std::vector<Bytes> WeaponRecords(size_t from) {
    std::vector<Bytes> out;
    for (size_t k = from; k < gNet.sent.size(); ++k)
        if (gNet.sent[k].size() == 2 && gNet.sent[k][0] >= sim::kNetWeaponTarget &&
            gNet.sent[k][0] < sim::kNetWeaponTarget + sim::kNetWeaponSlots)
            out.push_back(gNet.sent[k]);
    return out;
}

template <class T>
T* Newest(const sim::CGrowList<T*>& list) {
    return list.Empty() ? nullptr : list[static_cast<int16_t>(list.Count() - 1)];
}

class NetWeaponTest : public NetZevTest {};

// Each store released from a networked station carries its code (by the
// station and how many it held) and sends its target's player every tick:
// the laser-guided bomb without a target sends 0; a weapon made without a
// code never sends.
TEST_F(NetWeaponTest, ReleasedWeaponsSendTheirCodeAndTargetAndAWeaponWithoutACodeNever) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    local->armament.Station(3)->Set(3, local, 2, 2);   // two AGM65E: the first is code 10
    local->armament.Station(4)->Set(4, local, 10, 1);  // a Mk82LG: code 8
    local->ReleaseStore(3);
    sim::CNetAGM65* missile = Newest(sim::NetAgm65List());
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->net.index, 10);
    missile->SetTarget(copy);
    local->ReleaseStore(4);
    sim::CNetMk82LG* bomb = Newest(sim::NetMk82lgList());
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->net.index, 8);
    EXPECT_EQ(bomb->target, nullptr);
    local->ReleaseStore(3);
    ASSERT_EQ(sim::NetAgm65List().Count(), 2);
    EXPECT_EQ(Newest(sim::NetAgm65List())->net.index, 11);

    // Made from the definition, not released by a network aircraft: no code.
    sim::Placement at = local->placement;
    at.position.y += 2000;
    auto* loose = dynamic_cast<sim::CNetAIM9L*>(
        sim::TheWorld()->CreateObject(sim::TheWorld()->FindDefinition(Atom("AIM9L")), at));
    ASSERT_NE(loose, nullptr);
    sim::ActivateNewObject(loose);
    const int16_t pylon[3] = {0, 0, 0};
    loose->Launch(local, pylon);
    EXPECT_TRUE(sim::FiredHere(loose->ownerId));
    EXPECT_EQ(loose->net.index, sim::kNoNetWeaponIndex);
    loose->SetTarget(copy);

    const size_t from = gNet.sent.size();
    Frame();
    const auto records = WeaponRecords(from);
    bool agm = false, lgb = false;
    for (const Bytes& r : records) {
        EXPECT_NE(r[0], sim::kNetWeaponTarget + 0) << "the loose missile sent";
        if (r[0] == sim::kNetWeaponTarget + 10) {
            agm = true;
            EXPECT_EQ(r[1], kRemote);
        }
        if (r[0] == sim::kNetWeaponTarget + 8) {
            lgb = true;
            EXPECT_EQ(r[1], 0);
        }
    }
    EXPECT_TRUE(agm);
    EXPECT_TRUE(lgb);
    for (const Bytes& r : records)
        EXPECT_LT(r[0], sim::kNetWeaponTarget + 12);
}

// The infra-red copies chasing an aircraft set its missile-lock warning;
// a removed copy leaves the list.
TEST_F(NetWeaponTest, TheInfraRedCopiesChasingTheLocalAircraftSetItsLockWarning) {
    ASSERT_TRUE(StartArena());
    NetZev* copy = MakeCopy();
    ASSERT_NE(copy, nullptr);
    NetZev* local = Local();
    ASSERT_NE(local, nullptr);
    local->AfterPhysics();
    EXPECT_EQ(sim::WarningSounds().radarLockLevel, 0);

    // Behind the local aircraft, looking at it, 2000 away.
    sim::Placement at = local->placement;
    at.position.z -= 2000;
    auto* m = dynamic_cast<sim::CNetAIM9L*>(
        sim::TheWorld()->CreateObject(sim::TheWorld()->FindDefinition(Atom("AIM9L")), at));
    ASSERT_NE(m, nullptr);
    m->SetTarget(local);
    local->AfterPhysics();
    EXPECT_GT(sim::WarningSounds().radarLockLevel, 0);
    m->SetTarget(copy);
    local->AfterPhysics();
    EXPECT_EQ(sim::WarningSounds().radarLockLevel, 0);
    m->SetTarget(local);
    const int16_t before = sim::NetAim9lList().Count();
    m->Destroy();
    EXPECT_EQ(sim::NetAim9lList().Count(), before - 1);
    local->AfterPhysics();
    EXPECT_EQ(sim::WarningSounds().radarLockLevel, 0);
}

} // namespace
} // namespace netzevtest
