/*
 * Turns SDL controller events into key entries by way of the seat logic, which decides what a
 * button or stick change means for the seat its pad drives. One file-wide state holds both the
 * open SDL handles and the seat logic's own record; they share SDL's joystick instance id as key,
 * so plugging in and unplugging must update both. No lock guards that state, so calls must not
 * overlap.
 */
#include "hosts/window/gamepads.h"

#include <map>
#include <optional>

#include "keyentry/key_entry.h"
#include "seats/arena_view.h"
#include "seats/pads.h"

namespace window {

namespace {

struct Gamepads {
    seats::Pads seats;
    // Each handle here holds one SDL reference, given back on removal or in CloseGamepads.
    std::map<SDL_JoystickID, SDL_GameController*> open;
};
Gamepads gamepads;

// Unmapped buttons become Other instead of being dropped, so the seat logic still hears of them.
seats::PadButton ButtonOf(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return seats::PadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return seats::PadButton::B;
        case SDL_CONTROLLER_BUTTON_START:
            return seats::PadButton::Start;
        case SDL_CONTROLLER_BUTTON_BACK:
            return seats::PadButton::Back;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return seats::PadButton::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return seats::PadButton::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return seats::PadButton::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return seats::PadButton::Right;
        default:
            return seats::PadButton::Other;
    }
}

// A pad's key, as every device's: into the keyboard entry, or in a room to the server.
void Post(const std::optional<key_entry::Entry>& entry) {
    if (entry) key_entry::Press(*entry);
}

}  // namespace

void SetUpGamepads(const seats::SeatOptions& options) {
    seats::SetUpPads(gamepads.seats, options);
}

bool HandleGamepadEvent(const SDL_Event& event, const pc::Video& shown) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // For this event `which` is a device index, good only for opening; the later events
            // carry the instance id, hence the lookup below.
            SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
            if (controller == nullptr) return true;
            const SDL_JoystickID id =
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            // A repeated add must not connect the pad twice, nor keep a second reference that the
            // single close on removal would leave behind.
            if (gamepads.open.count(id) != 0) {
                SDL_GameControllerClose(controller);  // already open: opening counts references
                return true;
            }
            gamepads.open[id] = controller;
            seats::ConnectPad(gamepads.seats, id);
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const auto it = gamepads.open.find(event.cdevice.which);
            if (it != gamepads.open.end()) {
                SDL_GameControllerClose(it->second);
                gamepads.open.erase(it);
            }
            // Runs even when no handle was found, as for a pad that could not be opened.
            seats::DisconnectPad(gamepads.seats, event.cdevice.which);
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            Post(seats::PadButtonChanged(
                gamepads.seats, event.cbutton.which, ButtonOf(event.cbutton.button),
                event.type == SDL_CONTROLLERBUTTONDOWN, seats::ShowsArena(shown)));
            return true;
        case SDL_CONTROLLERAXISMOTION:
            // Other axes give no key but still count as handled.
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                Post(seats::PadStickMoved(gamepads.seats, event.caxis.which, seats::PadAxis::X,
                                          event.caxis.value, seats::ShowsArena(shown)));
            else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                Post(seats::PadStickMoved(gamepads.seats, event.caxis.which, seats::PadAxis::Y,
                                          event.caxis.value, seats::ShowsArena(shown)));
            return true;
        default:
            return false;
    }
}

void CloseGamepads() {
    for (auto& [id, controller] : gamepads.open)
        SDL_GameControllerClose(controller);
    // The handles are dangling once closed; clearing makes a second call do nothing.
    gamepads.open.clear();
}

}  // namespace window
