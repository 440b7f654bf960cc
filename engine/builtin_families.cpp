// The one list of built-in families: adding a family adds a line here.
#include "core/builtins.h"
#include "core/scheduler.h"
#include "engine/frame.h"
#include "engine/run.h"
#include "lib/calculate.h"
#include "lib/files.h"
#include "lib/graphics.h"
#include "lib/maths.h"
#include "lib/palettes.h"
#include "media/media.h"
#include "mode8/mode8.h"
#include "lib/string_builtins.h"
#include "pathfind/pathfind.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "render/collision.h"
#include "render/mode7.h"
#include "render/sprite.h"
#include "render/texts.h"

namespace kor {

// Installs the built-in families by calling each family's add function once, in the fixed order
// listed below, so a new family needs one more call here.
void install_builtins() {
    // Comes before every add call, so the families are added to whatever state reset_builtins
    // leaves, not on top of an earlier call of install_builtins.
    reset_builtins();
    add_process_builtins();
    add_keyboard_builtins();
    add_frame_builtins();
    add_joystick_builtins();
    add_graphics_builtins();
    add_palette_builtins();
    add_draw_builtins();
    add_scroll_builtins();
    add_mode7_builtins();
    add_maths_builtins();
    add_collision_builtins();
    add_path_builtins();
    add_file_builtins();
    add_screen_builtins();
    add_calculate_builtin();
    add_media_builtins();
    add_mode8_builtins();
    add_text_builtins();
    add_drawing_builtins();
    // This is the last family added, and no other work follows.
    add_string_builtins();
}

}  // namespace kor
