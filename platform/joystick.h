// The joystick: opened at start, read on demand by its two built-ins.
#pragma once

namespace kor {

// Opens the first joystick and sets joy_status; one without a hat is closed
// again (joy_status stays 1).
void joy_open();
void joy_close();
// get_joy_button and get_joy_position.
void add_joystick_builtins();

}  // namespace kor
