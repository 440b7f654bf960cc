/*
 * Drives the whole run. interprete installs the built-ins and initialises every subsystem, then
 * calls mainloop once per frame until no process remains, a stop key combination or alt_x ends it,
 * or the frame limit is reached. finalizacion then fades the palette and shuts down. Each mainloop
 * frame runs frame_start, executes every process the scheduler picks, then runs frame_end and
 * reaches a save-state boundary.
 */
#include "engine/run.h"

#include <cstring>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/options.h"
#include "core/scheduler.h"
#include "core/stop.h"
#include "core/vm.h"
#include "engine/frame.h"
#include "engine/launcher.h"
#include "engine/save_state.h"
#include "lib/files.h"
#include "lib/graphics.h"
#include "lib/maths.h"
#include "lib/palettes.h"
#include "lib/resources.h"
#include "media/media.h"
#include "mode8/mode8.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/os.h"
#include "platform/system.h"
#include "render/mode7.h"
#include "render/palette.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/texts.h"
#include "render/video.h"

namespace kor {

namespace {

// Defaults of the predefined global records the engine sets at start.
void set_global_defaults() {
    for (int32_t k = g_dirinfo; k < g_fileinfo; k++) mem[k] = 0;
    int32_t* mouse = mem + g_mouse;
    mouse[mo_x] = vga_an / 2;
    mouse[mo_y] = vga_al / 2;
    // Higher depth is painted first, so with these defaults scroll windows (512) go under mode-7
    // windows (256), and the pointer (-512) is drawn over both.
    mouse[mo_z] = -512;
    mouse[mo_size] = 100;
    mouse[mo_cursor] = 2;
    for (int n = 0; n < 10; n++) {
        int32_t* scroll = mem + g_scroll + n * scroll_len;
        scroll[sc_z] = 512;
        scroll[sc_ratio] = 200;
        scroll[sc_inner_region] = -1;
        scroll[sc_outer_region] = -1;
        int32_t* m7 = mem + g_m7 + n * m7_len;
        m7[m7_z] = 256;
        m7[m7_height] = 32;
        m7[m7_distance] = 64;
        m7[m7_focus] = 256;
        mem[g_m8 + n * m8_len + m8_z] = 256;
    }
}

}  // namespace

void inicializacion() {
    clear_saved_stacks();
    iloc = mem[h_locals_template];
    iloc_pub_len = mem[h_public_len];
    inicio_privadas = iloc_pub_len;
    // The record length must be known before lay_out_records places the records.
    iloc_len = static_cast<int32_t>(iloc_len_for(mem));
    vga_an = 320, vga_al = 200;  // every run starts in this mode
    if (!alloc_screen()) exer("no memory for the screen");
    procesos = 1;
    lay_out_records();
    init_sprites();
    reset_windows();
    // The painters are installed before anything can compose a frame.
    install_painters();
    init_graphics();
    init_maths();
    init_texts();
    build_video_modes();
    svmode();
    init_mouse();
    // A black palette that fades in over the first frames.
    std::memset(paleta, 0, sizeof paleta);
    dacout_r = dacout_g = dacout_b = 0;
    now_dacout_r = now_dacout_g = now_dacout_b = 64;
    dacout_speed = 8;
    activar_paleta = 0;
    set_dac();
    set_global_defaults();
    frame_reset();
    init_sin_cos();
    install_system_palette();
    busca_packfile();
    init_files();
    InitSound();
    Init_CD();
    init_volcado();
    reset_mode8();
    alt_x = false;
}

void mainloop() {
    restart_picks();
    if (splash_pending()) {  // only input is read while the start-up picture stays
        tecla();
        platform_sleep(10);
        return;
    }
    if (opt.pause_unfocused && window_away()) {
        pause_while_away();
        return;
    }
    error_vpe = 0;
    frame_start();
    // Captured before the processes run, so frame_end works with the dump and restore types in
    // force when the frame began.
    old_dump_type = mem[g_dump_type];
    old_restore_type = mem[g_restore_type];
    while ((ide = pick_process()) != 0) {
        // A process holding 100 or more sits this frame out and pays 100; for example, 250 skips
        // now and keeps 150.
        if (M(ide + _frame_percent) >= 100) {
            M(ide + _frame_percent) -= 100;
            M(ide + _executed) = 1;
            continue;
        }
        id = ide;
        ip = M(ide + _resume_ip);
        carga_pila(ide);
        nucleo_exec();
        id = ide;
    }
    frame_end();
    raise_error_vpe();
    if (opt.frames >= 0 && frame_count >= opt.frames) alt_x = true;
    state_boundary();
}

void finalizacion() {
    dacout_r = dacout_g = dacout_b = 64;
    dacout_speed = 4;
    // The palette is stepped toward the targets set above and shown after each step until the fade
    // ends.
    while (fade_pending()) {
        set_paleta();
        set_dac();
        volcadosdl(copia);
    }
    vpe_fin();
    rvmode();
    kbdReset();
    closefiles();
}

void interprete() {
    install_builtins();
    inicializacion();
    reset_state_player();
    state_boundary();
    // A frame limit of 0 ends the run before the first frame.
    if (opt.frames == 0) alt_x = true;
    while (procesos != 0 && !(kbdFLAGS[1] && kbdFLAGS[29]) && !alt_x) mainloop();
    finalizacion();
}

}  // namespace kor
