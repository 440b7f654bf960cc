// Inputs the fuzzers (fuzz/) found faults with, kept in data/regressions
// under the name of the harness that found them and replayed the way that
// harness feeds them: each run must come to its normal end. The sanitizer
// test run checks the memory on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/vm.h"
#include "tests/harness.h"
#include "tools/asm/asm.h"

namespace {

std::vector<uint8_t> finding(const std::string& name) {
    std::ifstream in(std::string(KOR_TEST_DATA) + "/regressions/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// fuzz_vm: ten header words and the image, packed as a program file and run
// for four frames and at most 20000 backward jumps. The exit status.
int run_vm_input(const std::vector<uint8_t>& in) {
    int32_t header[10] = {};
    std::memcpy(header, in.data(), std::min(in.size(), sizeof header));
    std::vector<int32_t> image(in.size() > sizeof header ? (in.size() - sizeof header) / 4 : 0);
    if (!image.empty()) std::memcpy(image.data(), in.data() + sizeof header, image.size() * 4);
    header[kor::h_image_size] = static_cast<int32_t>(image.size() * 4);
    std::string path = kortest::write_temp("finding.kor", kasm::write_program(header, image));
    std::vector<std::string> options = kortest::quiet;
    options.insert(options.end(), {"--frames", "4"});
    kor::jump_budget = 20000;
    int status = kortest::run_file(path, options);
    kor::jump_budget = INT64_MAX;
    return status;
}

struct Finding {
    const char* file;
    int (*replay)(const std::vector<uint8_t>&);
    int status;  // how the run must end
    const char* fault;
};

const Finding findings[] = {
    {"fuzz_vm-priv-end-leads-back", run_vm_input, 26,
     "a priv whose end address lies behind it jumped back without spending the jump budget: the "
     "run never ended"},
    {"fuzz_vm-call-after-header-rewritten", run_vm_input, 26,
     "a program that rewrote its public_len header word to a huge value made every call copy "
     "that many template words, one at a time: the run never ended"},
    {"fuzz_vm-recursive-calls-into-the-header", run_vm_input, 26,
     "a call into the header words made each new process run the globals as code and call "
     "again: with no jump back, the budget never ran out"},
    {"fuzz_vm-slow-straight-line", run_vm_input, 26,
     "long runs of straight-line code in many processes; slow under the fuzzer's "
     "instrumentation, it must still end"},
};

TEST(FuzzFindings, EveryInputEndsTheRun) {
    for (const Finding& f : findings) {
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> in = finding(f.file);
        ASSERT_FALSE(in.empty());
        EXPECT_EQ(f.replay(in), f.status) << f.fault;
    }
}

}  // namespace
