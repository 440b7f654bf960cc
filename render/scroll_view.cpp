// The scroll windows as the geometry built-ins see them. The window code
// fills this in from its own state; until it is in, no window is open.
#include "render/collision.h"

namespace kor {

bool scroll_view(int32_t, WindowView&) { return false; }

}  // namespace kor
