// The interpreter's speed on a typical instruction mix (local and global
// loads, arithmetic, compares, conditional jumps, +=, increments, and a
// small function called every 16th turn), and the same loop in Lua 5.4.
// Then three plain loops, each timed against the same loop in Lua in the
// same iteration (the machine may be shared: only the ratio of a pair
// means much).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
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

// ---- loops against Lua, paired ----------------------------------------------

constexpr int64_t loop_turns = 10'000'000;

struct Loop {
    const char* name;
    std::string kor;    // leaves `expected` in program global `check`
    std::string lua;    // takes the turn count, returns `expected`
    int64_t turns;
    double instructions_per_turn;
    int check;
    int64_t expected;   // before wrapping to 32 bits
};

const std::string turns_text = std::to_string(loop_turns);
const int64_t plain_sum = loop_turns * (loop_turns - 1) / 2;

// while (i < n) s += i; i++; end, on globals.
const Loop loop_globals{"globals", R"(
.global s
.global i
.global n
program main
  npar 0
  push n
  push )" + turns_text + R"(
  asipop
loop:
  pushg i
  pushg n
  lt
  jpf done
  push s
  pushg i
  addasi
  pop
  push i
  postinc
  pop
  jmp loop
done:
  ret
)", R"(
n = ...
i, s = 0, 0
while i < n do s = s + i; i = i + 1 end
return s
)", loop_turns, 12, 0, plain_sum};

// The same on locals of the process.
const Loop loop_locals{"locals", R"(
.global result
.local i
.local n
.local s
program main
  npar 0
  leal n
  push )" + turns_text + R"(
  asipop
loop:
  pushl i
  pushl n
  lt
  jpf done
  leal s
  pushl i
  addasi
  pop
  leal i
  postinc
  pop
  jmp loop
done:
  push result
  pushl s
  asipop
  ret
)", R"(
local n = ...
local i, s = 0, 0
while i < n do s = s + i; i = i + 1 end
return s
)", loop_turns, 12, 0, plain_sum};

// while (i < n) s += f(i); i++; end with f(y) returning y + 1: 20
// instructions a turn, 13 in the loop and 7 in f (its block head too).
const Loop loop_call{"call", R"(
.global result
.local i
.local n
.local s
program main
  npar 0
  leal n
  push )" + turns_text + R"(
  asipop
loop:
  pushl i
  pushl n
  lt
  jpf done
  leal s
  pushl i
  call f
  addasi
  pop
  leal i
  postinc
  pop
  jmp loop
done:
  push result
  pushl s
  asipop
  ret
function f
  npar 1
  parl y
  pushl y
  addc 1
  retv
)", R"(
local n = ...
local function f(y) return y + 1 end
local i, s = 0, 0
while i < n do s = s + f(i); i = i + 1 end
return s
)", loop_turns, 20, 0, plain_sum + loop_turns};

// The mix above; its Lua counts the turns.
const Loop loop_mix{"mix", mix, lua_mix, turns, instructions_per_16 / 16.0, 1, turns};

// This thread's processor time: other work on a shared machine counts less
// than on a wall clock.
double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each iteration runs the engine on an empty program, then on the loop
// (the difference is the loop's time), then Lua on the same loop.
void BM_VersusLua(benchmark::State& state, const Loop& loop) {
    std::string path = program_path(loop.kor, (std::string("kor-bench-") + loop.name).c_str());
    std::string empty = program_path("program main\n npar 0\n ret\n", "kor-bench-empty");
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    double kor_time = 0, lua_time = 0;
    for (auto _ : state) {
        double t = thread_seconds();
        run(empty);
        double start_stop = thread_seconds() - t;
        t = thread_seconds();
        run(path);
        kor_time += thread_seconds() - t - start_stop;
        if (kor::mem[kor::g_first_program + loop.check] !=
            static_cast<int32_t>(static_cast<uint32_t>(loop.expected)))
            state.SkipWithError("wrong result in the engine");
        t = thread_seconds();
        luaL_loadstring(L, loop.lua.c_str());
        lua_pushinteger(L, loop.turns);
        lua_call(L, 1, 1);
        lua_time += thread_seconds() - t;
        if (lua_tointeger(L, -1) != loop.expected) state.SkipWithError("wrong result in Lua");
        lua_pop(L, 1);
    }
    lua_close(L);
    double turns = static_cast<double>(state.iterations() * loop.turns);
    state.counters["kor_ns_per_turn"] = kor_time / turns * 1e9;
    state.counters["lua_ns_per_turn"] = lua_time / turns * 1e9;
    state.counters["kor_over_lua"] = kor_time / lua_time;
    state.counters["vm_instructions_per_s"] = turns * loop.instructions_per_turn / kor_time;
}
BENCHMARK_CAPTURE(BM_VersusLua, globals, loop_globals)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VersusLua, locals, loop_locals)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VersusLua, call, loop_call)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VersusLua, mix, loop_mix)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
