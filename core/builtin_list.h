// The built-in functions by number: the names programs know them by and the
// number of arguments the compiler pushes for each.
#pragma once

namespace kor {

struct BuiltinInfo {
    int number;
    const char* name;
    int args;
};

constexpr int builtin_count = 166;
extern const BuiltinInfo builtin_info[builtin_count];

}  // namespace kor
