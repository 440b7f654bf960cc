// The interpreter's speed on a typical instruction mix (local and global
// loads, arithmetic, compares, conditional jumps, +=, increments, and a
// small function called every 16th turn), and the same loop in Lua 5.4.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/launcher.h"
#include "core/mem.h"
#include "tools/asm/asm.h"

#ifdef KOR_BENCH_LUA
#include <lua.hpp>
#endif

namespace {

constexpr int64_t turns = 4'000'000;
// Instructions per 16 turns: 15 plain turns of 24 and one of 24 + 12.
constexpr int64_t instructions_per_16 = 16 * 24 + 12;

const std::string mix = R"(
.global sum
.global n
program main
  npar 0
  leal x
  push 0
  asipop
loop:
  push sum
  pushl x
  mulc 3
  pushl x
  push 2
  shr
  xor
  addasi
  pop
  push n
  inc
  pop
  pushl x
  push 15
  and
  push 0
  eq
  jpf skip
  push sum
  pushl x
  call f
  addasi
  pop
skip:
  leal x
  inc
  push )" + std::to_string(turns) + R"(
  lt
  jpf done
  jmp loop
done:
  ret
function f
  npar 1
  parl y
  pushl y
  addc 1
  retv
)";

std::string program_path(const std::string& source, const char* name) {
    kasm::Result r = kasm::assemble(source, name);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        std::abort();
    }
    std::string path = std::string("/tmp/") + name + ".kor";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(r.file.data(), 1, r.file.size(), f);
    std::fclose(f);
    return path;
}

int run(const std::string& path) {
    std::vector<std::string> words{"kor", "--headless", "--no-splash", "--unpaced", path};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return kor::kor_main(static_cast<int>(argv.size()), argv.data());
}

void BM_VmMix(benchmark::State& state) {
    std::string path = program_path(mix, "kor-bench-mix");
    for (auto _ : state) run(path);
    if (kor::mem[kor::g_first_program + 1] != turns) state.SkipWithError("wrong result");
    state.SetItemsProcessed(state.iterations() * turns / 16 * instructions_per_16);
    state.counters["ns_per_turn"] = benchmark::Counter(
        static_cast<double>(state.iterations() * turns),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VmMix)->Unit(benchmark::kMillisecond);

// The cost of starting and stopping the engine around a program that ends
// at once: what BM_VmMix pays besides the loop.
void BM_EmptyProgram(benchmark::State& state) {
    std::string path = program_path("program main\n npar 0\n ret\n", "kor-bench-empty");
    for (auto _ : state) run(path);
}
BENCHMARK(BM_EmptyProgram)->Unit(benchmark::kMillisecond);

#ifdef KOR_BENCH_LUA
const std::string lua_mix = R"(
local turns = ...
local sum, n = 0, 0
local function f(y) return y + 1 end
local x = 0
while true do
  sum = sum + ((x * 3) ~ (x >> 2))
  n = n + 1
  if x & 15 == 0 then sum = sum + f(x) end
  x = x + 1
  if not (x < turns) then break end
end
return n
)";

void BM_LuaMix(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    for (auto _ : state) {
        luaL_loadstring(L, lua_mix.c_str());
        lua_pushinteger(L, turns);
        lua_call(L, 1, 1);
        if (lua_tointeger(L, -1) != turns) state.SkipWithError("wrong result");
        lua_pop(L, 1);
    }
    lua_close(L);
    state.counters["ns_per_turn"] = benchmark::Counter(
        static_cast<double>(state.iterations() * turns),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LuaMix)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
