// The view record the mode-8 views are drawn through: its target
// rectangle, camera, look direction and projection constants.
#include <algorithm>

#include "mode8/mode8.h"

namespace kor {

int32_t Aspect;  // 16.16, 1.0 on a 4:3 screen

void VPE_Config(int32_t width, int32_t height) {
    Aspect = height > 0 && width > 0 ? FixQuot(FixQuot(to_fixed(20), to_fixed(15)), FixQuot(to_fixed(width), to_fixed(height))) : 65536;
}

void SetActiveView(int32_t eye_height, ObjectRec* camera, int32_t width, int32_t height,
                   uint8_t* target, int32_t pitch) {
    ViewRec* v = ActView;
    if (!v) return;
    v->Width = static_cast<int16_t>(width);
    v->Height = static_cast<int16_t>(height);
    v->Buffer = target;
    v->Pitch = pitch;
    v->RowPtr.resize(static_cast<size_t>(std::max(height, 0)));
    for (int32_t row = 0; row < height; row++) v->RowPtr[row] = target + row * pitch;
    v->Camera = camera;
    v->EyeHeight = to_fixed(eye_height + 16);
    v->EyeZ = camera->Z;
    v->OriginX = v->OriginY = 0;
    // A field of view of 72 degrees: 90203 is 1 / tan 36 degrees.
    v->FocalX = wmul(width / 2, 90203);
    v->FocalY = FixMul(v->FocalX, Aspect);
    v->FovTan = FixQuot(to_fixed(width / 2), v->FocalX);
    v->BackStep = width > 0 ? FixMul(FixQuot(to_fixed(410), to_fixed(width)), Gen.BackScale) : 0;
    v->BackYScale = Gen.Back && height > 0 ? FixQuot(to_fixed(Gen.Back->Width), to_fixed(2 * height)) : 0;
}

void SetViewDir(ViewRec* view, int32_t yaw, int32_t look) {
    if (!view) return;
    view->Yaw = static_cast<int16_t>(yaw);
    view->Look = static_cast<int16_t>(std::clamp(look, -127, 128));
    view->Horizon = static_cast<int16_t>(((view->Look + 127) * view->Height) >> 8);
}

}  // namespace kor
