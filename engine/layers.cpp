// The painters of the frame's layers: adding a layer adds a line here.
#include "engine/frame.h"
#include "engine/run.h"
#include "mode8/mode8.h"
#include "render/mode7.h"
#include "render/sprite.h"
#include "render/texts.h"

namespace kor {

void install_painters() {
    painters = LayerPainters{};
    painters.sprite = pinta_sprite;
    painters.mouse = paint_mouse;
    painters.scroll_window = scroll_window;
    painters.scroll = paint_scroll;
    painters.m7_window = m7_window;
    painters.m7 = pinta_m7;
    painters.mode8 = mode8_frame;
    painters.texts_in_use = texts_in_use;
    painters.texts = [](int first) { pinta_textos(first, reloj); };
    painters.mark_texts = mark_texts_and_drawings;
    painters.drawings_in_use = drawings_in_use;
    painters.drawings = pinta_drawings;
}

}  // namespace kor
