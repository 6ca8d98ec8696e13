/*
 * Turns a table of constant descriptors into working aircraft types. A class record for each row
 * makes the aircraft and its eyepoint; the first aircraft of a type built in a run converts the
 * row's per-second figures to per-tick constants, which all aircraft of that type then share. The
 * constructor hands the airframe five coefficient functions that get lift and drag from an angle,
 * the controls and the row. The other methods read the row for stores, thrust, sound, smoke and
 * mass, and several fall back to the base class when a field is negative.
 */
#include "engine/aircraft/AircraftTypes.h"

#include "engine/aircraft/AeroTables.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/EngineState.h"
#include "engine/core/Matrix.h"
#include "engine/core/RateConstants.h"
#include "engine/core/Scenario.h"
#include "engine/core/WarningSounds.h"
#include "engine/core/World.h"
#include "engine/render/ObjectEyepoint.h"
#include "engine/core/ObjectLinks.h"

#include <cstring>

namespace sim {
namespace {

// Tail effectiveness over the airspeed (steps of 512 or 1024 in 1/16 unit
// a tick).
constexpr uint16_t kTailAirliner[16] = {3891, 3891, 3891, 3891, 3891, 3304, 2405, 1647,
                                        1235, 987,  799,  645,  531,  472,  472,  472};
// Read in steps of 512, so the last entry answers for every speed from 7680 up. Equal neighbours
// make a flat stretch: here the effect is constant up to speed 2560, entry 5, and falls from
// there.
constexpr uint16_t kTailC130[16] = {3072, 3072, 3072, 3072, 3072, 3072, 1313, 888,
                                    612,  438,  324,  324,  324,  324,  324,  324};
constexpr uint16_t kTailC5b[16] = {3072, 3072, 3072, 3072, 2568, 1873, 1275, 879,
                                   690,  560,  455,  379,  330,  285,  285,  285};
// The first eight entries are equal, so at 512 a step the effect holds at 2500 up to speed 3584
// before it fades.
constexpr uint16_t kTailSU25[16] = {2500, 2500, 2500, 2500, 2500, 2500, 2500, 2500,
                                    1953, 1495, 1162, 934,  781,  659,  566,  566};
// This table and the three after it are read in steps of 1024, so the same place in them stands
// for twice the speed it has in the tables above.
constexpr uint16_t kTailMirage[16] = {3048, 3048, 3048, 3048, 1729, 1069, 768, 571,
                                      438,  348,  279,  236,  193,  167,  167, 167};
// Both the MIG29 and the F16 rows point here, so a change alters the two types.
constexpr uint16_t kTailMIG29[16] = {3048, 3048, 3048, 3048, 3048, 1792, 1198, 904,
                                     713,  563,  454,  374,  320,  270,  270,  270};
constexpr uint16_t kTailTornado[16] = {3048, 3048, 3048, 3048, 3048, 1931, 1284, 957,
                                       751,  588,  479,  393,  393,  393,  393,  393};
// The last four entries are equal, so the effect is constant from speed 12288, entry 12, upward.
constexpr uint16_t kTailF15[16] = {3048, 3048, 3048, 3048, 3048, 1894, 1292, 964,
                                   767,  581,  485,  400,  354,  354,  354,  354};

// Station numbers in the order they are released, ended by 0, which can't be a station because
// they are numbered from 1. Three rows share this list.
constexpr int8_t kReleaseThree[] = {1, 2, 3, 0};
// Takes the numbers from both ends toward the middle: 1, 5, 2, 4, 3. A new list must keep the
// closing 0.
constexpr int8_t kReleaseMirage[] = {1, 5, 2, 4, 3, 0};
constexpr int8_t kReleaseTornado[] = {1, 6, 2, 5, 3, 4, 0};
constexpr int8_t kReleaseF15[] = {1, 9, 2, 8, 3, 6, 4, 7, 5, 0};
constexpr int8_t kReleaseSU25[] = {1, 10, 2, 9, 3, 8, 4, 7, 5, 6, 0};

constexpr int32_t kRadius = 135000;
constexpr int32_t kFastRadius = 178560;
// Used for two things: the extra radius of the Tornado and F15 rows, and in AileronAngle() the
// speed at which the fighter wing's ailerons have faded to nothing. Changing it for one changes
// the other.
constexpr int32_t kWideRadius = 357120;
constexpr int32_t kFlapsThick = 2457;
// Against 2457 for the other types: at a flap value of 64 this adds 1536 to the wing's lift, the
// smaller one 1228.
constexpr int32_t kFlapsHeavy = 1024 * 3;
// Bit i stands for engine i, as SetAfterburner() tests it, so 0x03 covers engines 0 and 1.
constexpr uint8_t kEngine0 = 0x01;
constexpr uint8_t kEngines01 = 0x03;

} // namespace

// A row's place is its identity: the class records below name rows by number and TypeIndex() finds
// the constants by the row's address, so new rows go at the end with a matching record and count.
// Speeds, rates and burner thrust are independent of the tick rate and are divided when used. A
// negative engineSound, engineSoundIndex or stationLimit leaves the matter to the base class, and
// negative rearmRounds leaves the gun as the base class loaded it; 0 is a real value in these
// fields.
const AircraftTypeDescriptor kAircraftTypes[kAircraftTypeCount] = {
    {
        .name = "B727",
        .cockpit = true,
        .finRateLimit = 1280, .tailRateLimit = 480, .pullConstant = 8192, .loadLimits = {3, -1},
        .cruiseSpeed = 67500, .fuelFlow = 400162, .tankCapacity = 237511,
        .fastGunRate = 70, .slowGunRate = 35, .muzzleSpeed = 0, .touchdownHeight = 130,
        .layout = {
            .mass = 8379840, .extraRadius = {kRadius, 1, 1}, .gearTenths = 30, .joltAtEveryRate = false,
            .noseSpring = 2400000, .noseDamping = -400000, .mainSpring = 9600000, .mainDamping = -400000,
            .airframeCount = 8, .airframeFlags = 0,
            .airframe = {{0, -320, 11040}, {0, 960, 8800}, {0, -1120, 8800}, {0, -1120, -4320},
                         {8000, -640, -2720}, {-8000, -640, -2720}, {0, 3040, -8640}, {0, 2720, -12320}},
            .engineCount = 2, .enginePositions = {{-1440, 0, -6720}, {1440, 0, -6720}}, .ratedThrust = 1920000,
            .initialFuel = 175272,
            .legPoints = {{0, -1440, 8752}, {-1960, -1440, -1632}, {1960, -1440, -1632}},
            .legExtensionPoints = {{0, -2080, 8752}, {-1520, -2080, -656}, {1520, -2080, -656}},
            .bodyForce = 200, .wingPitch = -728, .wingRoll = 910, .wingPosition = {-3680, -800, -320},
            .wingForce = 850, .wingInduced = 341, .tailPosition = {0, 2720, -10560}, .tailForce = 358,
            .tailInduced = 341, .finPosition = {0, 1760, -8640}, .finForce = 321, .finInduced = 341,
        },
        .emptyMass = 808960, .inertiaK = {68463, 35156, 23022}, .inertiaScale = 8,
        .releaseOrder = kReleaseThree,
        .rearmRounds = -1, .rearmChaff = 0, .rearmFlares = 0,
        .burnerEngines = 0, .burnerThrustOn = 0, .burnerThrustOff = 0,
        .engineSound = 37, .engineSoundIndex = 5, .stationLimit = 0, .exhaustSmoke = false,
        .wing = WingFamily::kThick, .aileronFactor = 8, .flapLift = kFlapsThick,
        .tailEffect = kTailAirliner, .tailEffectShift = 9, .trimInTail = true, .tailAugmentation = true,
        .finDamping = false,
    },
    {
        .name = "Mirage",
        .cockpit = false,
        .finRateLimit = 960, .tailRateLimit = 480, .pullConstant = 4096, .loadLimits = {9, -3},
        .cruiseSpeed = 135000, .fuelFlow = 229956, .tankCapacity = 27693,
        .fastGunRate = 30, .slowGunRate = 30, .muzzleSpeed = 100400, .touchdownHeight = 50,
        .layout = {
            .mass = 2998240, .extraRadius = {kFastRadius, 3, 2}, .gearTenths = 30, .joltAtEveryRate = true,
            .noseSpring = 1440000, .noseDamping = -108000, .mainSpring = 2800000, .mainDamping = -210000,
            .airframeCount = 7, .airframeFlags = 3,
            .airframe = {{0, 736, 2912}, {0, -96, 2304}, {0, 96, 4864}, {2288, -80, -1808}, {-2288, -80, -1808},
                         {0, 112, -2944}, {0, 2080, -2432}},
            .engineCount = 1, .enginePositions = {{0, 352, -2944}}, .ratedThrust = 1156960,
            .initialFuel = 27728,
            .legPoints = {{0, -112, 2960}, {-672, 80, -352}, {672, 80, -352}},
            .legExtensionPoints = {{0, -800, 2960}, {-800, -800, -352}, {800, -800, -352}},
            .bodyForce = 50, .wingPitch = 0, .wingRoll = 1820, .wingPosition = {-1168, 128, -80},
            .wingForce = 221, .wingInduced = 256, .tailPosition = {0, 0, -2400}, .tailForce = 155,
            .tailInduced = 256, .finPosition = {0, 1280, -2080}, .finForce = 69, .finInduced = 256,
        },
        .emptyMass = 131328, .inertiaK = {68463, 35156, 18252}, .inertiaScale = 1,
        .releaseOrder = kReleaseMirage,
        .rearmRounds = 300, .rearmChaff = 80, .rearmFlares = 80,
        .burnerEngines = kEngine0, .burnerThrustOn = 1710720, .burnerThrustOff = 1156960,
        .engineSound = -1, .engineSoundIndex = -1, .stationLimit = -1, .exhaustSmoke = false,
        .wing = WingFamily::kFighter, .aileronFactor = 8, .flapLift = kFlapsThick,
        .tailEffect = kTailMirage, .tailEffectShift = 10, .trimInTail = false, .tailAugmentation = true,
        .finDamping = true,
    },
    {
        .name = "MIG29",
        .cockpit = true,
        .finRateLimit = 960, .tailRateLimit = 480, .pullConstant = 4096, .loadLimits = {9, -3},
        .cruiseSpeed = 135000, .fuelFlow = 175287, .tankCapacity = 42521,
        .fastGunRate = 25, .slowGunRate = 25, .muzzleSpeed = 120000, .touchdownHeight = 63,
        .layout = {
            .mass = 3262800, .extraRadius = {kFastRadius, 3, 2}, .gearTenths = 30, .joltAtEveryRate = true,
            .noseSpring = 1440000, .noseDamping = -108000, .mainSpring = 2800000, .mainDamping = -210000,
            .airframeCount = 8, .airframeFlags = 3,
            .airframe = {{0, 800, 2704}, {0, -608, 800}, {0, 0, 5040}, {3424, -16, -1824}, {-3424, -16, -1824},
                         {0, -368, -3200}, {-1136, 1712, -2912}, {1136, 1712, -2912}},
            .engineCount = 2, .enginePositions = {{-736, 80, -2640}, {736, 80, -2640}}, .ratedThrust = 888880,
            .initialFuel = 27728,
            .legPoints = {{0, -192, 2032}, {-1120, 0, -736}, {1120, 0, -736}},
            .legExtensionPoints = {{0, -1088, 1872}, {-960, -1072, -640}, {960, -1072, -640}},
            .bodyForce = 50, .wingPitch = 0, .wingRoll = -364, .wingPosition = {-2144, 320, -112},
            .wingForce = 204, .wingInduced = 256, .tailPosition = {0, 0, -2880}, .tailForce = 105,
            .tailInduced = 256, .finPosition = {0, 0, -2720}, .finForce = 199, .finInduced = 256,
        },
        .emptyMass = 190976, .inertiaK = {68463, 35156, 34533}, .inertiaScale = 1,
        .releaseOrder = nullptr,
        .rearmRounds = 150, .rearmChaff = 80, .rearmFlares = 80,
        .burnerEngines = kEngines01, .burnerThrustOn = 1463840, .burnerThrustOff = 888880,
        .engineSound = -1, .engineSoundIndex = -1, .stationLimit = -1, .exhaustSmoke = false,
        .wing = WingFamily::kFighter, .aileronFactor = 10, .flapLift = kFlapsThick,
        .tailEffect = kTailMIG29, .tailEffectShift = 10, .trimInTail = false, .tailAugmentation = true,
        .finDamping = true,
    },
    {
        .name = "F16",
        .cockpit = false,
        .finRateLimit = 960, .tailRateLimit = 480, .pullConstant = 4096, .loadLimits = {9, -3},
        .cruiseSpeed = 121500, .fuelFlow = 175287, .tankCapacity = 42521,
        .fastGunRate = 100, .slowGunRate = 66, .muzzleSpeed = 136000, .touchdownHeight = 55,
        .layout = {
            .mass = 3262800, .extraRadius = {kFastRadius, 3, 2}, .gearTenths = 20, .joltAtEveryRate = true,
            .noseSpring = 1440000, .noseDamping = -108000, .mainSpring = 3600000, .mainDamping = -210000,
            .airframeCount = 7, .airframeFlags = 3,
            .airframe = {{0, 672, 2176}, {0, -368, 1920}, {0, 0, 4176}, {2368, 112, -896}, {-2368, 112, -896},
                         {0, -400, -2464}, {0, 1760, -2672}},
            .engineCount = 1, .enginePositions = {{0, 0, -3152}}, .ratedThrust = 1777760,
            .initialFuel = 27728,
            .legPoints = {{0, -368, 1776}, {-240, -240, -192}, {240, -240, -192}},
            .legExtensionPoints = {{0, -880, 1824}, {-560, -864, -320}, {560, -864, -320}},
            .bodyForce = 50, .wingPitch = 0, .wingRoll = -364, .wingPosition = {-2144, 320, -112},
            .wingForce = 204, .wingInduced = 256, .tailPosition = {0, 0, -2880}, .tailForce = 105,
            .tailInduced = 256, .finPosition = {0, 0, -2720}, .finForce = 199, .finInduced = 256,
        },
        .emptyMass = 190976, .inertiaK = {68463, 35156, 27627}, .inertiaScale = 1,
        .releaseOrder = nullptr,
        .rearmRounds = 512, .rearmChaff = 80, .rearmFlares = 80,
        .burnerEngines = kEngine0, .burnerThrustOn = 2208000, .burnerThrustOff = 1440000,
        .engineSound = -1, .engineSoundIndex = -1, .stationLimit = -1, .exhaustSmoke = false,
        .wing = WingFamily::kFighter, .aileronFactor = 10, .flapLift = kFlapsThick,
        .tailEffect = kTailMIG29, .tailEffectShift = 10, .trimInTail = false, .tailAugmentation = true,
        .finDamping = true,
    },
    {
        .name = "Tornado",
        .cockpit = false,
        .finRateLimit = 960, .tailRateLimit = 480, .pullConstant = 4096, .loadLimits = {9, -3},
        .cruiseSpeed = 135000, .fuelFlow = 175287, .tankCapacity = 44606,
        .fastGunRate = 28, .slowGunRate = 16, .muzzleSpeed = 134520, .touchdownHeight = 83,
        .layout = {
            .mass = 4929600, .extraRadius = {kWideRadius, 1, 1}, .gearTenths = 30, .joltAtEveryRate = true,
            .noseSpring = 1440000, .noseDamping = -108000, .mainSpring = 5200000, .mainDamping = -370000,
            .airframeCount = 7, .airframeFlags = 3,
            .airframe = {{0, 384, 1760}, {0, -608, 672}, {0, -448, 4160}, {3648, -144, -1856}, {-3648, -144, -1856},
                         {0, -448, -3104}, {0, 1696, -4288}},
            .engineCount = 2, .enginePositions = {{-192, -192, -3104}, {192, -192, -3104}}, .ratedThrust = 692000,
            .initialFuel = 35054,
            .legPoints = {{0, -640, 2000}, {-496, -512, -624}, {496, -512, -624}},
            .legExtensionPoints = {{0, -1328, 2000}, {-800, -1328, -640}, {800, -1328, -640}},
            .bodyForce = 50, .wingPitch = 0, .wingRoll = -546, .wingPosition = {-2128, 0, -112},
            .wingForce = 200, .wingInduced = 256, .tailPosition = {0, -224, -2800}, .tailForce = 100,
            .tailInduced = 256, .finPosition = {0, 800, -2880}, .finForce = 109, .finInduced = 256,
        },
        .emptyMass = 243200, .inertiaK = {68463, 35156, 62085}, .inertiaScale = 1,
        .releaseOrder = kReleaseTornado,
        .rearmRounds = 360, .rearmChaff = 40, .rearmFlares = 40,
        .burnerEngines = kEngines01, .burnerThrustOn = 1286000, .burnerThrustOff = 692000,
        .engineSound = -1, .engineSoundIndex = -1, .stationLimit = -1, .exhaustSmoke = false,
        .wing = WingFamily::kFighter, .aileronFactor = 8, .flapLift = kFlapsThick,
        .tailEffect = kTailTornado, .tailEffectShift = 10, .trimInTail = false, .tailAugmentation = true,
        .finDamping = true,
    },
    {
        .name = "C130",
        .cockpit = false,
        .finRateLimit = 480, .tailRateLimit = 240, .pullConstant = 4096, .loadLimits = {3, -1},
        .cruiseSpeed = 67500, .fuelFlow = 69021, .tankCapacity = 179829,
        .fastGunRate = 70, .slowGunRate = 35, .muzzleSpeed = 0, .touchdownHeight = 143,
        .layout = {
            .mass = 14000080, .extraRadius = {kRadius, 1, 1}, .gearTenths = 30, .joltAtEveryRate = true,
            .noseSpring = 2400000, .noseDamping = -240000, .mainSpring = 6400000, .mainDamping = -400000,
            .airframeCount = 7, .airframeFlags = 3,
            .airframe = {{0, 2080, 6304}, {0, -1824, 6304}, {0, -1120, 7888}, {11696, 208, -272},
                         {-11696, 208, -272}, {0, -16, -10128}, {0, 3680, -8608}},
            .engineCount = 2, .enginePositions = {{-4208, -192, 0}, {4208, -192, 1696}}, .ratedThrust = 1120000,
            .initialFuel = 175272,
            .legPoints = {{0, -1984, 5520}, {-960, -1984, -480}, {960, -1984, -480}},
            .legExtensionPoints = {{0, -2448, 5520}, {-960, -2432, -480}, {960, -2432, -480}},
            .bodyForce = 350, .wingPitch = -364, .wingRoll = -182, .wingPosition = {-6112, 208, -272},
            .wingForce = 872, .wingInduced = 341, .tailPosition = {0, 240, -8800}, .tailForce = 641,
            .tailInduced = 341, .finPosition = {0, 1920, -8800}, .finForce = 298, .finInduced = 256,
        },
        .emptyMass = 607744, .inertiaK = {68359, 35156, 23022}, .inertiaScale = 4,
        .releaseOrder = nullptr,
        .rearmRounds = -1, .rearmChaff = 160, .rearmFlares = 160,
        .burnerEngines = 0, .burnerThrustOn = 0, .burnerThrustOff = 0,
        .engineSound = -1, .engineSoundIndex = -1, .stationLimit = -1, .exhaustSmoke = false,
        .wing = WingFamily::kThick, .aileronFactor = 4, .flapLift = kFlapsThick,
        .tailEffect = kTailC130, .tailEffectShift = 9, .trimInTail = true, .tailAugmentation = false,
        .finDamping = false,
    },
    {
        .name = "F15",
        .cockpit = false,
        .finRateLimit = 960, .tailRateLimit = 480, .pullConstant = 4096, .loadLimits = {9, -3},
        .cruiseSpeed = 135000, .fuelFlow = 175287, .tankCapacity = 53475,
        .fastGunRate = 100, .slowGunRate = 66, .muzzleSpeed = 136000, .touchdownHeight = 78,
        .layout = {
            .mass = 3262800, .extraRadius = {kWideRadius, 1, 1}, .gearTenths = 20, .joltAtEveryRate = true,
            .noseSpring = 1440000, .noseDamping = -108000, .mainSpring = 5200000, .mainDamping = -370000,
            .airframeCount = 8, .airframeFlags = 3,
            .airframe = {{0, 656, 3360}, {0, -512, 1872}, {0, -256, 5808}, {3424, 16, -1776}, {-3424, 16, -1776},
                         {0, -464, -3040}, {-1056, 1584, -3232}, {1056, 1584, -3232}},
            .engineCount = 2, .enginePositions = {{-400, -64, -3552}, {400, -64, -3552}}, .ratedThrust = 1173600,
            .initialFuel = 35054,
            .legPoints = {{0, -432, 2800}, {-560, -480, 16}, {560, -480, 16}},
            .legExtensionPoints = {{0, -1248, 2800}, {-640, -1248, -400}, {640, -1248, -400}},
            .bodyForce = 50, .wingPitch = 0, .wingRoll = -728, .wingPosition = {-2240, 112, -112},
            .wingForce = 304, .wingInduced = 256, .tailPosition = {0, 112, -3600}, .tailForce = 84,
            .tailInduced = 256, .finPosition = {0, 720, -2960}, .finForce = 106, .finInduced = 256,
        },
        .emptyMass = 224000, .inertiaK = {68463, 35156, 62085}, .inertiaScale = 1,
        .releaseOrder = kReleaseF15,
        .rearmRounds = 940, .rearmChaff = 80, .rearmFlares = 80,
        .burnerEngines = kEngines01, .burnerThrustOn = 1906400, .burnerThrustOff = 1173600,
        .engineSound = -1, .engineSoundIndex = -1, .stationLimit = -1, .exhaustSmoke = false,
        .wing = WingFamily::kFighter, .aileronFactor = 8, .flapLift = kFlapsThick,
        .tailEffect = kTailF15, .tailEffectShift = 10, .trimInTail = false, .tailAugmentation = true,
        .finDamping = true,
    },
    {
        .name = "C5b",
        .cockpit = false,
        .finRateLimit = 1920, .tailRateLimit = 480, .pullConstant = 8192, .loadLimits = {2, -1},
        .cruiseSpeed = 67500, .fuelFlow = 943684, .tankCapacity = 1321677,
        .fastGunRate = 70, .slowGunRate = 35, .muzzleSpeed = 0, .touchdownHeight = 221,
        .layout = {
            .mass = 33479600, .extraRadius = {kRadius, 1, 1}, .gearTenths = 30, .joltAtEveryRate = false,
            .noseSpring = 12000000, .noseDamping = -800000, .mainSpring = 36000000, .mainDamping = -800000,
            .airframeCount = 6, .airframeFlags = 0,
            .airframe = {{0, 1600, 14720}, {0, -2800, 13104}, {-16000, -320, -2560}, {16000, -320, -2560},
                         {0, 640, -19200}, {0, 6720, -18624}},
            .engineCount = 2, .enginePositions = {{-6400, -1408, 2352}, {6400, -1408, 2352}}, .ratedThrust = 6880000,
            .initialFuel = 701090,
            .legPoints = {{0, -2800, 11040}, {-1960, -2824, -1632}, {1960, -2824, -1632}},
            .legExtensionPoints = {{0, -3520, 11024}, {-1960, -3464, -1632}, {1960, -3464, -1632}},
            .bodyForce = 2000, .wingPitch = -546, .wingRoll = 910, .wingPosition = {-11360, 208, -160},
            .wingForce = 5495, .wingInduced = 341, .tailPosition = {0, 6720, -18560}, .tailForce = 1400,
            .tailInduced = 341, .finPosition = {0, 3200, -16960}, .finForce = 1200, .finInduced = 341,
        },
        .emptyMass = 4579328, .inertiaK = {68463, 35156, 23022}, .inertiaScale = 8,
        .releaseOrder = kReleaseThree,
        .rearmRounds = -1, .rearmChaff = 160, .rearmFlares = 160,
        .burnerEngines = 0, .burnerThrustOn = 0, .burnerThrustOff = 0,
        .engineSound = 36, .engineSoundIndex = 5, .stationLimit = 20, .exhaustSmoke = false,
        .wing = WingFamily::kThick, .aileronFactor = 8, .flapLift = kFlapsThick,
        .tailEffect = kTailC5b, .tailEffectShift = 9, .trimInTail = true, .tailAugmentation = true,
        .finDamping = false,
    },
    {
        .name = "B52",
        .cockpit = true,
        .finRateLimit = 1280, .tailRateLimit = 480, .pullConstant = 8192, .loadLimits = {3, -1},
        .cruiseSpeed = 67500, .fuelFlow = 1495658, .tankCapacity = 1183089,
        .fastGunRate = 70, .slowGunRate = 35, .muzzleSpeed = 0, .touchdownHeight = 116,
        .layout = {
            .mass = 17636800, .extraRadius = {kRadius, 1, 1}, .gearTenths = 30, .joltAtEveryRate = false,
            .noseSpring = 20000000, .noseDamping = -400000, .mainSpring = 20000000, .mainDamping = -400000,
            .airframeCount = 10, .airframeFlags = 0,
            .airframe = {{0, -208, 11280}, {0, 1064, 8928}, {0, -1120, 8800}, {0, -1088, -5840},
                         {14400, 736, -5760}, {-14400, 736, -5760}, {0, 5040, -12000}, {0, 4960, -13840},
                         {9520, -384, 320}, {-9520, -384, 320}},
            .engineCount = 4,
            .enginePositions = {{-9440, 0, -1280}, {-5440, 0, 1920}, {9440, 0, -1280}, {5440, 0, 1920}},
            .ratedThrust = 2720000,
            .initialFuel = 1590037,
            .legPoints = {{0, -1104, 4176}, {-680, -816, -4040}, {680, -816, -4040}},
            .legExtensionPoints = {{0, -1856, 4640}, {-680, -1856, -4040}, {680, -1856, -4040}},
            .bodyForce = 200, .wingPitch = -546, .wingRoll = 910, .wingPosition = {-7200, 560, -992},
            .wingForce = 2000, .wingInduced = 341, .tailPosition = {0, 542, -12000}, .tailForce = 907,
            .tailInduced = 341, .finPosition = {0, 3040, -11456}, .finForce = 500, .finInduced = 341,
        },
        .emptyMass = 1458944, .inertiaK = {68463, 35156, 23022}, .inertiaScale = 8,
        .releaseOrder = kReleaseThree,
        .rearmRounds = -1, .rearmChaff = 160, .rearmFlares = 160,
        .burnerEngines = 0, .burnerThrustOn = 0, .burnerThrustOff = 0,
        .engineSound = 37, .engineSoundIndex = 6, .stationLimit = 20, .exhaustSmoke = true,
        .wing = WingFamily::kThick, .aileronFactor = 8, .flapLift = kFlapsHeavy,
        .tailEffect = kTailAirliner, .tailEffectShift = 9, .trimInTail = true, .tailAugmentation = true,
        .finDamping = false,
    },
    {
        .name = "SU25",
        .cockpit = false,
        .finRateLimit = 960, .tailRateLimit = 480, .pullConstant = 4096, .loadLimits = {6, -3},
        .cruiseSpeed = 74250, .fuelFlow = 373913, .tankCapacity = 43818,
        .fastGunRate = 25, .slowGunRate = 25, .muzzleSpeed = 80000, .touchdownHeight = 60,
        .layout = {
            .mass = 3104000, .extraRadius = {kRadius, 1, 1}, .gearTenths = 30, .joltAtEveryRate = true,
            .noseSpring = 1440000, .noseDamping = -108000, .mainSpring = 2800000, .mainDamping = -210000,
            .airframeCount = 7, .airframeFlags = 3,
            .airframe = {{0, 352, 2160}, {0, -592, -208}, {0, -400, 3904}, {4160, 80, -896}, {-4160, 80, -896},
                         {0, 160, -3712}, {0, 1600, -3680}},
            .engineCount = 2, .enginePositions = {{-352, -304, -2016}, {352, -304, -2016}}, .ratedThrust = 793680,
            .initialFuel = 35054,
            .legPoints = {{0, -560, 2352}, {-400, -528, 208}, {400, -528, 208}},
            .legExtensionPoints = {{0, -1008, 2176}, {-880, -960, -400}, {880, -960, -400}},
            .bodyForce = 150, .wingPitch = -546, .wingRoll = -546, .wingPosition = {-2352, 0, 16},
            .wingForce = 181, .wingInduced = 256, .tailPosition = {0, 0, -3200}, .tailForce = 146,
            .tailInduced = 256, .finPosition = {0, 800, -3040}, .finForce = 86, .finInduced = 256,
        },
        .emptyMass = 166400, .inertiaK = {34231, 35156, 23022}, .inertiaScale = 1,
        .releaseOrder = kReleaseSU25,
        .rearmRounds = 260, .rearmChaff = 80, .rearmFlares = 80,
        .burnerEngines = 0, .burnerThrustOn = 0, .burnerThrustOff = 0,
        .engineSound = 37, .engineSoundIndex = 6, .stationLimit = -1, .exhaustSmoke = false,
        .wing = WingFamily::kThick, .aileronFactor = 8, .flapLift = kFlapsHeavy,
        .tailEffect = kTailSU25, .tailEffectShift = 9, .trimInTail = false, .tailAugmentation = true,
        .finDamping = true,
    },
};

namespace {

// The class record of a type: makes its aircraft; the eyepoint carries the
// cockpit and outside views for the types that have a cockpit, none for
// the others.
template <int N>
class CTypeClass final : public CClassRecord<AircraftOfType<N>> {
public:
    // Registers under the name in the row. The table stands earlier in this file, so it is
    // initialized before these records read it.
    CTypeClass() : CClassRecord<AircraftOfType<N>>(kAircraftTypes[N].name) {}
    // Gives null for no object, and for a cockpit type while no view links are installed, so
    // callers must allow for null. The eyepoint made here is not kept by the record.
    CEyepoint* MakeEyepoint(CWorldObject* object) override {
        if (!object)
            return nullptr;
        if (kAircraftTypes[N].cockpit)
            return ViewLinks() ? ViewLinks()->CreateAircraftEyepoint(object) : nullptr;
        return new CObjectEyepoint(object);
    }
};
// Only the number ties a record to its type; the variable's name plays no part. If rows are moved,
// the numbers here have to be checked against the table.
CTypeClass<0> gB727Class;
CTypeClass<1> gMirageClass;
CTypeClass<2> gMIG29Class;
CTypeClass<3> gF16Class;
CTypeClass<4> gTornadoClass;
CTypeClass<5> gC130Class;
CTypeClass<6> gF15Class;
CTypeClass<7> gC5bClass;
CTypeClass<8> gB52Class;
CTypeClass<9> gSU25Class;

// The constant blocks of the run: each filled at its type's first
// construction from the run's tick rate, all cleared with the run.
constinit AircraftTypeConstants gConstants[kAircraftTypeCount] = {};

// Zeroing the fuel flow is what makes the next constructor fill a block again, with the new run's
// tick rate and gravity. The blocks stay where they are and aircraft point into them, so an
// aircraft that outlived this would read zeros.
void ResetTypeConstants() {
    for (AircraftTypeConstants& c : gConstants)
        c = AircraftTypeConstants{};
}
CRunReset gTypeConstantsReset(&ResetTypeConstants);

// Works by the distance from the table's start, so it holds only for a reference to a row of
// kAircraftTypes itself. A copy of a descriptor would give a meaningless index into the constants.
int TypeIndex(const AircraftTypeDescriptor& type) {
    return static_cast<int>(&type - kAircraftTypes);
}

// Converts a row to whole figures per tick; the divisions drop the fraction. At 30 ticks a second
// a tail rate limit of 480 becomes 16 and a cruise speed of 135000 becomes 4500. The results are
// stored in 16 bits, so a larger figure in the table has to fit after the division at the tick
// rates in use.
void FillConstants(const AircraftTypeDescriptor& d, AircraftTypeConstants& c) {
    // A tick rate of 0 or less counts as 1, so that none of the divisions below is by zero.
    const int32_t f = TicksPerSecond() > 0 ? TicksPerSecond() : 1;
    const CScenario* s = CurrentScenario();
    // The load limits are multiples of the scenario's gravity: with gravity 100, the row's {9, -3}
    // becomes 900 and -300. Without a scenario both limits come out as 0, and they stay so until
    // the blocks are reset.
    const int32_t g = s ? s->gravity[0] : 0;
    c.finRateLimit = static_cast<int16_t>(d.finRateLimit / f);
    c.tailRateLimit = static_cast<int16_t>(d.tailRateLimit / f);
    c.pullConstant = d.pullConstant;
    c.loadLimits[0] = static_cast<int16_t>(d.loadLimits[0] * g);
    c.loadLimits[1] = static_cast<int16_t>(d.loadLimits[1] * g);
    c.cruiseSpeed = static_cast<int16_t>(d.cruiseSpeed / f);
    // The table's flow is for a minute, hence the 60: 175287 at 30 ticks a second gives 97 a tick.
    // The constructor takes a flow of 0 as a block not yet filled, so the result must not round
    // down to 0.
    c.fuelFlow = static_cast<int16_t>(d.fuelFlow / (60 * f));
    // The row gives the capacity of one tank, and both tanks get it.
    c.tankCapacity[0] = c.tankCapacity[1] = d.tankCapacity;
    c.fastGunRate[0] = static_cast<int16_t>(d.fastGunRate / f);
    // The remainder of the division above, in 256ths, so that slow rates are not lost to rounding:
    // 100 a second at 30 ticks is 3 whole and 85/256 a tick.
    c.fastGunRate[1] = static_cast<int16_t>((d.fastGunRate % f) * 256 / f);
    c.slowGunRate[0] = static_cast<int16_t>(d.slowGunRate / f);
    c.slowGunRate[1] = static_cast<int16_t>((d.slowGunRate % f) * 256 / f);
    c.muzzleSpeed = static_cast<int16_t>(d.muzzleSpeed / f);
    c.touchdownHeight = d.touchdownHeight;
    c.legPoints = d.layout.legPoints;
    c.legExtensionPoints = d.layout.legExtensionPoints;
}

int16_t Abs16(int32_t v) {
    return static_cast<int16_t>(v < 0 ? -v : v);
}

// The cast is not checked, so the aircraft must be a CTypedAircraft. That holds for the
// coefficient functions, which the constructor below installs on its own object; they receive it
// as a plain CAircraft.
const AircraftTypeDescriptor& TypeOf(const CAircraft* a) {
    return static_cast<const CTypedAircraft*>(a)->type;
}

// The thick wing: the Zev's tables and buffet, the speed brake's drag whole.
void ThickWing(CAircraft* a, int32_t t, int16_t* lift, int16_t* drag) {
    const AircraftTypeDescriptor& d = TypeOf(a);
    // On the scale where 1092 is 6 degrees, the first angle here is 10 degrees, so this wing
    // starts to buffet later than the fighter wing.
    WingBuffet(a, t, 1820, 4005, 2184);
    *lift = Interpolate(kWingLift, t);
    *drag = static_cast<int16_t>(Interpolate(kWingDrag, t) + a->speedBrakeDrag);
    // Flaps add lift by their size whatever their sign: a flap value of -64 with flapLift 2457
    // adds 64 * 2457 / 128 = 1228. Their drag is not counted here.
    if (a->flaps != 0)
        *lift = static_cast<int16_t>(*lift + Abs16(a->flaps) * d.flapLift / 128);
}

// The fighter wing: the tail tables with the lift doubled, buffet from 6
// degrees, a quarter of the speed brake's drag.
void FighterWing(CAircraft* a, int32_t t, int16_t* lift, int16_t* drag) {
    const AircraftTypeDescriptor& d = TypeOf(a);
    WingBuffet(a, t, 1092, 2549, 1456);
    *lift = static_cast<int16_t>(Interpolate(kTailLift, t) * 2);
    *drag = static_cast<int16_t>(Interpolate(kTailDrag, t) + a->speedBrakeDrag / 4);
    // The flap lift is added after the doubling and so is not doubled itself. It follows the same
    // rule as on the thick wing.
    if (a->flaps != 0)
        *lift = static_cast<int16_t>(*lift + Abs16(a->flaps) * d.flapLift / 128);
}

// The aileron's share of a wing's angle: a fixed share on the thick wing,
// fading toward 1323 knots on the fighter wing.
int32_t AileronAngle(const CAircraft* a) {
    const AircraftTypeDescriptor& d = TypeOf(a);
    // The thick wing's share does not depend on speed: aileron 100 with factor 8 turns the wing's
    // angle by 800.
    if (d.wing == WingFamily::kThick)
        return a->aileron * d.aileronFactor;
    // The speed at which the share reaches zero, in the units of the airspeed word. It is tested
    // for zero because it is the divisor below.
    const int32_t k = PerTick(kWideRadius);
    if (k == 0)
        return 0;
    // The share falls in a straight line with speed: aileron 100 with factor 8 gives 800 at rest
    // and 600 at a quarter of k. Multiplying before the division keeps the fraction from being
    // lost.
    return a->aileron * (k - a->airspeed) * d.aileronFactor / k;
}

void Wing(CAircraft* a, int32_t t, int16_t* lift, int16_t* drag) {
    if (TypeOf(a).wing == WingFamily::kThick)
        ThickWing(a, t, lift, drag);
    else
        FighterWing(a, t, lift, drag);
}

} // namespace

const AircraftTypeDescriptor* FindAircraftType(const char* name) {
    // A null name is caught here because strcmp() may not be given one.
    if (!name)
        return nullptr;
    for (const AircraftTypeDescriptor& d : kAircraftTypes) {
        // The match is exact, upper and lower case included: "MIG29" is found and "Mig29" is not.
        // The pointer returned is to the table's own row, as TypeIndex() needs.
        if (std::strcmp(d.name, name) == 0)
            return &d;
    }
    return nullptr;
}

// Only looks the block up and does not fill it: before the first aircraft of the type is built in
// a run, every figure in it is zero.
const AircraftTypeConstants& TypeConstants(const AircraftTypeDescriptor& type) {
    return gConstants[TypeIndex(type)];
}

CTypedAircraft::CTypedAircraft(const AircraftTypeDescriptor& t, DefinitionNode* definition, int32_t id,
                               const Placement& placement)
    : CAircraft(definition, id, placement), type(t) {
    const AircraftTypeDescriptor& d = type;
    AircraftTypeConstants& c = gConstants[TypeIndex(d)];
    // Filled once for each type and run. A change of tick rate or gravity after that does not
    // reach the block until ResetTypeConstants() clears it.
    if (c.fuelFlow == 0)
        FillConstants(d, c);
    // The block is shared by all aircraft of the type and belongs to none of them, so writing
    // through one would change the others.
    constants = &c;

    // The functions go in the order body, left wing, right wing, tail, fin. The order matters:
    // with the wings exchanged, the aileron would roll the aircraft the other way.
    BuildAirframe(d.layout, {&BodyCoefficients, &CTypedAircraft::LeftWingCoefficients,
                             &CTypedAircraft::RightWingCoefficients, &CTypedAircraft::TailCoefficients,
                             &CTypedAircraft::FinCoefficients});

    // Null for the types whose row has no list of its own (MIG29, F16 and C130).
    armament.releaseOrder = d.releaseOrder;
    // In a constructor this runs the version of this class even if a derived class overrides it,
    // so a derived type's own rearming would not take part here.
    Rearm();
    AddFuel(d.layout.initialFuel);
    // Comes last so that the stores and fuel put aboard just above are there when the mass is
    // worked out.
    UpdateMass();
}

int32_t CTypedAircraft::MaxStoreCount(int16_t station, int16_t storeType) {
    // A limit in the row holds for every station and store type alike: 20 for the C5b and B52, and
    // 0 for the B727, which can therefore carry none. Only a negative limit asks the base class,
    // which looks at the station and the store.
    if (type.stationLimit >= 0)
        return type.stationLimit;
    return CAircraft::MaxStoreCount(station, storeType);
}

// Switches the burner and sets the rated thrust of the engines that have one. Types without burner
// engines leave at once, so their switch bit is never set here.
void CTypedAircraft::SetAfterburner(int16_t on) {
    if (type.burnerEngines == 0)
        return;
    const bool burning = (switches & kSwAfterburner) != 0;
    // `on` may be any nonzero value, so it is made a truth value before the comparison. Asking for
    // the state that already holds does nothing, and the engines' thrust is left as it is.
    if (burning == (on != 0))
        return;
    if (on)
        switches |= kSwAfterburner;
    else
        switches = static_cast<uint16_t>(switches & ~kSwAfterburner);
    const int32_t f = TicksPerSecond() > 0 ? TicksPerSecond() : 1;
    const int32_t thrust = on ? type.burnerThrustOn : type.burnerThrustOff;
    for (int i = 0; i < engineCount; ++i) {
        // Thrust is divided by the tick rate twice, as an acceleration is when its time unit
        // changes from seconds to ticks, then scaled down by massShift as the masses are. At 30
        // ticks a second 1710720 becomes 57024, times 8 and over 30 gives 15206, before the shift.
        // The result must fit 16 unsigned bits. Engines whose bit is clear keep their thrust.
        if (type.burnerEngines & (1 << i))
            engines[i].ratedThrust = static_cast<uint16_t>((thrust / f * 8 / f) >> massShift);
    }
    // Called after the switch bit is changed, and only on a real change, so that the faces can
    // follow the new state.
    UpdateAfterburnerFaces();
}

void CTypedAircraft::Rearm() {
    // The base class goes first because the counts below replace what it set; the other way round
    // its own counts would win.
    CAircraft::Rearm();
    // A negative number keeps the rounds from the base class, whereas 0 would empty the gun. Chaff
    // and flares have no such exception and are always overwritten.
    if (type.rearmRounds >= 0)
        gunRounds = static_cast<uint16_t>(type.rearmRounds);
    chaff = static_cast<uint16_t>(type.rearmChaff);
    flares = static_cast<uint16_t>(type.rearmFlares);
}

namespace {

// The C5b made from a definition named "B52" sounds as the B52 does.
bool SoundsAsB52(const CTypedAircraft& a) {
    // The type name is compared first, so the world is asked for the definition's name only for a
    // C5b. With no definition, no world or no text for the atom the answer is false, and the row's
    // own sound is used.
    if (std::strcmp(a.type.name, "C5b") != 0)
        return false;
    const DefinitionNode* d = a.Definition();
    const CWorld* w = TheWorld();
    if (!d || !w)
        return false;
    const char* name = w->AtomText(d->name);
    return name && std::strcmp(name, "B52") == 0;
}

} // namespace

void CTypedAircraft::PlayEngineSound() {
    if (type.engineSound < 0) {
        CAircraft::PlayEngineSound();
        return;
    }
    // The sound block and its function pointer can each be missing, and then no engine sound is
    // selected.
    const zabi::SoundInfo* sound = gEngine.blocks.soundInfo;
    if (sound && sound->SelectEngineSound)
        sound->SelectEngineSound(SoundsAsB52(*this) ? 37 : type.engineSound);
}

void CTypedAircraft::SetEngineSound(int32_t rate) {
    if (type.engineSoundIndex < 0) {
        CAircraft::SetEngineSound(rate);
        return;
    }
    CWarningSounds& w = WarningSounds();
    w.vehicleRate = static_cast<uint32_t>(rate);
    // 6 is the index in the B52's row, as 37 in PlayEngineSound() is its sound. The two methods
    // must make the same exception, or the selected sound and the index would disagree.
    w.vehicleSoundIndex = SoundsAsB52(*this) ? int16_t{6} : type.engineSoundIndex;
}

void CTypedAircraft::PhysicsStep() {
    CAircraft::PhysicsStep();
    // Tested after the base step, so the speed is the one this step produced. Only the B52's row
    // asks for smoke, and at PerTick(1350) or slower it makes none.
    if (!type.exhaustSmoke || airspeed <= PerTick(1350))
        return;
    for (int i = 0; i < engineCount; ++i) {
        EngineRecord& e = engines[i];
        // An engine smokes only while it runs and does not burn; the others are passed over one by
        // one, so a single stopped engine does not end the smoke of the rest.
        if (!(e.flags & kEngRunning) || (e.flags & kEngBurning))
            continue;
        // The counter is passed by address, so it is set again at each step and does not rely on
        // what the last call left in it.
        e.smokeCounter = 1;
        EmitSparks(e.position, &e.smokeCounter, nullptr, 0);
    }
}

// Adds to the sums and does not set them, so the caller must start them off. Only the diagonal of
// the 3 by 3 matrix, places 0, 4 and 8, is touched. A shifted mass of 7740 with K 35156 and scale
// 4 adds 7740 * 35156 / 774 * 4 = 1406240.
void CTypedAircraft::EmptyMassProperties(int32_t* massSum, int32_t inertia[9]) {
    const int32_t m = type.emptyMass >> massShift;
    inertia[0] += m * type.inertiaK[0] / 774 * type.inertiaScale;
    inertia[4] += m * type.inertiaK[1] / 774 * type.inertiaScale;
    inertia[8] += m * type.inertiaK[2] / 774 * type.inertiaScale;
    *massSum += m;
}

int32_t CTypedAircraft::FixedMass() {
    // The mass here is whole, without the massShift that EmptyMassProperties() applies, so the two
    // results can't be mixed without shifting one of them.
    return type.emptyMass + CAircraft::FixedMass();
}

// Reads the type's table with a straight line between entries. For the Mirage, shift 10, a speed
// of 4608 is halfway between entries 4 and 5: 1729 + (1069 - 1729) * 512 / 1024 = 1399.
int32_t CTypedAircraft::TypeTailEffect(int32_t speed) const {
    // A negative speed would give a negative index, so it is read as standing still.
    if (speed < 0)
        speed = 0;
    const int shift = type.tailEffectShift;
    const int32_t i = speed >> shift;
    const uint16_t* e = type.tailEffect;
    // Stops at the last entry, which also keeps e[i + 1] below inside the 16 entries.
    if (i >= 15)
        return e[15];
    const int32_t steps = 1 << shift;
    const int32_t w = speed & (steps - 1);
    return e[i] + (e[i + 1] - e[i]) * w / steps;
}

void CTypedAircraft::LeftWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    // The cast wraps the angle into one full turn: 100 less an aileron share of 200 gives 65436,
    // which is -100 as a 16-bit angle. The right wing adds the same share, so the aileron raises
    // the lift angle on one side as it lowers it on the other.
    Wing(a, static_cast<uint16_t>(t - AileronAngle(a)), lift, drag);
}

void CTypedAircraft::RightWingCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    Wing(a, static_cast<uint16_t>(t + AileronAngle(a)), lift, drag);
    // This concerns the whole aircraft but stands in the right wing's function alone; the left
    // wing has no such step. Above that speed the flap command is cleared each time the right wing
    // is evaluated, so a new command can't last.
    if (a->airspeed > PerTick(54000))
        a->flapCommand = 0;
}

void CTypedAircraft::TailCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    const auto* typed = static_cast<CTypedAircraft*>(a);
    const AircraftTypeDescriptor& d = typed->type;
    const int32_t k = typed->TypeTailEffect(a->airspeed);
    // For the B727, C130, C5b and B52 the trim acts with the elevator on the tail's angle. For the
    // other types it is left out here.
    const int32_t e = d.trimInTail ? a->elevator + a->pitchTrim : a->elevator;
    // The tail's effect scales the elevator's share of the angle: an effect of 1024 with an
    // elevator of 16 takes 1024 * 16 / 128 = 128 off. As the effect falls with speed, the same
    // elevator turns the angle less.
    const auto tt = static_cast<uint16_t>(t - k * e / 128);
    // The damping compares the angle with the last one kept in the aircraft and works on spin.x.
    // The lift and drag below still come from the undamped angle.
    if (d.tailAugmentation && (a->switches & kSwStability))
        DampRate(a, tt, &a->lastTailAngle, a->constants->tailRateLimit, 1, &a->spin.x);
    *lift = Interpolate(kTailLift, tt);
    *drag = Interpolate(kTailDrag, tt);
}

void CTypedAircraft::FinCoefficients(CAircraft* a, BinaryAngle t, int16_t* lift, int16_t* drag) {
    // Either the autopilot or the stability switch is enough for the fin, while the tail above
    // wants the stability switch. The fin has its own last angle and rate limit and works on
    // spin.y.
    if (TypeOf(a).finDamping && (a->switches & (kSwAutopilot | kSwStability)))
        DampRate(a, t, &a->lastFinAngle, a->constants->finRateLimit, 2, &a->spin.y);
    *lift = Interpolate(kTailLift, t);
    *drag = Interpolate(kTailDrag, t);
}

} // namespace sim
