// The scroll windows as the geometry built-ins see them: until the window
// code is in, no window is open. With it, the view is the window's
// rectangle and the screen place of plane point (0, 0), the same placing
// the sprite painter uses for processes of ctype 1.
#include "render/collision.h"

namespace kor {

bool scroll_view(int32_t, WindowView&) { return false; }

}  // namespace kor
