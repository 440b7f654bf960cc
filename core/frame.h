// The frame cycle: what happens before the first process runs in a frame
// and after the last one, the engine clock and the frame rate.
#pragma once
#include <cstdint>

namespace kor {

extern int32_t reloj, ultimo_reloj;
extern double ireloj, freloj;
extern int32_t dfps, max_saltos, volcados_saltados, saltar_volcado;
extern float ffps;
extern int32_t old_dump_type, old_restore_type;

void frame_reset();
void frame_start();
void frame_end();
int32_t get_reloj();
void add_frame_builtins();

}  // namespace kor
