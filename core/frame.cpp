/*
 * Keeps the engine clock in hundredths of a second, driven by a virtual millisecond count that
 * grows by one frame period per frame. frame_start clears the key globals, removes status-1
 * records, advances the timers and the smoothed frame rate, and clears every executed mark.
 */
#include "core/frame.h"

#include "core/builtins.h"
#include "core/launcher.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "core/vm.h"

namespace kor {

int32_t reloj, ultimo_reloj;
double ireloj, freloj;
int32_t dfps, max_saltos, volcados_saltados, saltar_volcado;
float ffps;
int32_t old_dump_type, old_restore_type;

namespace {
double virtual_ms;  // the clock of an unpaced run
uint32_t o_reloj;
}  // namespace

void frame_reset() {
    reloj = ultimo_reloj = 0;
    ireloj = freloj = 100.0 / 24;
    dfps = 24;
    ffps = 24.0f;
    max_saltos = volcados_saltados = saltar_volcado = 0;
    virtual_ms = 0;
    o_reloj = 0;
}

int32_t get_reloj() {
    uint32_t raw = static_cast<uint32_t>(virtual_ms) / 10;
    // Only the change in raw hundredths is added, in unsigned arithmetic, so reloj keeps counting
    // when the truncated count wraps.
    reloj = static_cast<int32_t>(static_cast<uint32_t>(reloj) + (raw - o_reloj));
    o_reloj = raw;
    return reloj;
}

void frame_start() {
    mem[g_ascii] = 0;
    mem[g_scan_code] = 0;
    for (int32_t r = id_start; r <= id_end; r += iloc_len)
        if (M(r + _status) == 1) elimina_proceso(r);
    virtual_ms += ireloj * 10;
    for (int k = 0; k < 10; k++)
        mem[g_timer + k] += get_reloj() - ultimo_reloj;
    int32_t now = get_reloj();
    if (now > ultimo_reloj) {
        // Moving average over about ten frames: a 4-hundredth frame gives 100/4 = 25, which moves
        // 24 to (25 + 9 * 24) / 10 = 24.1.
        ffps = (100.0f / static_cast<float>(now - ultimo_reloj) + 9 * ffps) / 10;
        mem[g_fps] = static_cast<int32_t>(ffps);
    }
    ultimo_reloj = now;
    for (int32_t r = id_start; r <= id_end; r += iloc_len) M(r + _executed) = 0;
    id_old = id_start;
}

void frame_end() {}

void add_frame_builtins() {}

}  // namespace kor
