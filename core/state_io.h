// Save states, byte by byte: every room writes its own state into a
// StateOut and reads it back from a StateIn. A reader never trusts what it
// reads: every read is checked against what is left, every count against
// its room, and any fault throws BadState, which makes the whole load fail
// (the engine then puts back the state it had).
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace kor {

struct BadState : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class StateOut {
public:
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        data_.insert(data_.end(), b, b + n);
    }
    // Plain values and arrays of them (no pointers inside).
    template <class T>
    void pod(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    void u32(uint32_t v) { pod(v); }
    void i32(int32_t v) { pod(v); }
    void i64(int64_t v) { pod(v); }
    void flag(bool v) { pod(static_cast<uint8_t>(v)); }
    // A length-prefixed run of bytes.
    void blob(const void* p, size_t n) {
        u32(static_cast<uint32_t>(n));
        bytes(p, n);
    }
    void blob(const std::vector<uint8_t>& v) { blob(v.data(), v.size()); }
    void str(const std::string& s) { blob(s.data(), s.size()); }

    std::vector<uint8_t>& data() { return data_; }

private:
    std::vector<uint8_t> data_;
};

class StateIn {
public:
    StateIn(const uint8_t* p, size_t n) : p_(p), left_(n) {}

    void bytes(void* out, size_t n) {
        need(n);
        if (n) std::memcpy(out, p_, n);
        p_ += n;
        left_ -= n;
    }
    template <class T>
    void pod(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    template <class T>
    T get() {
        T v;
        pod(v);
        return v;
    }
    uint32_t u32() { return get<uint32_t>(); }
    int32_t i32() { return get<int32_t>(); }
    int64_t i64() { return get<int64_t>(); }
    bool flag() {
        uint8_t b = get<uint8_t>();
        if (b > 1) throw BadState("bad flag");
        return b;
    }
    // A value that must lie in lo..hi.
    int64_t range(int64_t lo, int64_t hi) {
        int64_t v = i64();
        if (v < lo || v > hi) throw BadState("value out of range");
        return v;
    }
    // A length that must not exceed `max`.
    size_t count(size_t max) {
        uint32_t n = u32();
        if (n > max) throw BadState("count out of range");
        return n;
    }
    std::vector<uint8_t> blob(size_t max = SIZE_MAX) {
        size_t n = count(max);
        need(n);
        std::vector<uint8_t> v(p_, p_ + n);
        p_ += n;
        left_ -= n;
        return v;
    }
    std::string str(size_t max = 4096) {
        std::vector<uint8_t> v = blob(max);
        return std::string(v.begin(), v.end());
    }
    size_t left() const { return left_; }
    void expect_end() const {
        if (left_) throw BadState("section longer than its contents");
    }

private:
    void need(size_t n) const {
        if (n > left_) throw BadState("state cut short");
    }
    const uint8_t* p_;
    size_t left_;
};

// The kernel's own section: the memory image and its blocks, the
// evaluation stack and registers, the saved stacks and the ignorable
// errors. A state of a program of another size is refused.
void save_kernel_state(StateOut& out);
void load_kernel_state(StateIn& in);

}  // namespace kor
