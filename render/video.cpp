/*
 * Shows the 8-bit screen in an SDL window. svmode opens the window and renderer on its first call
 * and remakes the streaming ARGB texture whenever vga_an x vga_al changes. set_dac and set_colors
 * fill a 256-entry table of 0xAARRGGBB values, and volcadosdl uses that table to turn each index
 * pixel into a texture pixel before presenting. volcado is the per-frame entry point: it handles
 * the recorder, snapshot and full-screen keys, uploads and presents the frame, then calls
 * init_volcado. While splashtime is positive the start-up picture is shown and set_dac does
 * nothing, so splash_pending uploads the palette when the picture is taken down.
 */
#include "render/video.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/options.h"
#include "core/stop.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "core/state_io.h"
#include "platform/keyboard.h"
#include "render/palette.h"
#include "render/texts.h"

namespace kor {

uint8_t fsmode;
int32_t splashtime;
// splash_pending compares this with SDL_GetTicks using unsigned subtraction, so the elapsed time
// stays right when the tick counter wraps.
uint32_t oldticks;
int32_t recording, framecount;

namespace {

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* texture;  // the screen, 0xAARRGGBB
SDL_Texture* splash;   // the start-up picture while it stays
SDL_Texture* sharp;    // the enlarged screen of the sharp mode
// The size the sharp texture was made at, so it is remade only when the screen size or the
// prescale factor changes.
int32_t sharp_an, sharp_al;
// The size the screen texture was made at. volcadosdl compares it with vga_an/vga_al to notice a
// mode change and call svmode again.
int32_t texture_an, texture_al;
// These starting values are what presented_placement and the coordinate helpers use before the
// first svmode.
int32_t logical_an = 320, logical_al = 200;  // the picture's shape on screen
uint32_t colours[256];                       // dac as the texture's pixels
// Whether each key combination was down on the previous frame, so that holding it acts only once.
bool snapshot_key_held, fullscreen_key_held;
bool away;  // minimised or without the focus

constexpr char caption[] = "VERIR 3.01";

// The value is clamped before the cast, because converting an out-of-range double to int32_t is
// undefined.
int32_t to_int32(double v) {
    return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}

// With --aspect the tall-pixel modes are shown at 4:3; otherwise a pixel
// is square.
void shape(int32_t& an, int32_t& al) {
    an = vga_an;
    al = vga_al;
    // Example: 320x200 gives an = max(320, 266) = 320 and al = max(200, 240) = 240, so 320x240.
    // 320x400 gives an = max(320, 533) = 533 and al = 400.
    if (opt.aspect && vga_an == 320 && (vga_al == 200 || vga_al == 400)) {
        an = std::max(vga_an, vga_al * 4 / 3);
        al = std::max(vga_al, vga_an * 3 / 4);
    }
}

// The window's size: --scale times the picture, else the largest that fits
// the desktop with room to spare (the picture's own size when headless).
void initial_window_size(int32_t& w, int32_t& h) {
    SDL_Rect usable{0, 0, logical_an, logical_al};
    // If the desktop bounds cannot be read, the window falls back to a 20/9 enlargement: for
    // 320x200 that is 711x444. Headless runs, and runs with --scale, keep the picture's own size
    // as the "desktop".
    if (!opt.headless && opt.scale == 0 && SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = SDL_Rect{0, 0, logical_an * 20 / 9, logical_al * 20 / 9};
    window_size(opt.scale_mode, opt.headless && opt.scale == 0 ? 1 : opt.scale, logical_an, logical_al,
                usable.w, usable.h, w, h);
}
void open_window() {
    int32_t w, h;
    initial_window_size(w, h);
    Uint32 flags = SDL_WINDOW_RESIZABLE | (fsmode ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    // If a full-screen window cannot be made, a plain resizable one is tried, and fsmode is
    // cleared so that it matches the window that was made.
    if (!window && fsmode) {
        fsmode = 0;
        window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE);
    }
    if (!window) exer(std::string("cannot open a window: ") + SDL_GetError());
    // The default renderer is tried first and the software renderer only as a fallback. Failing
    // both is fatal through exer.
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) exer(std::string("cannot draw into the window: ") + SDL_GetError());
}

void show_splash() {
    SDL_RenderClear(renderer);
    // Drawn at its own 320x200 size from the top-left in the renderer's logical coordinates, so a
    // 320x240 logical size leaves a strip below it.
    SDL_Rect at{0, 0, splash_an, splash_al};
    SDL_RenderCopy(renderer, splash, nullptr, &at);
    SDL_RenderPresent(renderer);
}

void make_splash() {
    splash = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                               splash_an, splash_al);
    if (!splash) return;
    // Static, so the 64000 pixels do not sit on the stack.
    static uint32_t pixels[splash_an * splash_al];
    splash_picture(pixels);
    SDL_UpdateTexture(splash, nullptr, pixels, splash_an * 4);
}

// Keys the presentation answers itself. Snapshot and full screen act
// when their key goes down, once per press.
void presentation_keys(const uint8_t* buffer) {
    // Bits 4 and 8 of the shift state must both be set before the recorder and snapshot keys take
    // effect.
    int32_t shift = mem[g_shift_state];
    bool ctrl_alt = (shift & 4) && (shift & 8);
    // If both keys are down, index 10 wins and recording stops.
    if (ctrl_alt && (kbdFLAGS[11] || kbdFLAGS[10])) recording = kbdFLAGS[10] ? 0 : 1;
    if (recording) {
        framecount++;
        // One frame in every fps/12 is saved, with a minimum of one: at 24 fps every second frame,
        // at 5 fps every frame.
        int32_t every = std::max(mem[g_fps] / 12, 1);
        // Frames 6 to 30015 that fall on the step are saved. The first frame past 30000 that is
        // not saved sets alt_x.
        if (framecount % every == 0 && framecount >= 6 && framecount <= 30015) record_frame(buffer, framecount);
        else if (framecount > 30000) alt_x = true;
    }
    bool p = ctrl_alt && kbdFLAGS[25];
    if (p && !snapshot_key_held) snapshot(buffer);
    snapshot_key_held = p;
    bool enter = (shift & 8) && kbdFLAGS[28];
    if (enter && !fullscreen_key_held) SDL_ToggleFS();
    fullscreen_key_held = enter;
}

// In sharp mode the screen is first enlarged a whole number of times
// without smoothing, and that picture smoothed to the window: what the
// renderer draws to the window. Otherwise the screen itself.
SDL_Texture* sharp_source() {
    if (opt.scale_mode != Options::ScaleMode::sharp || !SDL_RenderTargetSupported(renderer)) return texture;
    // Example: a 320x200 screen with prescale 3 needs a 960x600 target. Linear scaling is set on
    // it so that the second step smooths.
    int32_t k = presented_placement().prescale;
    if (!sharp || sharp_an != vga_an * k || sharp_al != vga_al * k) {
        if (sharp) SDL_DestroyTexture(sharp);
        sharp = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  vga_an * k, vga_al * k);
        if (!sharp) return texture;
        SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
        sharp_an = vga_an * k;
        sharp_al = vga_al * k;
    }
    // The first copy is unsmoothed because of the "nearest" hint svmode sets. The target is then
    // set back to the window. If the target cannot be set, the plain screen texture is drawn
    // instead.
    if (SDL_SetRenderTarget(renderer, sharp) != 0) return texture;
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    return sharp;
}

}  // namespace

Placement presented_placement() {
    int w = logical_an, h = logical_al;
    // Without a renderer the output is taken to be the logical size, so the picture fills it
    // exactly.
    if (renderer) SDL_GetRendererOutputSize(renderer, &w, &h);
    return place_picture(opt.scale_mode, logical_an, logical_al, w, h);
}

void svmode() {
    // Only before the first window: the splash time is 5000 ms unless it is turned off or the run
    // is headless, the clock starts now, and fsmode comes from the options.
    if (!window) {
        splashtime = opt.no_splash || opt.headless ? 0 : 5000;
        oldticks = SDL_GetTicks();
        fsmode = opt.fullscreen;
    }
    SDL_ShowCursor(0);
    shape(logical_an, logical_al);
    if (!window) {
        // The hint must be set before the renderer and textures are made, so the screen texture is
        // scaled without smoothing.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        open_window();
    } else if (!IsFullScreen()) {
        int32_t w, h;
        initial_window_size(w, h);
        SDL_SetWindowSize(window, w, h);
    }
    SDL_RenderSetLogicalSize(renderer, logical_an, logical_al);
    SDL_RenderSetIntegerScale(renderer, opt.scale_mode == Options::ScaleMode::integer ? SDL_TRUE : SDL_FALSE);
    // The screen texture is remade only when the mode size changed. Failing to make it is fatal.
    if (!texture || texture_an != vga_an || texture_al != vga_al) {
        if (texture) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    vga_an, vga_al);
        if (!texture) exer(std::string("cannot make the screen texture: ") + SDL_GetError());
        texture_an = vga_an;
        texture_al = vga_al;
    }
    // Called after the sizes are set, so that the engine's message is centred on the current
    // screen.
    set_demo_text(demo);
    if (splashtime >= 1) {
        if (!splash) make_splash();
        show_splash();
    }
}

void rvmode() {
    if (IsFullScreen()) SDL_SetWindowFullscreen(window, 0);
    fsmode = 0;
}

bool IsFullScreen() {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Returns 1 when the switch took effect and 0 otherwise. If entering full screen fails, the window
// is set back to windowed and the palette uploaded again.
int SDL_ToggleFS() {
    if (!window) return 0;
    if (IsFullScreen()) {
        if (SDL_SetWindowFullscreen(window, 0) != 0) return 0;
        fsmode = 0;
    } else if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        SDL_SetWindowFullscreen(window, 0);
        set_dac();
        fsmode = 0;
        return 0;
    } else {
        fsmode = 1;
    }
    set_dac();
    return 1;
}

// load_screen_state reads in this exact order. copia2 is one row longer than copia, so it takes an
// extra vga_an bytes.
void save_screen_state(StateOut& out) {
    out.i32(vga_an);
    out.i32(vga_al);
    const size_t size = static_cast<size_t>(vga_an) * static_cast<size_t>(vga_al);
    out.bytes(copia, size);
    out.bytes(copia2, size + static_cast<size_t>(vga_an));
    out.pod(scan);
    out.pod(colours);
}

void load_screen_state(StateIn& in) {
    int32_t an = in.i32(), al = in.i32();
    // A state of another size reallocates the buffers and runs svmode. If allocation fails, the
    // old size is restored before BadState is thrown.
    if (an != vga_an || al != vga_al) {
        const int32_t old_an = vga_an, old_al = vga_al;
        vga_an = an;
        vga_al = al;
        if (!alloc_screen()) {
            vga_an = old_an;
            vga_al = old_al;
            throw BadState("bad screen size");
        }
        svmode();
    }
    const size_t size = static_cast<size_t>(vga_an) * static_cast<size_t>(vga_al);
    in.bytes(copia, size);
    in.bytes(copia2, size + static_cast<size_t>(vga_an));
    in.pod(scan);
    // The saved on-screen colours are loaded as they are, including any set_colors changes,
    // without calling set_dac.
    in.pod(colours);
}

void set_dac() {
    // Does nothing while the splash is up or there is no window. Each dac entry is multiplied by 4
    // and kept to 8 bits, so 63 becomes 252.
    if (splashtime >= 1 || !window) return;
    for (int k = 0; k < 256; k++) {
        colours[k] = 0xFF000000u | uint32_t{static_cast<uint8_t>(dac[3 * k] * 4)} << 16 |
                     uint32_t{static_cast<uint8_t>(dac[3 * k + 1] * 4)} << 8 |
                     static_cast<uint8_t>(dac[3 * k + 2] * 4);
    }
}

void set_colors(int first, int count, const uint8_t* rgb) {
    for (int k = 0; k < count; k++) {
        // Indices outside 0..255 are skipped, but rgb still advances with k, so later triples keep
        // their places.
        if (first + k < 0 || first + k > 255) continue;
        colours[first + k] = 0xFF000000u | uint32_t{rgb[3 * k]} << 16 |
                             uint32_t{rgb[3 * k + 1]} << 8 | rgb[3 * k + 2];
    }
}

// k & 255 keeps any int inside the table. The alpha byte is dropped.
uint32_t screen_colour(int k) { return colours[k & 255] & 0xFFFFFF; }

void volcadosdl(const uint8_t* buffer) {
    // A missing window or a texture of the wrong size means the mode changed since the last frame,
    // so the window is set up again and the palette uploaded.
    if (!window || texture_an != vga_an || texture_al != vga_al) {
        svmode();
        set_dac();
    }
    void* pixels;
    int pitch;
    // If the texture cannot be locked, the frame is not uploaded, but the previous texture
    // contents are still presented.
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
        for (int32_t y = 0; y < vga_al; y++) {
            const uint8_t* from = buffer + static_cast<size_t>(y) * vga_an;
            // Rows are addressed through SDL's pitch, which may be wider than vga_an * 4 bytes.
            auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
            for (int32_t x = 0; x < vga_an; x++) to[x] = colours[from[x]];
        }
        SDL_UnlockTexture(texture);
    }
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, sharp_source(), nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void volcado(const uint8_t* buffer) {
    presentation_keys(buffer);
    volcadosdl(buffer);
    init_volcado();
}

bool splash_pending() {
    if (splashtime < 1) return false;
    // Still within its time, the picture is drawn again on every call. After that the texture is
    // freed, splashtime becomes 0 and the palette is uploaded, since set_dac skipped it until now.
    if (SDL_GetTicks() - oldticks < static_cast<uint32_t>(splashtime)) {
        if (splash && renderer) show_splash();  // again, in case the window was covered
        return true;
    }
    splashtime = 0;
    if (splash) SDL_DestroyTexture(splash);
    splash = nullptr;
    set_dac();
    return false;
}

void window_event(uint8_t what) {
    // Minimising and losing the focus both count as away. Restoring or regaining the focus clears
    // it. Other events leave it unchanged.
    switch (what) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST: away = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED: away = false; break;
        default: break;
    }
}

bool window_away() { return away; }

void video_shutdown() {
    // Puts every handle and flag back to its state before the first svmode, so a later svmode
    // opens a new window.
    away = false;
    if (splash) SDL_DestroyTexture(splash);
    if (texture) SDL_DestroyTexture(texture);
    if (sharp) SDL_DestroyTexture(sharp);
    sharp = nullptr;
    sharp_an = sharp_al = 0;
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    splash = texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    texture_an = texture_al = 0;
    snapshot_key_held = fullscreen_key_held = false;
    recording = framecount = 0;
    splashtime = 0;
}

void logical_to_screen(int32_t& x, int32_t& y) {
    // Example: a 320x240 logical size on a 320x200 screen maps y = 120 to floor(120 * 200 / 240) =
    // 100.
    x = to_int32(std::floor(static_cast<double>(x) * vga_an / logical_an));
    y = to_int32(std::floor(static_cast<double>(y) * vga_al / logical_al));
}

void window_to_screen(int32_t wx, int32_t wy, int32_t& x, int32_t& y) {
    x = wx;
    y = wy;
    if (!renderer) return;
    float lx, ly;
    // SDL gives float logical coordinates. These are floored to whole logical pixels, then scaled
    // to screen pixels.
    SDL_RenderWindowToLogical(renderer, wx, wy, &lx, &ly);
    x = to_int32(std::floor(lx));
    y = to_int32(std::floor(ly));
    logical_to_screen(x, y);
}

void screen_to_window(int32_t x, int32_t y, int32_t& wx, int32_t& wy) {
    wx = x;
    wy = y;
    if (!renderer) return;
    // The middle of the screen pixel, so that the way back lands on it.
    float lx = static_cast<float>((x + 0.5) * logical_an / vga_an);
    float ly = static_cast<float>((y + 0.5) * logical_al / vga_al);
    int ix, iy;
    SDL_RenderLogicalToWindow(renderer, lx, ly, &ix, &iy);
    wx = ix;
    wy = iy;
}

void warp_pointer(int32_t x, int32_t y) {
    if (!window) return;
    int32_t wx, wy;
    screen_to_window(x, y, wx, wy);
    SDL_WarpMouseInWindow(window, wx, wy);
}

// 0 when there is no window.
uint32_t video_window_id() { return window ? SDL_GetWindowID(window) : 0; }

}  // namespace kor
