#include "core/scheduler.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/state_io.h"
#include "core/stop.h"
#include "core/vm.h"

namespace kor {

bool alt_x;
void (*release_object)(int32_t object) = [](int32_t) {};
uint64_t sched_epoch;

// ---- saved evaluation stacks -----------------------------------------------

namespace {

struct SavedStack {
    int32_t first, last;
    std::vector<int32_t> values;
};
std::unique_ptr<SavedStack> stacks[max_saved_stacks + 1];  // slot 0 unused
int32_t lowest_free = 1;

// Word f of the record at r, wrapping like the interpreter: r may come from
// a field the program wrote.
inline int32_t field_at(int32_t r, int32_t f) {
    return static_cast<int32_t>(static_cast<uint32_t>(r) + static_cast<uint32_t>(f));
}

bool valid_slot(int32_t s) { return s >= 1 && s <= max_saved_stacks && stacks[s]; }

// Records of the process area, walked in record order.
template <class F>
void for_each_record(F f) {
    for (int64_t r = id_start; r <= id_end; r += iloc_len) f(static_cast<int32_t>(r));
}
int64_t record_count() { return (int64_t{id_end} - id_init) / iloc_len + 2; }

// Gives back process p's saved stack, if it has one.
inline void free_saved_stack(int32_t p) {
    int32_t& field = M(field_at(p, _saved_stack));
    int32_t slot = field;
    field = 0;
    if (slot == 0 || !valid_slot(slot)) return;
    stacks[slot].reset();
    if (slot < lowest_free) lowest_free = slot;
}

}  // namespace

void clear_saved_stacks() {
    for (auto& s : stacks) s.reset();
    lowest_free = 1;
}

void save_saved_stacks(StateOut& out) {
    for (int32_t s = 1; s <= max_saved_stacks; s++) {
        if (!stacks[s]) continue;
        out.i32(s);
        out.i32(stacks[s]->first);
        out.i32(stacks[s]->last);
        out.blob(stacks[s]->values.data(), stacks[s]->values.size() * 4);
    }
    out.i32(0);
    out.i64(lowest_free);
}

void load_saved_stacks(StateIn& in) {
    clear_saved_stacks();
    for (int32_t s = in.i32(), prev = 0; s != 0; prev = s, s = in.i32()) {
        if (s <= prev || s > max_saved_stacks) throw BadState("bad saved stack slot");
        auto st = std::make_unique<SavedStack>();
        st->first = in.i32();
        st->last = in.i32();
        if (st->first < 0 || st->first >= pila_len || st->last < 0 || st->last >= pila_len)
            throw BadState("bad saved stack range");
        std::vector<uint8_t> bytes = in.blob(4 * static_cast<size_t>(pila_len));
        if (bytes.size() % 4) throw BadState("bad saved stack");
        st->values.resize(bytes.size() / 4);
        if (!bytes.empty()) std::memcpy(st->values.data(), bytes.data(), bytes.size());
        stacks[s] = std::move(st);
    }
    lowest_free = static_cast<int32_t>(in.range(1, max_saved_stacks + 1));
    sched_epoch++;
    restart_picks();
}

void guarda_pila(int32_t p, int32_t first, int32_t last) {
    // The range comes from fields the program can overwrite.
    if (first < 0 || first >= pila_len || last < 0 || last >= pila_len)
        exer("saved evaluation stack out of range (" + std::to_string(first) + ".." +
             std::to_string(last) + ")");
    int32_t slot = lowest_free;
    while (slot <= max_saved_stacks && stacks[slot]) slot++;
    if (slot > max_saved_stacks) {  // every slot is taken: the caller resumes empty
        M(field_at(p, _saved_stack)) = 0;
        return;
    }
    auto s = std::make_unique<SavedStack>();
    s->first = first;
    s->last = last;
    for (int64_t k = first; k <= last; k++) s->values.push_back(P(static_cast<int32_t>(k)));
    stacks[slot] = std::move(s);
    lowest_free = slot + 1;
    M(field_at(p, _saved_stack)) = slot;
}

void carga_pila(int32_t p) {
    int32_t slot = M(field_at(p, _saved_stack));
    if (!valid_slot(slot)) {
        sp = 0;
        M(field_at(p, _saved_stack)) = 0;
        return;
    }
    SavedStack& s = *stacks[slot];
    for (size_t k = 0; k < s.values.size(); k++) P(s.first + static_cast<int32_t>(k)) = s.values[k];
    sp = s.last;
    free_saved_stack(p);
}

void actualiza_pila(int32_t p, int32_t v) {
    int32_t slot = M(field_at(p, _saved_stack));
    if (valid_slot(slot) && !stacks[slot]->values.empty()) stacks[slot]->values.back() = v;
}

// ---- process records -------------------------------------------------------

void elimina_proceso(int32_t p) {
    // mem and its size stay put while records change: held in locals, they
    // need not be loaded again after every store.
    int32_t* const m = mem;
    const uint32_t words = static_cast<uint32_t>(mem_words);
    auto field = [m, words](int32_t r, int32_t f) -> int32_t& {
        uint32_t i = static_cast<uint32_t>(r) + static_cast<uint32_t>(f);
        if (i < words) [[likely]] return m[i];
        return mem_slow(static_cast<int32_t>(i));
    };
    sched_epoch++;
    field(p, _status) = 0;
    free_saved_stack(p);
    procesos--;
    int32_t father = field(p, _father);
    if (father) {
        if (field(father, _son) == p) field(father, _son) = field(p, _older_sibling);
        if (field(p, _call_depth) > 0 && field(father, _status) == 3) {
            field(father, _executed) = 0;
            field(father, _status) = 2;
        }
    }
    int32_t older = field(p, _older_sibling), younger = field(p, _younger_sibling);
    if (older) field(older, _younger_sibling) = younger;
    if (younger) field(younger, _older_sibling) = older;

    // Orphans go to the root, in front of its own children. The walk is
    // bounded so that a damaged chain cannot hold the engine.
    if (int32_t child = field(p, _son)) {
        int32_t oldest = child;
        for (int64_t n = record_count(); child && n > 0; n--) {
            field(child, _father) = id_init;
            field(child, _caller) = 0;
            oldest = child;
            child = field(child, _older_sibling);
        }
        int32_t root_son = field(id_init, _son);
        field(oldest, _older_sibling) = root_son;
        if (root_son) field(root_son, _younger_sibling) = oldest;
        field(id_init, _son) = field(p, _son);
    }
    release_object(field(p, _object));
    while (id_end > id_start && M(id_end + _status) == 0) id_end -= iloc_len;
}

void lay_out_records() {
    M(iloc + _box_x1) = -1;
    int32_t public_len = mem[h_public_len];
    auto copy_template = [&](int32_t r) {
        for (int32_t k = 0; k < public_len; k++) M(r + k) = M(iloc + k);
    };
    id_init = mem[h_image_end] | 1;
    id_start = id_init + iloc_len;
    copy_template(id_init);
    M(id_init + _id) = id_init;
    M(id_init + _scan_cursor) = id_init;
    M(id_init + _status) = 2;
    copy_template(id_start);
    M(id_start + _id) = id_start;
    M(id_start + _scan_cursor) = id_start;
    M(id_start + _status) = 2;
    M(id_start + _resume_ip) = mem[h_start_ip];
    M(id_start + _father) = id_init;
    M(id_init + _son) = id_start;
    id_end = id_start;
    imem = id_start;
}

namespace {

// The not yet executed live process with the greatest priority; the first
// in record order on a tie. 0 when none is left.
int32_t scan_all() {
    int32_t best = 0, best_priority = INT32_MIN;
    for_each_record([&](int32_t r) {
        if (M(r + _status) == 2 && M(r + _executed) == 0 &&
            (best == 0 || M(r + _priority) > best_priority)) {
            best = r;
            best_priority = M(r + _priority);
        }
    });
    return best;
}

// The same pick, cheaper when nothing that decides it changed since the
// last one: then no record before the last pick can have become eligible
// and no priority can have risen, so the next pick is the first eligible
// record of the same priority from the last pick on, or needs a full scan.
int32_t last_pick, last_priority;
uint64_t last_epoch = ~uint64_t{0};

}  // namespace

void restart_picks() { last_pick = 0; }

int32_t pick_process() {
    int32_t next = 0;
    if (last_pick && last_epoch == sched_epoch) {
        for (int64_t r = last_pick; r <= id_end; r += iloc_len) {
            int32_t q = static_cast<int32_t>(r);
            if (M(q + _status) == 2 && M(q + _executed) == 0 && M(q + _priority) == last_priority) {
                next = q;
                break;
            }
        }
    }
    if (!next) next = scan_all();
    last_pick = next;
    last_priority = next ? M(next + _priority) : 0;
    last_epoch = sched_epoch;
    return next;
}

// ---- process built-ins -----------------------------------------------------

namespace {

void set_status(int32_t p, int32_t code) {
    if (code < 100) {
        M(field_at(p, _status)) = static_cast<int32_t>(static_cast<uint32_t>(code) + 1);
        return;
    }
    // The whole family: p and every descendant, walked with a bound.
    int32_t status = static_cast<int32_t>(static_cast<uint32_t>(code) - 99);
    std::vector<int32_t> todo{p};
    for (int64_t n = record_count() * 2; !todo.empty() && n > 0; n--) {
        int32_t q = todo.back();
        todo.pop_back();
        M(field_at(q, _status)) = status;
        for (int32_t c = M(field_at(q, _son)); c && n > 0; c = M(field_at(c, _older_sibling)), n--) todo.push_back(c);
    }
}

void signal_() {
    int32_t target = arg(2, 0), code = arg(2, 1);
    if ((target & 1) && target >= id_init && target <= id_end && M(field_at(target, _id)) == target) {
        if (M(field_at(target, _status)) == 0) {
            ret(2, 0);
            return;
        }
        set_status(target, code);
        ret(2, target);
        return;
    }
    for_each_record([&](int32_t r) {
        if (M(r + _status) != 0 && M(r + _process_type) == target) set_status(r, code);
    });
    ret(2, 0);
}

void get_id() {
    int32_t type = arg(1, 0);
    int32_t negated = static_cast<int32_t>(0u - static_cast<uint32_t>(type));
    int32_t cursor = M(field_at(id, _scan_cursor));
    if (cursor == 0 || M(field_at(id, _scan_type)) != negated) {
        cursor = id_init;
        M(field_at(id, _scan_type)) = negated;
    }
    if (cursor < id_init) cursor = id_init;  // a damaged cursor starts over
    ret(1, 0);
    if (cursor > id_end) return;
    for (int64_t r = cursor; r <= id_end; r += iloc_len) {
        int32_t q = static_cast<int32_t>(r);
        int32_t status = M(field_at(q, _status));
        if (q != id && (status == 2 || status == 4) && M(field_at(q, _process_type)) == type) {
            pila[sp] = q;
            M(field_at(id, _scan_cursor)) = q + iloc_len;
            return;
        }
    }
    M(field_at(id, _scan_cursor)) = id_end + iloc_len;
}

void let_me_alone() {
    for_each_record([](int32_t r) {
        if (r != id && M(r + _status) != 0) M(r + _status) = 1;
    });
    ret(0, 0);
}

void exit_() {
    int k = builtin_info[67].args;
    kor_stop(arg(k, k - 1), "");
}

}  // namespace

void add_process_builtins() {
    set_builtin(0, signal_);
    set_builtin(9, get_id);
    set_builtin(66, let_me_alone);
    set_builtin(67, exit_);
}

}  // namespace kor
