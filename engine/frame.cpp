/*
 * Runs the engine's side of every frame around the processes: frame_start reads input, advances
 * the timers and waits in pace() until the frame is due, and frame_end restores the background,
 * composes the layers farthest first through the installed painters, steps the palette, marks
 * changed areas and dumps the picture. The clock reloj counts hundredths and is fed by the
 * platform's ticks or, in unpaced runs, by virtual_reloj, which pace() moves straight to each due
 * time. A late frame may set saltar_volcado so that frame_end draws nothing. The timing state is
 * saved and reloaded with save states.
 */
#include "engine/frame.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/options.h"
#include "core/scheduler.h"
#include "core/state_io.h"
#include "core/vm.h"
#include "media/media.h"
#include "platform/input_script.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/system.h"
#include "render/palette.h"
#include "render/video.h"

namespace kor {

int32_t reloj, ultimo_reloj;
uint32_t o_reloj;
double ireloj, freloj;
int32_t dfps, max_saltos, volcados_saltados, saltar_volcado;
float ffps;
int32_t old_dump_type, old_restore_type;
int64_t frame_count;
int64_t paused_ticks;
bool virtual_clock;
double virtual_reloj;
LayerPainters painters;

namespace {

uint32_t raw_reloj() {
    if (virtual_clock) return static_cast<uint32_t>(static_cast<uint64_t>(virtual_reloj));
    return static_cast<uint32_t>(platform_ticks() / 10);
}

// Keeps the low 32 bits as two's complement, so 2147483648 becomes -2147483648 and sums past the
// int32 range wrap instead of being undefined.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The clock value a frame is due at (freloj, truncated).
int32_t due_time() {
    return wrap(static_cast<int64_t>(std::clamp(freloj, -4.0e18, 4.0e18)));
}

template <class F>
void for_each_record(F f) {
    for (int64_t r = id_start; r <= id_end; r += iloc_len) f(static_cast<int32_t>(r));
}

void pace() {
    int32_t now = get_reloj();
    // Late by more than a third of a period: at 24 fps (a period of about 4.17), freloj 100 and
    // now 102 count as late, since 102 > 101.39.
    if (now > freloj + ireloj / 3) {
        // While skips remain, the drawing is dropped and the schedule kept so later frames can
        // catch up; after max_saltos skips in a row the schedule restarts one period from now.
        // With max_saltos 0 nothing is ever skipped.
        if (volcados_saltados < max_saltos) {
            volcados_saltados++;
            saltar_volcado = 1;
            freloj += ireloj;
        } else {
            freloj = now + ireloj;
            volcados_saltados = 0;
            saltar_volcado = 0;
        }
        return;
    }
    int32_t due = due_time();
    // The virtual clock jumps to freloj instead of sleeping, which makes its truncated reading
    // equal the due time; the get_reloj call folds that jump into reloj.
    if (virtual_clock) {
        if (get_reloj() < due) {
            virtual_reloj = std::max(virtual_reloj, freloj);
            get_reloj();
        }
    } else {
        // The sleep is worked out from the first reading and clamped to 0..1000, and the loop
        // rereads the clock after each sleep.
        int64_t pause = int64_t{due} - now - 1;
        while (get_reloj() < due) platform_sleep(static_cast<uint32_t>(std::clamp<int64_t>(pause, 0, 1000)));
    }
    volcados_saltados = 0;
    saltar_volcado = 0;
    freloj += ireloj;
}

// ---- composition -----------------------------------------------------------

enum class Kind { none, process, m7, scroll, texts, drawings, mouse };
struct Layer {
    Kind kind;
    int32_t index;
};

bool m7_painted[10], scroll_painted[10], texts_painted, drawings_painted, mouse_painted;
int32_t mouse_box[4] = {0, 0, -1, 0};

int32_t m7_depth(int n) { return mem[g_m7 + n * m7_len + m7_z]; }
int32_t scroll_depth(int n) { return mem[g_scroll + n * scroll_len + sc_z]; }

// The processes to paint, farthest first and in record order on equal
// depth: painting changes no depth, so one sort per frame gives the order
// a scan for the farthest unpainted process would find each time.
std::vector<int32_t> depth_order;
size_t depth_next;

// paint sets _executed to 1, which is how a painted record drops out of the depth order.
bool paints_as_process(int32_t r) {
    int32_t status = M(r + _status);
    return (status == 2 || status == 4) && M(r + _ctype) == 0 && M(r + _executed) == 0;
}

void sort_processes() {
    depth_order.clear();
    for_each_record([](int32_t r) {
        if (paints_as_process(r) && M(r + _z) > INT32_MIN) depth_order.push_back(r);
    });
    std::stable_sort(depth_order.begin(), depth_order.end(),
                     [](int32_t a, int32_t b) { return M(a + _z) > M(b + _z); });
    depth_next = 0;
}

// The farthest layer not yet painted. On equal depth the later kinds win:
// processes, mode-7 windows, scroll windows, texts, mouse, primitives.
Layer next_layer() {
    int32_t max = INT32_MIN, rect[4];
    Layer next{Kind::none, 0};
    // depth_next only moves forward, so the sorted order is walked once per frame.
    while (depth_next < depth_order.size() && !paints_as_process(depth_order[depth_next]))
        depth_next++;
    if (depth_next < depth_order.size()) {
        int32_t r = depth_order[depth_next];
        max = M(r + _z);
        next = {Kind::process, r};
    }
    // The >= tests let a later kind win a tie, so a mode-7 window at the same depth as a process
    // is painted before it.
    for (int n = 0; n < 10; n++) {
        if (!m7_painted[n] && painters.m7_window(n, rect) && m7_depth(n) >= max) {
            max = m7_depth(n);
            next = {Kind::m7, n};
        }
    }
    for (int n = 0; n < 10; n++) {
        if (!scroll_painted[n] && painters.scroll_window(n, rect) && scroll_depth(n) >= max) {
            max = scroll_depth(n);
            next = {Kind::scroll, n};
        }
    }
    // max starts at INT32_MIN, so the texts, the pointer and the primitives are each painted once
    // per frame whatever their depth, while windows take part only when reported active.
    if (!texts_painted && mem[g_text_z] >= max) {
        max = mem[g_text_z];
        next = {Kind::texts, 0};
    }
    int32_t mouse_z = (mem + g_mouse)[mo_z], draw_z = mem[g_draw_z];
    if (!mouse_painted && mouse_z >= max) {
        // Primitives beat the pointer on a tie: with both at -512, the primitives are painted
        // first, then the pointer.
        next = {!drawings_painted && draw_z >= mouse_z ? Kind::drawings : Kind::mouse, 0};
    } else if (!drawings_painted && draw_z >= max) {
        next = {Kind::drawings, 0};
    }
    return next;
}

void paint(Layer layer) {
    switch (layer.kind) {
        case Kind::drawings:
            if (painters.drawings_in_use()) painters.drawings();
            drawings_painted = true;
            break;
        case Kind::mouse: {
            readmouse();
            int32_t running = v_function;
            v_function = -1;  // errors while drawing the pointer are ignored
            painters.mouse(mouse_box);
            v_function = running;
            mouse_painted = true;
            break;
        }
        case Kind::texts:
            if (painters.texts_in_use()) {
                // Each string in nullstring gets its first byte cleared, so it reads as empty
                // while the texts are painted.
                for (int32_t s : nullstring) MB(byte_addr(s, 0)) = 0;
                painters.texts(0);
            }
            texts_painted = true;
            break;
        case Kind::scroll:
            scroll_painted[layer.index] = true;
            painters.scroll(layer.index);
            break;
        case Kind::m7:
            painters.m7(layer.index);
            m7_painted[layer.index] = true;
            break;
        case Kind::process:
            // The sprite painter works on ide; the record is marked painted even when neither
            // graph is positive.
            ide = layer.index;
            if (M(ide + _graph) > 0 || M(ide + _xgraph) > 0) painters.sprite();
            M(ide + _executed) = 1;
            break;
        case Kind::none: break;
    }
}

void compose() {
    for_each_record([](int32_t r) {
        // A _box_x1 of -1 means not drawn, so mark_drawn skips records whose box the sprite
        // painter did not fill in.
        M(r + _executed) = 0;
        M(r + _box_x1) = -1;
    });
    std::fill(std::begin(m7_painted), std::end(m7_painted), false);
    std::fill(std::begin(scroll_painted), std::end(scroll_painted), false);
    texts_painted = drawings_painted = mouse_painted = false;
    mouse_box[2] = -1;
    sort_processes();
    for (Layer l = next_layer(); l.kind != Kind::none; l = next_layer()) paint(l);
}

// An inclusive box as a changed rectangle.
void mark_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // For example, x0 10 and x1 19 give a width of 10; the 64-bit subtraction avoids overflow
    // before wrap.
    volcado_parcial(x0, y0, wrap(int64_t{x1} - x0 + 1), wrap(int64_t{y1} - y0 + 1));
}

// Marks where this frame drew: process boxes, windows, the pointer and the
// texts up to slot `last_text`.
void mark_drawn(int last_text) {
    for_each_record([](int32_t r) {
        if (M(r + _box_x1) != -1) mark_box(M(r + _box_x0), M(r + _box_y0), M(r + _box_x1), M(r + _box_y1));
    });
    int32_t rect[4];
    for (int n = 0; n < 10; n++) {
        if (painters.m7_window(n, rect)) volcado_parcial(rect[0], rect[1], rect[2], rect[3]);
        if (painters.scroll_window(n, rect)) volcado_parcial(rect[0], rect[1], rect[2], rect[3]);
    }
    if (mouse_box[2] != -1) mark_box(mouse_box[0], mouse_box[1], mouse_box[2], mouse_box[3]);
    painters.mark_texts(last_text);
}

void restore_background() {
    int32_t type = mem[g_restore_type], rect[4];
    bool scroll_covers = painters.scroll_window(0, rect) && rect[0] == 0 && rect[1] == 0 &&
                         rect[2] == vga_an && rect[3] == vga_al;
    // Only restore types 0 and 1 restore, and not when scroll window 0 covers the whole screen
    // exactly.
    if ((type != 0 && type != 1) || scroll_covers) return;
    // The copy method follows the restore type the frame began with: type 0 goes through restore,
    // otherwise the whole saved screen is copied, one byte per pixel.
    if (old_restore_type == 0) restore(copia, copia2);
    else std::memcpy(copia, copia2, static_cast<size_t>(vga_an) * static_cast<size_t>(vga_al));
}

void step_palette() {
    // During a fade the palette is reapplied every frame with g_fading at 1; otherwise
    // activar_paleta counts down the frames that still reapply it.
    if (fade_pending()) {
        set_paleta();
        set_dac();
        mem[g_fading] = 1;
    } else if (activar_paleta > 0) {
        set_paleta();
        set_dac();
        activar_paleta--;
        mem[g_fading] = 0;
    } else {
        mem[g_fading] = 0;  // the retrace wait of vsync does nothing here
    }
}

// The frame log: a line per frame, its number and a hash of the picture
// with the colours on screen, so that two runs can be compared frame by
// frame.
std::FILE* frame_log;

void close_frame_log() {
    if (frame_log) std::fclose(frame_log);
    frame_log = nullptr;
}

void log_frame() {
    if (opt.frame_log.empty()) return;
    // Opened on first use; if opening fails nothing is written and the next frame tries again.
    if (!frame_log && !(frame_log = std::fopen(from_start(opt.frame_log).c_str(), "w"))) return;
    // FNV-1a over 64 bits: each byte of copia is xored in and multiplied by the prime, then the
    // three bytes of each of the 256 screen colours, from the high byte down.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    const size_t size = static_cast<size_t>(vga_an) * static_cast<size_t>(vga_al);
    for (size_t k = 0; k < size; k++) mix(copia[k]);
    for (int k = 0; k < 256; k++)
        for (int shift : {16, 8, 0}) mix(static_cast<uint8_t>(screen_colour(k) >> shift));
    std::fprintf(frame_log, "%lld %016llx\n", static_cast<long long>(frame_count), static_cast<unsigned long long>(h));
    std::fflush(frame_log);
}

void dump_requested_frames() {
    for (const auto& [frame, path] : opt.dump_frames) {
        // A failed dump is reported on stderr and the run goes on.
        if (frame == frame_count && !dump_frame(path))
            std::fprintf(stderr, "kor: cannot write frame %ld to '%s'\n", frame, path.c_str());
    }
}

void set_fps() {
    // For example, 30 fps gives a period of 100/30 ≈ 3.33 hundredths; the clamped rate is what the
    // call returns.
    int32_t fps = std::clamp(arg(2, 0), 4, 100);
    max_saltos = std::clamp(arg(2, 1), 0, 10);
    dfps = fps;
    ireloj = 100.0 / fps;
    ret(2, fps);
}

}  // namespace

void frame_reset() {
    close_frame_log();
    virtual_clock = opt.unpaced;
    virtual_reloj = 0;
    reloj = ultimo_reloj = 0;
    o_reloj = raw_reloj();
    ireloj = freloj = 100.0 / 24;
    dfps = 24;
    ffps = 24.0f;
    max_saltos = volcados_saltados = saltar_volcado = 0;
    frame_count = 0;
    paused_ticks = 0;
    input_frame = 1;
}

int32_t get_reloj() {
    uint32_t raw = raw_reloj();
    // The delta is taken in unsigned arithmetic, so a wrapping raw counter still adds the right
    // amount: o_reloj 4294967294 and raw 1 add 3.
    reloj = wrap(int64_t{static_cast<uint32_t>(reloj)} + (raw - o_reloj));
    o_reloj = raw;
    return reloj;
}

void frame_start() {
    frame_count++;
    // Input frame numbers include paused periods, so a recorded input script keeps its timing
    // across pauses.
    input_frame = frame_count + paused_ticks;
    mem[g_ascii] = 0;
    mem[g_scan_code] = 0;
    input_script_play(input_frame);
    tecla();
    for_each_record([](int32_t r) {
        if (M(r + _status) == 1) elimina_proceso(r);
    });
    for (int k = 0; k < 10; k++)
        mem[g_timer + k] = wrap(int64_t{mem[g_timer + k]} + (int64_t{get_reloj()} - ultimo_reloj));
    int32_t now = get_reloj();
    if (now > ultimo_reloj) {
        // The new sample gets a tenth of the weight: 4 hundredths since the last start is 25 fps,
        // which turns an average of 24 into (25 + 216) / 10 = 24.1. It is skipped when no time has
        // passed, which avoids a division by zero.
        ffps = (100.0f / static_cast<float>(int64_t{now} - ultimo_reloj) + 9 * ffps) / 10;
        mem[g_fps] = static_cast<int32_t>(ffps);
    }
    ultimo_reloj = now;
    pace();
    for_each_record([](int32_t r) { M(r + _executed) = 0; });
    id_old = id_start;
    readmouse();
    input_frame = frame_count + paused_ticks + 1;
}

void pause_while_away() {
    pause_media(true);
    while (window_away() && !alt_x) {
        // Each period away is a paused tick that replays the input script at its own number.
        paused_ticks++;
        input_frame = frame_count + paused_ticks;
        input_script_play(input_frame);
        tecla();
        if (!virtual_clock) platform_sleep(static_cast<uint32_t>(ireloj * 10));
    }
    pause_media(false);
    o_reloj = raw_reloj();  // the time away never reaches the clock
    input_frame = frame_count + paused_ticks + 1;
}

void frame_end() {
    const int32_t* mouse = mem + g_mouse;
    if (mouse[mo_x] != _mouse_x || mouse[mo_y] != _mouse_y) set_mouse(mouse[mo_x], mouse[mo_y]);
    // A skipped frame draws nothing and keeps the previous picture, yet requested dumps and the
    // log still run.
    if (!saltar_volcado) {
        restore_background();
        painters.mode8();
        compose();
        if (demo) painters.texts(256);
        step_palette();
        if (old_dump_type == 0) mark_drawn(255);
        volcado(copia);
        // Where things are now is what the next frame restores.
        if (mem[g_dump_type] == 0 || mem[g_restore_type] == 0) mark_drawn(256);
    }
    dump_requested_frames();
    log_frame();
}

void add_frame_builtins() { set_builtin(42, set_fps); }

void save_frame_state(StateOut& out) {
    for (int32_t v : {reloj, ultimo_reloj, dfps, max_saltos, volcados_saltados, saltar_volcado, old_dump_type,
                      old_restore_type})
        out.i32(v);
    out.u32(o_reloj);
    out.pod(ireloj);
    out.pod(freloj);
    out.pod(ffps);
    out.i64(frame_count);
    out.i64(paused_ticks);
    out.pod(virtual_reloj);
}

void load_frame_state(StateIn& in) {
    for (int32_t* v : {&reloj, &ultimo_reloj, &dfps, &max_saltos, &volcados_saltados, &saltar_volcado,
                       &old_dump_type, &old_restore_type})
        *v = in.i32();
    o_reloj = in.u32();
    in.pod(ireloj);
    in.pod(freloj);
    in.pod(ffps);
    // Both are bounded to half of int64, so frame_count + paused_ticks + 1 still fits.
    frame_count = in.range(0, INT64_MAX / 2);
    paused_ticks = in.range(0, INT64_MAX / 2);
    in.pod(virtual_reloj);
    // The measured rate averages values of at most 100 (a frame lasts a
    // hundredth at least).
    // Clock values stay far below what the conversions to integers hold.
    constexpr double far = 1e15;
    if (!(ireloj > 0 && ireloj <= 25) || !(ffps >= 0 && ffps <= 100) || !(freloj > -far && freloj < far) ||
        !(virtual_reloj >= 0 && virtual_reloj < far))
        throw BadState("bad frame timing");
    if (!virtual_clock) o_reloj = raw_reloj();  // the time since the save never reaches the clock
}

}  // namespace kor
