// Drawing one mode-8 view of the sample world: the camera stands in the
// hall looking between the doorway and the window, so two openings show
// the rooms behind them, with four lamps in sight. Variants without floor
// and ceiling textures and sky, and without objects, show where the time
// goes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/mem.h"
#include "core/vm.h"
#include "lib/loaders.h"
#include "mode8/mode8.h"
#include "tools/res/files.h"
#include "tools/res/sample_world.h"

namespace {

using namespace kor;

constexpr int32_t U = 65536;

enum Scene { full, no_planes, no_objects };

// Loads the sample graphics into file 0 as load_fpg would, then the world.
void load_sample() {
    static const std::string fpg = (std::filesystem::temp_directory_path() / "kor_bench_mode8.fpg").string();
    korres::write_file(fpg, korres::sample_fpg());
    mem_alloc(16384);
    std::memcpy(reinterpret_cast<char*>(mem + 8000), fpg.c_str(), fpg.size() + 1);
    sp = 0;
    pila[++sp] = 8000;
    load_fpg();
    reset_mode8();
    std::vector<uint8_t> bytes = korres::world_bytes(korres::sample_world());
    load_world_bytes(bytes.data(), bytes.size(), 0);
    set_fog_table(0, 0, 0, 0);
    VPE_fog = 1;
    ActView->FogStart = 0;
    ActView->FogRange = 120 * U;
}

ObjectRec* object_at(int32_t x, int32_t y, int32_t code) {
    ObjectRec* o = AddEntry(Objects);
    PointRec* p = AddEntry(Points);
    *o = ObjectRec{};
    *p = PointRec{};
    p->Stamp = -1;
    p->X = x * U;
    p->Y = y * U;
    o->Point = p;
    o->Wall = o->Region = o->NextRegion = -1;
    if (code) TexAlloc2(o->Pic, code, 0);
    SetObjRegion(o, FindRegion(p->X, p->Y));
    return o;
}

void BM_Mode8View(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const Scene scene = static_cast<Scene>(state.range(2));
    load_sample();
    VPE_Config(width, height);
    if (scene != no_objects) {
        object_at(360, 360, korres::sample_lamp);
        object_at(360, 40, korres::sample_lamp);
        object_at(740, 360, korres::sample_lamp);
        object_at(200, 520, korres::sample_lamp);
        object_at(560, 120, korres::sample_imp);
    }
    if (scene == no_planes) {
        for (int32_t k = 0; k < Regions.Number; k++)
            Regions.Entry[k]->FloorTex = Regions.Entry[k]->CeilTex = nullptr;
        Gen.Back = nullptr;
    }
    ObjectRec* cam = object_at(120, 120, 0);
    cam->Angle = 256;  // north-east
    std::vector<uint8_t> screen(static_cast<size_t>(width) * height);
    for (auto _ : state) {
        SetActiveView(40, cam, width, height, screen.data(), width);
        SetViewDir(ActView, 0, 0);
        VPE_Render();
        benchmark::DoNotOptimize(screen.data());
    }
    state.counters["objects"] = Objects.Number - 1;
    vpe_fin();
}
BENCHMARK(BM_Mode8View)
    ->ArgNames({"w", "h", "scene"})
    ->Args({320, 200, full})
    ->Args({640, 480, full})
    ->Args({640, 480, no_planes})
    ->Args({640, 480, no_objects})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
