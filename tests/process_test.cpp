// Processes on the virtual machine: calls, frame points, functions that
// suspend their callers, clones, frame percentages and capacity limits.
#include <gtest/gtest.h>

#include <string>

#include "core/mem.h"
#include "tests/harness.h"

using kortest::global;
using kortest::run_source;

namespace {

// The id goes into childid only once the child reaches its frame. The child's parameter 5 is
// copied into childx.
TEST(Process, CallGivesTheNewProcessIdAtItsFirstFrame) {
    EXPECT_EQ(run_source(R"(
.global childid
.global childx
program main
  npar 0
  push childid
  push 5
  call child
  asipop
  frame
  ret
process child
  npar 1
  parl x
  push childx
  pushl x
  asipop
  frame
  ret
)"), 26);
    // The first process after main gets id_start + iloc_len.
    EXPECT_EQ(global(0), kor::id_start + kor::iloc_len);
    EXPECT_EQ(global(1), 5);
}

TEST(Process, FunctionInFrameSuspendsItsCallerUntilItReturns) {
    EXPECT_EQ(run_source(R"(
.global seen
.global value
program main
  npar 0
  push seen
  call p
  asipop
  frame
  frame
  ret
process p
  npar 0
  push value
  call f
  asipop
  ret
function f
  npar 0
  frame
  push 7
  retv
)"), 26);
    // main went on with p's id when f reached its frame; p later got 7.
    EXPECT_EQ(global(0), kor::id_start + kor::iloc_len);
    // value is set only after f's frame has passed, by p resuming after the call.
    EXPECT_EQ(global(1), 7);
}

TEST(Process, CloneContinuesAfterTheCloneInstruction) {
    EXPECT_EQ(run_source(R"(
.global count
program main
  npar 0
  clone parent
  push count
  push 100
  addasi
  pop
  ret
parent:
  push count
  push 1
  addasi
  pop
  ret
)"), 26);
    // Both processes go on after clone: one falls through and adds 100, the other jumps to parent
    // and adds 1, giving 101.
    EXPECT_EQ(global(0), 101);
}

TEST(Process, FramePercentages) {
    // The run lasts 10 frames. framep 50 runs p50 twice per frame, and framep 200 runs p200 every
    // other frame.
    EXPECT_EQ(run_source(R"(
.global a
.global b
.global frames
program main
  npar 0
  call p50
  pop
  call p200
  pop
loop:
  push frames
  inc
  pop
  frame
  jmp loop
process p50
  npar 0
l50:
  push a
  inc
  pop
  push 50
  framep
  jmp l50
process p200
  npar 0
l200:
  push b
  inc
  pop
  push 200
  framep
  jmp l200
)", 10), 26);
    EXPECT_EQ(global(2), 10);
    EXPECT_EQ(global(0), 20);  // twice a frame
    EXPECT_EQ(global(1), 5);   // every other frame
}

TEST(Process, StackDepthLimitAtACall) {
    // 2048 words on the stack still allow a call; 2049 do not, and main never reaches the store to
    // done.
    for (int depth : {2048, 2049}) {
        std::string src = ".global done\nprogram main\n npar 0\n";
        for (int k = 0; k < depth; k++) src += " push 0\n";
        src += " call p\n push done\n push 1\n asipop\n ret\nprocess p\n npar 0\n ret\n";
        EXPECT_EQ(run_source(src), 26);
        EXPECT_EQ(global(0), depth == 2048 ? 1 : 0) << depth;
    }
}

TEST(Process, NoRoomForAProcessStopsTheRun) {
    // With room for two processes, main and the first p fill it. The second call stops the run
    // before count reaches 2.
    EXPECT_EQ(run_source(R"(
.max_processes 2
.global count
program main
  npar 0
loop:
  call p
  pop
  push count
  inc
  pop
  jmp loop
process p
  npar 0
l:
  frame
  jmp l
)"), 26);
    EXPECT_EQ(global(0), 1);
}

TEST(Process, WorkersCallingFramingFunctionsForManyFrames) {
    // The run lasts 50 frames.
    EXPECT_EQ(run_source(R"(
.global total
program main
  npar 0
  push 1
  call worker
  pop
  push 2
  call worker
  pop
  push 3
  call worker
  pop
  ret
process worker
  npar 1
  parl x
loop:
  push total
  pushl x
  call twice
  addasi
  pop
  jmp loop
function twice
  npar 1
  parl y
  frame
  pushl y
  mulc 2
  retv
)", 50), 26);
    // Each worker adds twice its number every frame from the second on.
    EXPECT_EQ(global(0), 49 * 2 * (1 + 2 + 3));
}

}  // namespace
