// Saving a graphic as a MAP or PCX file, and changing the screen size.
#include <algorithm>
#include <string>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/stop.h"
#include "lib/graphics.h"
#include "lib/palettes.h"
#include "lib/resources.h"
#include "render/palette.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/video.h"

namespace kor {

namespace {

// The three arguments are file, graphic and name. ret(3, 0) sets the result to 0 first, so every
// early return reports 0 and only a finished save sets it to 1. Errors: the code from graph_error,
// 123 when the file cannot be opened, and 100 when the writer or the close fails.
void save_mapcx(bool as_pcx) {
    int32_t file = arg(3, 0), graph = arg(3, 1);
    std::string name = resource_name(arg(3, 2));
    ret(3, 0);
    if (int32_t error = graph_error(file, graph)) {
        e(error);
        return;
    }
    const uint8_t* rec = graph_record(file, graph);
    FILE* f = open_save_file(name.data());
    if (!f) {
        e(123);
        return;
    }
    const uint8_t* pixels = graph_pixels(rec);
    int failed = as_pcx ? graba_PCX(pixels, graph_width(rec), graph_height(rec), f)
                        : graba_MAP(pixels, graph_width(rec), graph_height(rec), f);
    // A failing close also counts as a failed save, so a write that never reached the disk is
    // reported as error 100.
    if (std::fclose(f) != 0) failed = 1;
    if (failed) {
        e(100);
        return;
    }
    pila[sp] = 1;
}

void save_map() { save_mapcx(false); }
void save_pcx() { save_mapcx(true); }

void set_mode() {
    int32_t mode = arg(1, 0);
    ret(1, 0);
    // A mode number packs width * 1000 + height, so 320200 gives 320 x 200. A matching code in the
    // first 32 (width, height, code) triples of the listed video modes overrides that split.
    int32_t width = mode / 1000, height = mode % 1000;
    int32_t listed = std::min(M(g_num_video_modes), 32);
    for (int32_t k = 0; k < listed; k++) {
        int32_t entry = g_video_modes + 3 * k;
        if (M(entry + 2) == mode) {
            width = M(entry);
            height = M(entry + 1);
            break;
        }
    }
    // To black at once, before the picture changes size.
    dacout_r = dacout_g = dacout_b = 64;
    dacout_speed = 8;
    // The fade advances only as the palette is recomputed and the screen presented, so this loop
    // keeps presenting until the fade has finished.
    while (fade_pending()) {
        set_paleta();
        set_dac();
        volcadosdl(copia);
    }
    vga_an = width;
    vga_al = height;
    // alloc_screen sizes the screen from vga_an and vga_al, so they must be set first. Running out
    // of memory ends the engine through exer.
    if (!alloc_screen()) exer("no memory for a screen of " + std::to_string(width) + " x " + std::to_string(height));
    init_volcado();
    svmode();
    dacout_speed = 0;
    set_dac();
    stop_all_windows();  // scroll and mode-7 windows were cut for the old size
    // Region 0 is reset to cover the whole new screen.
    region[0] = {0, vga_an, 0, vga_al};
    fade_on();
}

}  // namespace

void add_screen_builtins() {
    set_builtin(36, set_mode);
    set_builtin(140, save_pcx);
    set_builtin(151, save_map);
}

}  // namespace kor
