// The painters of the frame's layers: adding a layer adds a line here.
#include "engine/frame.h"
#include "engine/run.h"
#include "render/sprite.h"

namespace kor {

void install_painters() {
    painters = LayerPainters{};
    painters.sprite = pinta_sprite;
    painters.mouse = paint_mouse;
}

}  // namespace kor
