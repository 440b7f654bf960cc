// The scheduler and the process built-ins: turn order, frame percentages,
// signal, get_id, let_me_alone, key, exit and run-time errors.
#include <gtest/gtest.h>

#include <string>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "core/vm.h"
#include "tests/harness.h"

using kortest::global;
using kortest::run_source;

namespace {

TEST(Scheduler, PriorityThenRecordOrder) {
    // Each process writes its tag into the log every frame; c raises its
    // priority after its first turn.
    EXPECT_EQ(run_source(R"(
.global n
.global log[9]
program main
  npar 0
  push 1
  call tagger
  pop
  push 2
  call tagger
  pop
  push 3
  call tagger
  pop
  ret
process tagger
  npar 1
  parl x
loop:
  push log
  pushg n
  add
  pushl x
  asipop
  push n
  inc
  pop
  pushl x
  push 3
  eq
  jpf wait
  leal priority
  push 10
  asipop
wait:
  frame
  jmp loop
)", 3), 26);
    int expected[] = {1, 2, 3, 3, 1, 2, 3, 1, 2};
    for (int k = 0; k < 9; k++) EXPECT_EQ(global(1 + k), expected[k]) << k;
}

TEST(Scheduler, TurnOrderFollowsChangesMadeDuringTheFrame) {
    // In frame 2, worker 2 raises worker 4's priority and worker 3 wakes
    // worker 0, which sleeps at a lower record index: both must take
    // their turns in the right place of that same frame.
    std::string src = R"(
.global ids[5]
.global frame_no
.global n
.global log[15]
program main
  npar 0
)";
    for (int k = 0; k < 5; k++)
        src += "  push ids+" + std::to_string(k) + "\n  push " + std::to_string(k) +
               "\n  call worker\n  asipop\n";
    src += R"(
  push ids
  ptr
  push 2
  funp signal
tick:
  push frame_no
  inc
  pop
  frame
  jmp tick
process worker
  npar 1
  parl x
loop:
  push log
  pushg n
  add
  pushl x
  asipop
  push n
  inc
  pop
  pushg frame_no
  push 2
  eq
  jpf wait
  pushl x
  push 2
  eq
  jpf not2
  push ids+4
  ptr
  addc priority
  push 5
  asipop
not2:
  pushl x
  push 3
  eq
  jpf wait
  push ids
  ptr
  push 1
  funp signal
wait:
  frame
  jmp loop
)";
    EXPECT_EQ(run_source(src, 3), 26);
    int expected[] = {0, 1, 2, 3, 4, 1, 2, 4, 3, 0, 4, 0, 1, 2, 3};
    for (int k = 0; k < 15; k++) EXPECT_EQ(global(7 + k), expected[k]) << k;
}

TEST(Scheduler, FramePercentAboveHundredSitsFramesOut) {
    // FRAME(250): runs in frames 1, 3, 6, 8 of ten.
    EXPECT_EQ(run_source(R"(
.global runs
.global when[4]
.global frames
program main
  npar 0
  call slow
  pop
l:
  push frames
  inc
  pop
  frame
  jmp l
process slow
  npar 0
l2:
  push when
  pushg runs
  add
  pushg frames
  asipop
  push runs
  inc
  pop
  push 250
  framep
  jmp l2
)", 10), 26);
    EXPECT_EQ(global(0), 4);
    // `frames` counts main's turns, which come first in each frame.
    int expected[] = {0, 3, 6, 8};
    for (int k = 0; k < 4; k++) EXPECT_EQ(global(1 + k), expected[k]) << k;
}

const char* kid_process = R"(
process kid
  npar 1
  parl x
  pushl x
  push 0
  gt
  jpf idle
  pushl x
  subc 1
  call kid
  pop
idle:
  frame
  jmp idle
process other
  npar 0
o:
  frame
  jmp o
)";

TEST(Scheduler, SignalKillsAtTheNextFrameStart) {
    EXPECT_EQ(run_source(std::string(R"(
.global c1
.global r_single
.global st_after
.global st_next
.global r_dead
program main
  npar 0
  push c1
  push 0
  call kid
  asipop
  push r_single
  pushg c1
  push 0
  fun signal
  asipop
  push st_after
  pushg c1
  ldo status
  asipop
  frame
  push st_next
  pushg c1
  ldo status
  asipop
  push r_dead
  pushg c1
  push 0
  fun signal
  asipop
  ret
)") + kid_process), 26);
    EXPECT_EQ(global(1), global(0));  // the target's id
    EXPECT_EQ(global(2), 1);          // killed, still in place this frame
    EXPECT_EQ(global(3), 0);          // removed at the next frame start
    EXPECT_EQ(global(4), 0);          // signal on a dead process
}

TEST(Scheduler, SignalFamiliesTypesAndOrphans) {
    EXPECT_EQ(run_source(std::string(R"(
.global k2
.global r_family
.global r_type
.global counts[3]
.global o1
.global o_father
program main
  npar 0
  ; kid(2) makes kid(1) makes kid(0); freezing the family with code 103
  push k2
  push 2
  call kid
  asipop
  push r_family
  pushg k2
  push 103
  fun signal
  asipop
  push counts
  push 0
  call count_frozen
  asipop
  ; killing every `other` by type answers 0
  call other
  pop
  call other
  pop
  push r_type
  push type(other)
  push 0
  fun signal
  asipop
  frame
  push counts+1
  push type(other)
  call count_type
  asipop
  ; a dying father's children go to the root
  push o1
  call parent
  asipop
  frame
  frame
  push o_father
  pushg o1
  ldo son
  ldo father
  asipop
  ret
process parent
  npar 0
  push 0
  call kid
  pop
  frame
  ret
function count_type
  npar 1
  parl x
  push 0
again:
  pushl x
  fun get_id
  push 0
  ne
  jpf out
  addc 1
  jmp again
out:
  retv
function count_frozen
  npar 1
  parl x
  push 0
  push k2
  ptr
  ldo status
  push 4
  eq
  add
  push k2
  ptr
  ldo son
  ldo status
  push 4
  eq
  add
  push k2
  ptr
  ldo son
  ldo son
  ldo status
  push 4
  eq
  add
  retv
)") + kid_process, 5), 26);
    EXPECT_EQ(global(1), global(0));
    EXPECT_EQ(global(3), 3);  // kid(2), kid(1), kid(0) all frozen
    EXPECT_EQ(global(2), 0);
    EXPECT_EQ(global(4), 0);  // no `other` left
    EXPECT_EQ(global(7), kor::id_init);
}

TEST(Scheduler, GetIdEnumeratesAndRestarts) {
    EXPECT_EQ(run_source(std::string(R"(
.global ids[3]
.global got[7]
program main
  npar 0
  push ids
  push 0
  call kid
  asipop
  push ids+1
  push 0
  call kid
  asipop
  push ids+2
  push 0
  call kid
  asipop
  push got
  push type(kid)
  fun get_id
  asipop
  push got+1
  push type(kid)
  fun get_id
  asipop
  push got+2
  push type(other)
  fun get_id
  asipop
  push got+3
  push type(kid)
  fun get_id
  asipop
  push got+4
  push type(kid)
  fun get_id
  asipop
  push got+5
  push type(kid)
  fun get_id
  asipop
  push got+6
  push type(kid)
  fun get_id
  asipop
  ret
)") + kid_process), 26);
    EXPECT_EQ(global(3), global(0));
    EXPECT_EQ(global(4), global(1));
    EXPECT_EQ(global(5), 0);           // no `other` at all
    EXPECT_EQ(global(6), global(0));   // a different type restarted it
    EXPECT_EQ(global(7), global(1));
    EXPECT_EQ(global(8), global(2));
    EXPECT_EQ(global(9), 0);
}

TEST(Scheduler, GetIdStartsAnewEveryFrame) {
    EXPECT_EQ(run_source(std::string(R"(
.global first
.global again
program main
  npar 0
  push 0
  call kid
  pop
  push first
  push type(kid)
  fun get_id
  asipop
  frame
  push again
  push type(kid)
  fun get_id
  asipop
  ret
)") + kid_process), 26);
    EXPECT_NE(global(0), 0);
    EXPECT_EQ(global(1), global(0));
}

TEST(Scheduler, LetMeAloneKillsTheOthers) {
    EXPECT_EQ(run_source(std::string(R"(
.global left
program main
  npar 0
  push 1
  call kid
  pop
  call other
  pop
  fun let_me_alone
  pop
  frame
  push left
  push type(kid)
  fun get_id
  push type(other)
  fun get_id
  add
  asipop
  ret
)") + kid_process), 26);
    EXPECT_EQ(global(0), 0);
}

TEST(Scheduler, KeyOutOfRangeIsError101) {
    struct Row {
        const char* setup;
        int key;
        int status;
        int reached;
    } rows[] = {
        {"", 0, 26, 0},
        {"", 128, 26, 0},
        {"", 30, 26, 1},
        {"  push 101\n  fun ignore_error\n  pop\n", 0, 26, 1},
        {".flags 0x200\n", 128, 26, 1},
    };
    for (const Row& r : rows) {
        std::string setup = r.setup;
        bool header = setup.rfind(".flags", 0) == 0;
        std::string src = ".global reached\n" + (header ? setup : "") +
                          "program main\n  npar 0\n" + (header ? "" : setup) +
                          "  push " + std::to_string(r.key) + "\n  fun key\n  pop\n"
                          "  push reached\n  push 1\n  asipop\n  ret\n";
        EXPECT_EQ(run_source(src), r.status) << r.setup << r.key;
        EXPECT_EQ(global(0), r.reached) << r.setup << r.key;
    }
}

TEST(Scheduler, ExitEndsWithItsStatus) {
    EXPECT_EQ(run_source("program main\n npar 0\n push \"bye\"\n push 3\n fun exit\n ret\n"), 3);
}

TEST(Scheduler, IgnoredErrorListHolds127) {
    std::string src = ".global reached\nprogram main\n npar 0\n";
    for (int n = 1; n <= 127; n++) src += " push " + std::to_string(n) + "\n fun ignore_error\n pop\n";
    src += " push 5\n fun ignore_error\n pop\n push reached\n push 1\n asipop\n ret\n";
    EXPECT_EQ(run_source(src), 26);
    EXPECT_EQ(global(0), 0);  // error 168 even for a number already listed
}

// A caller removed while it waits inside a function gives its saved stack
// back; with every slot taken the search stays inside the table and the
// next caller resumes with an empty stack.
TEST(Scheduler, SavedStacksOfRemovedProcessesAreFreed) {
    using namespace kor;
    ASSERT_TRUE(mem_alloc(20000));
    iloc_len = 46;
    id_init = 10001;
    id_start = id_init + iloc_len;
    id_end = id_start + iloc_len;
    clear_saved_stacks();
    int32_t waiting = id_start, other = id_start + iloc_len;
    pila[1] = 7;
    pila[2] = 8;
    for (int k = 0; k < max_saved_stacks + 10; k++) {
        procesos = 2;
        M(waiting + _status) = 3;
        guarda_pila(waiting, 1, 2);
        ASSERT_NE(M(waiting + _saved_stack), 0) << k;
        elimina_proceso(waiting);
        EXPECT_EQ(M(waiting + _saved_stack), 0);
    }
    guarda_pila(other, 1, 2);
    pila[1] = pila[2] = 0;
    carga_pila(other);
    EXPECT_EQ(sp, 2);
    EXPECT_EQ(pila[1], 7);
    EXPECT_EQ(pila[2], 8);

    for (int k = 0; k < max_saved_stacks; k++) guarda_pila(other, 1, 2);
    M(waiting + _saved_stack) = 99;
    guarda_pila(waiting, 1, 2);  // all 65535 slots taken
    EXPECT_EQ(M(waiting + _saved_stack), 0);
    carga_pila(waiting);
    EXPECT_EQ(sp, 0);
    clear_saved_stacks();
}

// The range of a caller's saved stack comes from its record, which the
// program may overwrite: a range outside the stack stops the run.
TEST(Scheduler, SavedStackRangeOutsideTheStackStops) {
    EXPECT_EQ(run_source(R"(
.global reached
program main
  npar 0
  leal param_count
  push 1000000000
  asipop
  call f
  pop
  push reached
  push 1
  asipop
  ret
function f
  npar 0
  frame
  ret
)"), 26);
    EXPECT_EQ(global(0), 0);
}

}  // namespace
