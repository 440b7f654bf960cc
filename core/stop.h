// How the engine stops: every stop, normal or fatal, unwinds to the
// launcher, which returns to the start-up directory and exits.
#pragma once
#include <string>

namespace kor {

struct EngineStop {
    int status;
};
// Ends the run with an exit status. A non-empty `why` is a fatal stop's
// reason, printed on standard error unless the run is quiet.
[[noreturn]] void kor_stop(int status, const std::string& why);
// Fatal stop for exhausted resources, bad programs and run-time errors:
// status 26.
[[noreturn]] void exer(const std::string& why);

}  // namespace kor
