// Joysticks, read the way the old multimedia joystick interface reports
// them: numbered devices with capabilities (axis ranges, buttons, hat) and
// positions of up to six axes X, Y, Z, R, U and V, a button mask and a
// point-of-view hat in hundredths of a degree.
//
// The SDL back end reports each SDL joystick with axes from 0 to 65535 (SDL's
// axis value + 32768), SDL axes 0 to 5 as X, Y, Z, R, U, V, the first 32
// buttons and the first hat.  Tests use FakeJoysticks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct _SDL_Joystick;

namespace plat {

// Capability flags.
enum JoyCapsFlags : uint32_t {
    kJoyHasZ = 0x01,
    kJoyHasR = 0x02,
    kJoyHasU = 0x04,
    kJoyHasV = 0x08,
    kJoyHasPov = 0x10,
    kJoyPov4Dir = 0x20,
    kJoyPovContinuous = 0x40,
};

// Hat positions in hundredths of a degree, clockwise from forward.
inline constexpr uint32_t kJoyPovForward = 0, kJoyPovRight = 9000, kJoyPovBackward = 18000, kJoyPovLeft = 27000;
inline constexpr uint32_t kJoyPovCentered = 0xFFFF;

struct JoyCaps {
    std::string name;
    uint32_t xMin = 0, xMax = 65535, yMin = 0, yMax = 65535, zMin = 0, zMax = 65535;
    uint32_t rMin = 0, rMax = 65535, uMin = 0, uMax = 65535, vMin = 0, vMax = 65535;
    uint32_t numButtons = 0, maxButtons = 32;
    uint32_t numAxes = 2, maxAxes = 6;
    uint32_t caps = 0;  // JoyCapsFlags
};

// The basic reading: three axes and the first four buttons.
struct JoyPosition {
    uint32_t x = 0, y = 0, z = 0, buttons = 0;
};

// The extended reading: six axes, 32 buttons, the hat.
struct JoyPositionEx {
    uint32_t x = 0, y = 0, z = 0, r = 0, u = 0, v = 0;
    uint32_t buttons = 0;       // bit i: button i + 1 held
    uint32_t buttonNumber = 0;  // how many buttons are held
    uint32_t pov = kJoyPovCentered;
};

class JoystickSystem {
public:
    virtual ~JoystickSystem() = default;
    // The number of joystick ids the system takes (0 to count - 1).
    virtual uint32_t DeviceCount() = 0;
    // False when no joystick answers at that id.
    virtual bool GetCaps(uint32_t id, JoyCaps& caps) = 0;
    virtual bool GetPosition(uint32_t id, JoyPosition& pos) = 0;
    virtual bool GetPositionEx(uint32_t id, JoyPositionEx& pos) = 0;
};

// The program's joysticks: SDL's unless a test installed others.
JoystickSystem& CurrentJoysticks();
// Installs a joystick system (not owned); null restores SDL's.
void SetCurrentJoysticks(JoystickSystem* system);

// The arithmetic of the joystick input.
// Half the range of an axis: (max - min) * 0.5, truncated.
uint32_t AxisHalfRange(uint32_t min, uint32_t max);
// A record channel from a position: (position - half) * 127 / half, signed
// and truncated toward zero, kept within -127..127.  An axis whose range is
// empty (half range 0) reads 0 instead of dividing by zero.
int32_t AxisChannel(uint32_t position, uint32_t halfRange);
// An SDL axis value (-32768..32767) in an axis range min..max.
uint32_t ScaleSdlAxis(int16_t value, uint32_t min, uint32_t max);

// Joysticks for tests: devices added by id, positions set by hand, and
// failures on demand.
class FakeJoysticks final : public JoystickSystem {
public:
    struct Device {
        JoyCaps caps;
        JoyPositionEx position;
        bool answersBasic = true;     // GetPosition succeeds
        bool answersExtended = true;  // GetPositionEx succeeds
        uint32_t polls = 0;           // readings taken
    };

    Device& Add(uint32_t id, JoyCaps caps);
    Device* Find(uint32_t id);
    void Remove(uint32_t id) { devices_.erase(id); }

    uint32_t DeviceCount() override { return 16; }
    bool GetCaps(uint32_t id, JoyCaps& caps) override;
    bool GetPosition(uint32_t id, JoyPosition& pos) override;
    bool GetPositionEx(uint32_t id, JoyPositionEx& pos) override;

private:
    std::map<uint32_t, Device> devices_;
};

// SDL back end: initialises SDL's joystick subsystem while it lives.  Joystick
// id n is SDL's device index n.
class SdlJoysticks final : public JoystickSystem {
public:
    SdlJoysticks();
    ~SdlJoysticks() override;
    SdlJoysticks(const SdlJoysticks&) = delete;
    SdlJoysticks& operator=(const SdlJoysticks&) = delete;

    uint32_t DeviceCount() override { return 16; }
    bool GetCaps(uint32_t id, JoyCaps& caps) override;
    bool GetPosition(uint32_t id, JoyPosition& pos) override;
    bool GetPositionEx(uint32_t id, JoyPositionEx& pos) override;
    bool available() const { return initialised_; }

private:
    _SDL_Joystick* Open(uint32_t id);

    bool initialised_ = false;
    std::map<uint32_t, _SDL_Joystick*> open_;
};

} // namespace plat
