// Gamepads through SDL's real event path: virtual controllers plugged in, buttons and sticks
// moved, SDL's events handed to the window's handler, and the keys that reach the buffer read.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "hosts/window/gamepads.h"
#include "keyentry/key_entry.h"
#include "platform/devices/machine.h"

namespace {

using Keys = std::vector<pc::BiosKey>;

struct Gamepads : ::testing::Test {
    pc::Video arena, menu;
    std::vector<int> attached;

    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");  // only the virtual pads
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        key_entry::Reset();
        pc::machine.keyboard.Clear();
        // The arena as a match shows it: graphics with the four walls.
        arena.mode = pc::VideoMode::Graphics;
        for (int y = 0; y < pc::kScreenHeight; ++y)
            for (int x = 0; x < pc::kScreenWidth; ++x)
                if (x <= 2 || x >= 638 || (y >= 16 && y <= 18) || y >= 478)
                    arena.pixels[static_cast<std::size_t>(y * pc::kScreenWidth + x)] = 15;
        menu.mode = pc::VideoMode::Graphics;
    }
    void TearDown() override {
        for (int i = static_cast<int>(attached.size()) - 1; i >= 0; --i)
            SDL_JoystickDetachVirtual(i);
        Pump(menu);
        window::CloseGamepads();
    }

    void Start(const seats::SeatOptions& options) { window::SetUpGamepads(options); }

    // A pad with every button and axis of a game controller; returns its joystick.
    SDL_Joystick* Plug() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        attached.push_back(index);
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        Pump(menu);
        return joystick;
    }

    void Pump(const pc::Video& shown) {
        SDL_Event event;
        SDL_PumpEvents();
        while (SDL_PollEvent(&event))
            window::HandleGamepadEvent(event, shown);
    }
    void Button(SDL_Joystick* pad, SDL_GameControllerButton button, const pc::Video& shown) {
        SDL_JoystickSetVirtualButton(pad, button, 1);
        Pump(shown);
        SDL_JoystickSetVirtualButton(pad, button, 0);
        Pump(shown);
    }
    void Stick(SDL_Joystick* pad, int x, int y, const pc::Video& shown) {
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x));
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(y));
        Pump(shown);
    }

    // The keys that entered the buffer, as (character, scan code).
    std::vector<pc::BiosKey> Entered() {
        key_entry::EnterPosted();
        std::vector<pc::BiosKey> keys;
        while (auto key = pc::machine.keyboard.Pop())
            keys.push_back(*key);
        return keys;
    }
};

constexpr pc::BiosKey kEnter{'\r', 0x1C}, kEsc{0x1B, 0x01}, kBackspace{8, 0x0E};

TEST_F(Gamepads, TheFirstPadDrivesCycleOneOnePressForEachChangeOfDirection) {
    Start({});
    SDL_Joystick* pad = Plug();
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, arena);
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, arena);  // pressed again: a new press
    Stick(pad, 30000, 0, arena);                          // right
    Stick(pad, 25000, 3000, arena);                       // still right: nothing
    Stick(pad, 2000, -31000, arena);                      // up
    Stick(pad, 0, 0, arena);                              // centred: nothing
    Stick(pad, 6000, 6000, arena);                        // inside the dead zone: nothing
    Button(pad, SDL_CONTROLLER_BUTTON_A, arena);
    Button(pad, SDL_CONTROLLER_BUTTON_B, arena);
    Button(pad, SDL_CONTROLLER_BUTTON_START, arena);
    Button(pad, SDL_CONTROLLER_BUTTON_BACK, arena);
    EXPECT_EQ(Entered(), (Keys{{'s', 0x1F},
                               {'s', 0x1F},
                               {'f', 0x21},
                               {'e', 0x12},
                               {'q', 0x10},
                               {'a', 0x1E},
                               kEnter,
                               kEsc}));
}

TEST_F(Gamepads, OutsideAMatchButtonsPressOnlyHarmlessKeys) {
    Start({});
    SDL_Joystick* pad = Plug();
    Button(pad, SDL_CONTROLLER_BUTTON_A, menu);
    Button(pad, SDL_CONTROLLER_BUTTON_X, menu);
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, menu);
    Stick(pad, 0, 32000, menu);
    Button(pad, SDL_CONTROLLER_BUTTON_START, menu);
    EXPECT_EQ(Entered(), (Keys{kBackspace, kBackspace, kEnter}));
}

TEST_F(Gamepads, PadsTakeTheirSeatsInOrderOrAsAssigned) {
    seats::SeatOptions options;
    options.bots = {{1, seats::Level::Hard}};
    options.pads = {{3, 2}};
    Start(options);
    SDL_Joystick* first = Plug();   // pad 1: the first free seat, 2 (the bot has 1)
    SDL_Joystick* second = Plug();  // pad 2: cycle 3, as assigned
    Button(first, SDL_CONTROLLER_BUTTON_DPAD_UP, arena);
    Button(second, SDL_CONTROLLER_BUTTON_DPAD_UP, arena);
    Button(second, SDL_CONTROLLER_BUTTON_A, arena);
    EXPECT_EQ(Entered(), (Keys{{'8', 0x48}, {0, 0x48}, {0, 0x52}}));

    // Unplugged and plugged again, the first pad gets its number and seat back.
    SDL_JoystickDetachVirtual(0);
    attached.erase(attached.begin());
    Pump(menu);
    SDL_Joystick* again = Plug();
    Button(again, SDL_CONTROLLER_BUTTON_DPAD_DOWN, arena);
    EXPECT_EQ(Entered(), (Keys{{'5', 0x4C}}));
}

}  // namespace
