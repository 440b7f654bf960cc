// The interpreter runs common instruction shapes as one step. Every program
// here runs twice, once with the shapes fused and once with every
// instruction on its own, and both runs must leave the same memory, stack
// (also above its top), registers, budget and exit status; most programs
// also check their own results.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/vm.h"
#include "tests/harness.h"

using kortest::global;

namespace {

struct Outcome {
    int status;
    std::vector<int32_t> mem, stack;
    int32_t ip, sp, id;
    int64_t budget;
};

Outcome run_once(bool fused, const std::string& src, int64_t budget, void (*after_start)()) {
    kor::vm_fusion = fused;
    kor::jump_budget = budget;
    // Bad code may read stack slots it never wrote: both runs start alike.
    std::fill(std::begin(kor::pila_store), std::end(kor::pila_store), 0);
    int status = after_start ? kortest::run_source_started(src, 20, after_start)
                             : kortest::run_source(src, 20);
    Outcome o{status,
              std::vector<int32_t>(kor::mem, kor::mem + kor::mem_words),
              std::vector<int32_t>(std::begin(kor::pila_store), std::end(kor::pila_store)),
              kor::ip, kor::sp, kor::id, kor::jump_budget};
    kor::vm_fusion = true;
    kor::jump_budget = INT64_MAX;
    return o;
}

// Runs `src` both ways and expects the same outcome. mem is left as the
// fused run made it.
int run_both(const std::string& src, int64_t budget = INT64_MAX, void (*after_start)() = nullptr) {
    Outcome plain = run_once(false, src, budget, after_start);
    Outcome fused = run_once(true, src, budget, after_start);
    EXPECT_EQ(fused.status, plain.status);
    EXPECT_EQ(fused.ip, plain.ip);
    EXPECT_EQ(fused.sp, plain.sp);
    EXPECT_EQ(fused.id, plain.id);
    EXPECT_EQ(fused.budget, plain.budget);
    EXPECT_EQ(fused.mem.size(), plain.mem.size());
    for (size_t k = 0; k < std::min(fused.mem.size(), plain.mem.size()); k++)
        if (fused.mem[k] != plain.mem[k]) {
            ADD_FAILURE() << "mem[" << k << "] fused " << fused.mem[k] << ", alone " << plain.mem[k];
            break;
        }
    for (size_t k = 0; k < fused.stack.size(); k++)
        if (fused.stack[k] != plain.stack[k]) {
            ADD_FAILURE() << "stack slot " << k << " fused " << fused.stack[k] << ", alone "
                          << plain.stack[k];
            break;
        }
    return fused.status;
}

// The values the shapes start from: local x = 5, global g = 7, constant 6.
struct Value {
    const char* code;
    int32_t value;
};
const Value values[] = {{"push 6", 6}, {"pushl lx", 5}, {"pushg g", 7}};
const char* const prelude = ".global g = 7\n.global h = 100\n.global pt\n.local lx\n.local ly\n";
const std::string start = "program main\n npar 0\n leal lx\n push 5\n asipop\n";

struct Op {
    const char* name;
    std::function<int32_t(int32_t, int32_t)> f;
};
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
const std::vector<Op> comparisons = {
    {"eq", [](int32_t a, int32_t b) { return a == b; }},
    {"ne", [](int32_t a, int32_t b) { return a != b; }},
    {"gt", [](int32_t a, int32_t b) { return a > b; }},
    {"lt", [](int32_t a, int32_t b) { return a < b; }},
    {"le", [](int32_t a, int32_t b) { return a <= b; }},
    {"ge", [](int32_t a, int32_t b) { return a >= b; }},
};
const std::vector<Op> arithmetic = {
    {"or", [](int32_t a, int32_t b) { return a | b; }},
    {"xor", [](int32_t a, int32_t b) { return a ^ b; }},
    {"and", [](int32_t a, int32_t b) { return a & b; }},
    {"add", [](int32_t a, int32_t b) { return wrap(int64_t{a} + b); }},
    {"sub", [](int32_t a, int32_t b) { return wrap(int64_t{a} - b); }},
    {"mul", [](int32_t a, int32_t b) { return wrap(int64_t{a} * b); }},
    {"div", [](int32_t a, int32_t b) { return b == 0 ? 0 : wrap(int64_t{a} / b); }},
    {"mod", [](int32_t a, int32_t b) { return b == 0 || b == -1 ? 0 : a % b; }},
    {"shr", [](int32_t a, int32_t b) { return a >> (b & 31); }},
    {"shl", [](int32_t a, int32_t b) { return wrap(int64_t{static_cast<uint32_t>(a) << (b & 31)}); }},
};

// Programs of fragments, each storing one result into r+k; run both ways
// and checked against the expected values.
struct Fragment {
    std::string code;  // stores into r+K (K is replaced by its index)
    int32_t expected;
};
void check_fragments(const std::vector<Fragment>& cases) {
    std::string body;
    for (size_t k = 0; k < cases.size(); k++) {
        std::string code = cases[k].code;
        for (size_t at; (at = code.find("K")) != std::string::npos;) code.replace(at, 1, std::to_string(k));
        body += code + "\n";
    }
    std::string src = std::string(prelude) + ".global r[" + std::to_string(cases.size()) + "]\n" +
                      start + body + " ret\n";
    EXPECT_EQ(run_both(src), 26);
    for (size_t k = 0; k < cases.size(); k++)
        EXPECT_EQ(global(3 + static_cast<int>(k)), cases[k].expected) << cases[k].code;
}

TEST(VmFusion, ValueValueCompareJump) {
    std::vector<Fragment> cases;
    for (const Value& a : values)
        for (const Value& b : values)
            for (const Op& c : comparisons)
                cases.push_back({std::string(" push r+K\n push 0\n asipop\n ") + a.code + "\n " + b.code +
                                     "\n " + c.name + "\n jpf f_K\n push r+K\n push 1\n asipop\nf_K:",
                                 c.f(a.value, b.value)});
    check_fragments(cases);
}

TEST(VmFusion, ValueCompareJumpAndBinaryOperators) {
    std::vector<Fragment> cases;
    // The left value comes from a unary shape, so the comparison or the
    // operator takes the value instruction alone.
    for (const Value& b : values) {
        for (const Op& c : comparisons)
            cases.push_back({std::string(" push r+K\n push 0\n asipop\n pushl lx\n addc 1\n ") + b.code +
                                 "\n " + c.name + "\n jpf f_K\n push r+K\n push 1\n asipop\nf_K:",
                             c.f(6, b.value)});
        for (const Op& op : arithmetic)
            cases.push_back({std::string(" push r+K\n pushl lx\n addc 1\n ") + b.code + "\n " + op.name +
                                 "\n asipop",
                             op.f(6, b.value)});
        for (const Op& c : comparisons)  // a comparison without jpf is an operator
            cases.push_back({std::string(" push r+K\n pushl lx\n addc 1\n ") + b.code + "\n " + c.name +
                                 "\n asipop",
                             c.f(6, b.value)});
    }
    check_fragments(cases);
}

TEST(VmFusion, ValueValueOperator) {
    std::vector<Fragment> cases;
    for (const Value& a : values)
        for (const Value& b : values)
            for (const Op& op : arithmetic)
                cases.push_back({std::string(" push r+K\n ") + a.code + "\n " + b.code + "\n " + op.name +
                                     "\n asipop",
                                 op.f(a.value, b.value)});
    // Quotients and shifts at their edges.
    for (auto [a, b] : {std::pair<int32_t, int32_t>{INT32_MIN, -1}, {7, 0}, {-7, 2}, {-1, 33}, {1, 31}})
        for (const Op& op : arithmetic)
            cases.push_back({" push r+K\n push " + std::to_string(a) + "\n push " + std::to_string(b) + "\n " +
                                 op.name + "\n asipop",
                             op.f(a, b)});
    check_fragments(cases);
}

TEST(VmFusion, AssignmentsWithOperators) {
    std::vector<Fragment> cases;
    const char* names[] = {"addasi", "subasi", "mulasi", "divasi", "modasi",
                           "andasi", "orasi", "xorasi", "shrasi", "shlasi"};
    const char* ops[] = {"add", "sub", "mul", "div", "mod", "and", "or", "xor", "shr", "shl"};
    auto arith = [&](int k) {
        for (const Op& op : arithmetic)
            if (op.name == std::string(ops[k])) return op.f;
        return arithmetic[0].f;
    };
    for (int k = 0; k < 10; k++)
        for (const Value& b : values) {
            // address, value, op-assign, pop: into a global and into a local
            cases.push_back({std::string(" push h\n push 100\n asipop\n push h\n ") + b.code + "\n " + names[k] +
                                 "\n pop\n push r+K\n pushg h\n asipop",
                             arith(k)(100, b.value)});
            cases.push_back({std::string(" leal ly\n push -100\n asipop\n leal ly\n ") + b.code + "\n " + names[k] +
                                 "\n pop\n push r+K\n pushl ly\n asipop",
                             arith(k)(-100, b.value)});
            // without the pop, the result stays on the stack
            cases.push_back({std::string(" push h\n push 100\n asipop\n push r+K\n push h\n ") + b.code + "\n " +
                                 names[k] + "\n asipop",
                             arith(k)(100, b.value)});
            // the address from a pointer: value, op-assign into the address below
            cases.push_back({std::string(" push h\n push 100\n asipop\n push pt\n push h\n asipop\n"
                                         " pushg pt\n addc 0\n ") +
                                 b.code + "\n " + names[k] + "\n pop\n push r+K\n pushg h\n asipop",
                             arith(k)(100, b.value)});
        }
    for (const Value& b : values)  // value, asipop into the address below
        cases.push_back({std::string(" pushg pt\n addc 0\n ") + b.code + "\n asipop\n push r+K\n pushg h\n asipop",
                         b.value});
    check_fragments(cases);
}

TEST(VmFusion, StepsAndUnaryInstructions) {
    std::vector<Fragment> cases{{" push pt\n push h\n asipop\n push r+K\n push 0\n asipop", 0}};
    struct Step {
        const char* name;
        int32_t value, after;
    };
    for (Step s : {Step{"inc", 101, 101}, {"postinc", 100, 101}, {"dec", 99, 99}, {"postdec", 100, 99}}) {
        // the value the step leaves, then the word it changed
        cases.push_back({std::string(" push h\n push 100\n asipop\n push r+K\n push h\n ") + s.name + "\n asipop",
                         s.value});
        cases.push_back({" push r+K\n pushg h\n asipop", s.after});
        cases.push_back({std::string(" leal ly\n push 100\n asipop\n leal ly\n ") + s.name +
                             "\n pop\n push r+K\n pushl ly\n asipop",
                         s.after});
        // through a pointer held in a global
        cases.push_back({std::string(" push h\n push 100\n asipop\n pushg pt\n ") + s.name +
                             "\n pop\n push r+K\n pushg h\n asipop",
                         s.after});
    }
    // value, then ptr, addc, ldo, mulc, subc, divc
    cases.push_back({" push r+K\n push g\n ptr\n asipop", 7});
    cases.push_back({" push r+K\n pushl lx\n addc -9\n asipop", -4});
    cases.push_back({" push h\n push 100\n asipop\n push r+K\n push g\n ldo 1\n asipop", 100});
    cases.push_back({" push r+K\n pushg g\n mulc 0x40000000\n asipop", static_cast<int32_t>(0xC0000000u)});
    cases.push_back({" push r+K\n pushl lx\n subc 0x7fffffff\n asipop", static_cast<int32_t>(0x80000006u)});
    cases.push_back({" push r+K\n push -7\n divc 2\n asipop", -3});
    cases.push_back({" push r+K\n push 7\n divc 0\n asipop", 0});
    check_fragments(cases);
}

// Two values, then an instruction on the top only: each first value
// (leal too, its address staying below), each second value, each such
// instruction (ptr has no operand word). ptr and ldo read through g, whose
// next word is h.
TEST(VmFusion, ValueValueUnary) {
    struct Unary {
        const char* code;
        int32_t (*f)(int32_t);
    };
    const Unary arithmetic_unaries[] = {
        {"addc -9", [](int32_t v) { return v - 9; }},
        {"mulc 0x40000000", [](int32_t v) { return wrap(int64_t{v} * 0x40000000); }},
        {"subc 0x7fffffff", [](int32_t v) { return wrap(int64_t{v} - 0x7fffffff); }},
        {"divc -2", [](int32_t v) { return v / -2; }},
    };
    const Value pointers[] = {{"push g", 0}, {"pushg pt", 0}, {"pushl ly", 0}};
    const Value loads[] = {{"ptr", 7}, {"ldo 1", 100}};
    const std::string set_pointers = " push pt\n push g\n asipop\n leal ly\n push g\n asipop\n";
    std::vector<Fragment> cases;
    for (const Value& a : values) {
        for (const Value& b : values)
            for (const Unary& u : arithmetic_unaries)
                cases.push_back({std::string(" push r+K\n ") + a.code + "\n " + b.code + "\n " + u.code +
                                     "\n add\n asipop",
                                 wrap(int64_t{a.value} + u.f(b.value))});
        for (const Value& b : pointers)
            for (const Value& load : loads)
                cases.push_back({set_pointers + " push r+K\n " + a.code + "\n " + b.code + "\n " + load.code +
                                     "\n add\n asipop",
                                 a.value + load.value});
    }
    // leal first: the result is stored into the local
    for (const Value& b : values)
        for (const Unary& u : arithmetic_unaries)
            cases.push_back({std::string(" leal ly\n ") + b.code + "\n " + u.code +
                                 "\n asipop\n push r+K\n pushl ly\n asipop",
                             u.f(b.value)});
    for (const Value& b : pointers)
        for (const Value& load : loads)
            cases.push_back({set_pointers + " leal ly\n " + b.code + "\n " + load.code +
                                 "\n asipop\n push r+K\n pushl ly\n asipop",
                             load.value});
    check_fragments(cases);
}

// A plain op-assign (its address and value not two value instructions)
// takes the pop after it in the same step: every operator, with and
// without a pop, and a pop its own store turns into nop.
TEST(VmFusion, PlainAssignmentsWithOperatorsThenPop) {
    const char* names[] = {"addasi", "subasi", "mulasi", "divasi", "modasi",
                           "andasi", "orasi", "xorasi", "shrasi", "shlasi"};
    const char* ops[] = {"add", "sub", "mul", "div", "mod", "and", "or", "xor", "shr", "shl"};
    std::vector<Fragment> cases;
    for (int k = 0; k < 10; k++) {
        int32_t want = 0;
        for (const Op& op : arithmetic)
            if (op.name == std::string(ops[k])) want = op.f(100, 6);
        cases.push_back({std::string(" push h\n push 100\n asipop\n push h\n push 3\n push 3\n add\n ") + names[k] +
                             "\n pop\n push r+K\n pushg h\n asipop",
                         want});
        cases.push_back({std::string(" push h\n push 100\n asipop\n push r+K\n push h\n push 3\n push 3\n add\n ") +
                             names[k] + "\n asipop",
                         want});
    }
    cases.push_back({" push r+K\n push p_K\n push -29\n addc 1\n addasi\np_K:\n pop\n push 1\n add\n asipop", 1});
    check_fragments(cases);
    // At an empty stack the pop finds nothing to take: the run stops there.
    EXPECT_EQ(run_both(std::string(prelude) + start + " addasi\n pop\n ret\n"), 26);
}

TEST(VmFusion, AccessOutsideTheStorageInsideShapes) {
    check_fragments({
        {" push r+K\n pushg 0x7ffffff0\n push 1\n add\n asipop", 1},
        {" push r+K\n push -5\n ptr\n asipop", 0},
        {" push -5\n push 3\n asipop\n push r+K\n push 1\n asipop", 1},
        {" push r+K\n push 0x7ffffff0\n push 4\n addasi\n asipop", 4},  // the sink reads 0
        {" push r+K\n push 0x7ffffff0\n postinc\n asipop", 0},
        {" push r+K\n push -1\n inc\n asipop", 1},
        {" push r+K\n push 0x7ffffff0\n inc\n pop\n push 2\n asipop", 2},
    });
}

// A store into a code word changes what runs next, also inside a shape and
// for the words a shape reads after its own store.
TEST(VmFusion, StoresIntoCodeShowAtOnce) {
    // The loop's test is a shape; its comparison becomes gt after one turn.
    std::string src = std::string(prelude) + ".global count\n" + start + R"(
loop:
  push count
  inc
  pop
  pushg count
  push 3
cmp:
  lt
  jpf done
  push cmp
  push 8
  asipop
  jmp loop
done:
  ret
)";
    EXPECT_EQ(run_both(src), 26);
    EXPECT_EQ(global(3), 2);

    // The store of a shape rewrites the shape's own next word: pop becomes
    // nop (0), ret (27) or, after a step, jmp becomes jpf (24).
    check_fragments({
        {" push r+K\n push p_K\n push -28\n addasi\np_K:\n pop\n push 1\n add\n asipop", 1},
        {" push r+K\n push 3\n push j_K\n inc\n pop\nj_K:\n jmp w_K\n push 1\n asipop\n jmp d_K\n"
         "w_K:\n push 2\n asipop\nd_K:",
         1},
        {" push pt\n push p_K\n asipop\n push r+K\n pushg pt\n push 28\n subasi\np_K:\n pop\n"
         " push 5\n add\n asipop",
         5},
    });

    // A step turns its own pop into ret: the process ends there.
    std::string ends = std::string(prelude) + ".global r\n" + start + R"(
  push r
  push 1
  asipop
  push p
  dec
p:
  pop
  push r
  push 2
  asipop
  ret
)";
    EXPECT_EQ(run_both(ends), 26);
    EXPECT_EQ(global(3), 1);
}

// Jumps to every instruction of a shape, with the stack each expects.
TEST(VmFusion, JumpsIntoTheMiddleOfAShape) {
    const char* entries[] = {"", " push 5\n", " push 5\n push 7\n", " push 1\n", " push 0\n"};
    const char* targets[] = {"s0", "s1", "s2", "s3", "s3"};
    std::string body;
    for (int k = 0; k < 5; k++) {
        std::string n = std::to_string(k);
        body += " push back\n push b" + n + "\n asipop\n" + entries[k] + " jmp " + targets[k] + "\nb" + n +
                ":\n push r+" + n + "\n pushg out\n asipop\n";
    }
    std::string src = std::string(prelude) + ".global r[5]\n.global back\n.global out\n" + start + body + R"(
  ret
s0:
  pushl lx
s1:
  pushg g
s2:
  lt
s3:
  jpf no
  push out
  push 1
  asipop
  jmp leave
no:
  push out
  push 2
  asipop
leave:
  push j+1
  pushg back
  asipop
j:
  jmp 0
)";
    EXPECT_EQ(run_both(src), 26);
    EXPECT_EQ(global(3), 1);  // 5 < 7
    EXPECT_EQ(global(4), 1);  // 5 < 7
    EXPECT_EQ(global(5), 1);  // 5 < 7
    EXPECT_EQ(global(6), 1);  // odd
    EXPECT_EQ(global(7), 2);  // even
}

// Calls in a loop: a function (its block head ends in the marker word 0,
// a nop run with it), a block whose third word is a nop other than 0 (not
// a function), and a process.
TEST(VmFusion, CallsAndBlockHeads) {
    std::string src = std::string(prelude) + ".global r[3]\n.local i\n" + start + R"(
loop:
  push r
  pushl i
  call f
  addasi
  pop
  push r+1
  pushl i
  call q
  addasi
  pop
  pushl i
  call p
  pop
  leal i
  postinc
  pop
  pushl i
  push 5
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
process q
  .word 256
  npar 1
  parl y
  pushl y
  mulc 2
  retv
process p
  npar 1
  parl y
  push r+2
  pushl y
  addasi
  pop
  ret
)";
    run_both(src);
    EXPECT_EQ(global(3), 15);  // 1 + 2 + 3 + 4 + 5
    EXPECT_EQ(global(4), 20);  // 2 * (0 + 1 + 2 + 3 + 4)
    EXPECT_EQ(global(5), 10);
}

// A process that reaches a frame point before each instruction of its
// shapes, so that it resumes there in the next frame: a loop tested at the
// top, and one tested at the bottom that jumps back after its test.
TEST(VmFusion, FramePointsAtEveryPositionOfABottomTestedLoop) {
    const std::vector<std::string> shape = {" leal s", " pushl i", " addasi", " pop", " leal i",
                                            " inc",    " pushl n", " lt",     " jpf done", " jmp loop"};
    for (size_t at = 0; at < shape.size(); at++) {
        std::string body;
        for (size_t k = 0; k < shape.size(); k++) body += (k == at ? " frame\n" : "") + shape[k] + "\n";
        std::string src = std::string(prelude) + ".global r\n.local i\n.local n\n.local s\n" + start +
                          " leal n\n push 4\n asipop\nloop:\n" + body +
                          "done:\n push r\n pushl s\n asipop\n ret\n";
        SCOPED_TRACE("frame before " + std::to_string(at));
        run_both(src);
        if (at == 0 || at == 4) {
            EXPECT_EQ(global(3), 6) << "frame before " << at;
        }
    }
}

TEST(VmFusion, FramePointsAtEveryPositionOfAShape) {
    const std::vector<std::string> shape = {
        " pushl i", " pushl n", " lt", " jpf done", " leal s", " pushl i", " addasi", " pop",
        " leal i", " postinc", " pop", " jmp loop"};
    for (size_t at = 0; at <= shape.size(); at++) {
        std::string body;
        for (size_t k = 0; k < shape.size(); k++) body += (k == at ? " frame\n" : "") + shape[k] + "\n";
        std::string src = std::string(prelude) + ".global r\n.local i\n.local n\n.local s\n" + start +
                          " leal n\n push 4\n asipop\nloop:\n" + body +
                          (at == shape.size() ? " frame\n" : "") +
                          "done:\n push r\n pushl s\n asipop\n ret\n";
        SCOPED_TRACE("frame before " + std::to_string(at));
        run_both(src);
        if (at == 0 || at == 4 || at == 8 || at == 11) {  // between statements
            EXPECT_EQ(global(3), 6) << "frame before " << at;
        }
    }
}

// Backward jumps inside shapes spend the budget as the instructions alone.
TEST(VmFusion, TheBudgetRunsOutAtTheSameInstruction) {
    std::string src = std::string(prelude) + ".local i\n" + start + R"(
loop:
  leal i
  inc
  pop
  pushl i
  push 100
  ge
  jpf loop
again:
  push h
  postinc
  pop
  pushg h
  push 3000
  lt
  jpf last
  jmp again
last:
  push 1
  pushg h
  le
  jpf last
  jmp last
)";
    for (int64_t budget : {0, 1, 2, 999, 1000, 1001, 2899, 2900, 2901, 5000})
        EXPECT_EQ(run_both(src, budget), 26) << budget;
}

// Near the top of the stack a shape runs its instructions alone, so the
// run stops at the same instruction with the same stack.
TEST(VmFusion, StackOverflowInsideShapes) {
    for (const char* grow : {" push 1\n pushl lx\n push 9\n lt\n jpf loop\n jmp loop\n",
                             " push 1\n push h\n pushg g\n addasi\n jmp loop\n",
                             " push h\n push 1\n pushl lx\n push 3\n add\n jmp loop\n"}) {
        std::string src = std::string(prelude) + start + "loop:\n" + grow;
        EXPECT_EQ(run_both(src), 26) << grow;
    }
    // A stack run empty inside a shape, also before the jmp after a test.
    EXPECT_EQ(run_both(std::string(prelude) + start +
                       " pushl lx\n lt\n jpf away\n pop\n pop\n ret\naway:\n pop\n pop\n ret\n"),
              26);
    EXPECT_EQ(run_both(std::string(prelude) + start + " pushl lx\n lt\n jpf away\n jmp away\naway:\n ret\n"), 26);
}

// Shapes placed at the end of the storage, where one of their instructions
// would stand past the last place code may run from.
int32_t words_from_end;
void put_shape_at_tail() {
    const int32_t shape[] = {67, 45, 1, 9, 9, 24, 0, 65, 1597, 28, 28, 28, 28, 28, 28};
    int32_t at = kor::mem_words - words_from_end;
    for (int32_t k = 0; k < 15 && at + k < kor::mem_words; k++) kor::mem[at + k] = shape[k];
    kor::mem[kor::g_first_program + 1] = at;  // where main jumps to
}
TEST(VmFusion, ShapesAtTheEndOfTheStorage) {
    std::string src = ".global r\n.global to\n.local lx\nprogram main\n npar 0\n"
                      " push j+1\n pushg to\n asipop\nj:\n jmp 0\n";
    for (words_from_end = 24; words_from_end >= 8; words_from_end--)
        EXPECT_EQ(run_both(src, INT64_MAX, put_shape_at_tail), 26) << words_from_end;
}

}  // namespace
