/*
 * Holds the run-wide settings and globals, and makes every stop a thrown EngineStop that carries
 * the exit status.
 */
#include "core/stop.h"

#include <cstdio>

#include "core/options.h"

namespace kor {

Options opt;
std::string korpath;
std::string exebin;
int64_t datastartpos = 0;
bool demo = false;
uint32_t program_checksum;

void kor_stop(int status, const std::string& why) {
    if (!opt.quiet && !why.empty()) std::fprintf(stderr, "kor: %s\n", why.c_str());
    throw EngineStop{status};
}

void exer(const std::string& why) { kor_stop(26, why); }

}  // namespace kor
