// The plain tables of the library rooms in a save state: the palette in
// force, the random generator and the string family's variables.
#include "core/state_io.h"
#include "lib/maths.h"
#include "lib/palettes.h"
#include "lib/string_builtins.h"

namespace kor {

void save_palettes_state(StateOut& out) {
    for (int32_t v : {palcrc, paleta_cargada, adaptar_paleta, hacer_fade}) out.i32(v);
    out.pod(pcxdac);
}

void load_palettes_state(StateIn& in) {
    for (int32_t* v : {&palcrc, &paleta_cargada, &adaptar_paleta, &hacer_fade}) *v = in.i32();
    in.pod(pcxdac);
}

void save_random_state(StateOut& out) { out.pod(seed); }
void load_random_state(StateIn& in) { in.pod(seed); }

void save_strings_state(StateOut& out) {
    out.i32(sort_key_offset);
    out.pod(xlat_rnd);
}

void load_strings_state(StateIn& in) {
    sort_key_offset = in.i32();
    in.pod(xlat_rnd);
}

}  // namespace kor
