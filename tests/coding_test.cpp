// Encoding and compression: the markers, the key stream, patterns over a
// directory, and files that are never lost when a rewrite fails.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/mem.h"
#include "lib/files.h"
#include "tests/builtin_calls.h"
#include "tests/scratch_dir.h"

using namespace kor;
using callstest::call;
using callstest::raises;
using callstest::put_text;

namespace {

// Built-in numbers handed to call, which writes the number into the instruction word before
// running the handler.
enum : int { b_malloc = 156, b_encode = 158, b_encode_file = 159, b_decode_file = 160, b_compress = 161, b_uncompress = 162 };
// Word indexes into the 8192-word storage: three texts placed with put_text, 100 words (400 bytes)
// apart, and a six-word area for memory encoding.
constexpr int32_t pattern = 6000, key = 6100, other_key = 6200, data = 3000;

// The key stream written out from its description: 32 copies of the seed,
// the key XORed in, the position masked, 2048 bytes thrown away.
struct KeyStream {
    // Bytes 0..126 are the state; byte 127 is the current position within it.
    uint8_t c[128];
    // Byte i starts as byte i % 4 of n, so n = 39 gives 39 at every index divisible by 4 and 0
    // elsewhere. The key is XORed in up to its terminator or 127 bytes, and the position is kept
    // below 128.
    KeyStream(uint32_t n, const char* k) {
        for (int i = 0; i < 128; i++) c[i] = static_cast<uint8_t>(n >> (8 * (i % 4)));
        for (int i = 0; i < 127 && k[i]; i++) c[i] ^= static_cast<uint8_t>(k[i]);
        c[127] &= 127;
        for (int i = 0; i < 2048; i++) next();
    }
    // Steps from the position a to i = (a + c[a]) % 128, with 127 turned into 0 so the position
    // byte is never overwritten. It then stores i as the new position and returns c[i] after
    // raising it by a + 1, modulo 256. For example, a = 0 and c[0] = 39 move to 39.
    uint8_t next() {
        int a = c[127];
        int i = (a + c[a]) % 128;
        if (i == 127) i = 0;
        c[127] = static_cast<uint8_t>(i);
        c[i] = static_cast<uint8_t>((a + c[i] + 1) % 256);
        return c[i];
    }
};

// Takes exactly 8 bytes, so any zero bytes inside the marker stay in the string.
std::string marker(const uint8_t (&m)[8]) { return std::string(reinterpret_cast<const char*>(m), 8); }

struct Coding : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        callstest::fresh_engine();
        put_text(key, "secret");
        put_text(other_key, "other");
    }
    // Compress and uncompress take only the pattern; the encoders also take a key word, which is
    // passed whenever k is non-zero.
    int32_t run(int number, const std::string& p, int32_t k = 0) {
        put_text(pattern, p);
        return k ? call(number, {pattern, k}) : call(number, {pattern});
    }
};

// The 33-byte text becomes the 8-byte marker followed by the text XORed with a stream seeded with
// 33 + 1133 = 1166. Encoding or decoding a file that is already in the target form leaves it as it
// is.
TEST_F(Coding, EncodeFileAndBack) {
    std::string plain = "Saved game: level 3, 1200 points.";
    write_file("game.sav", plain);
    EXPECT_EQ(run(b_encode_file, "game.sav", key), 1);
    std::string coded = read_file("game.sav");
    ASSERT_EQ(coded.size(), plain.size() + 8);
    EXPECT_EQ(coded.substr(0, 8), marker(encoded_marker));
    KeyStream ks(static_cast<uint32_t>(plain.size()) + 1133, "secret");
    for (size_t k = 0; k < plain.size(); k++)
        ASSERT_EQ(static_cast<uint8_t>(coded[8 + k]), static_cast<uint8_t>(plain[k]) ^ ks.next()) << k;
    // The working name, stem plus "dj!", is gone once the rewrite ends.
    EXPECT_FALSE(std::filesystem::exists("gamedj!"));

    EXPECT_EQ(run(b_encode_file, "game.sav", key), 1);  // already encoded
    EXPECT_EQ(read_file("game.sav"), coded);
    EXPECT_EQ(run(b_decode_file, "game.sav", key), 1);
    EXPECT_EQ(read_file("game.sav"), plain);
    EXPECT_EQ(run(b_decode_file, "game.sav", key), 1);  // plain already
    EXPECT_EQ(read_file("game.sav"), plain);

    run(b_encode_file, "game.sav", key);
    // A wrong key still strips the marker and XORs the bytes, so the size comes back but the text
    // does not.
    run(b_decode_file, "game.sav", other_key);  // the marker goes, the bytes are wrong
    std::string wrong = read_file("game.sav");
    EXPECT_EQ(wrong.size(), plain.size());
    EXPECT_NE(wrong, plain);
}

// The header is the marker plus the original length as 4 host-order bytes, followed by a zlib
// stream from byte 12. The 16-byte file stays plain because compressing it would not save the 12
// header bytes.
TEST_F(Coding, CompressFileAndBack) {
    std::string text_bytes;
    for (int k = 0; k < 200; k++) text_bytes += "line " + std::to_string(k % 7) + " of a level file\n";
    write_file("level.dat", text_bytes);
    write_file("tiny.dat", "abcdefghijklmnop");
    EXPECT_EQ(run(b_compress, "*.dat"), 1);
    EXPECT_EQ(read_file("tiny.dat"), "abcdefghijklmnop");  // would not get 12 bytes shorter
    std::string packed = read_file("level.dat");
    ASSERT_EQ(packed.substr(0, 8), marker(compressed_marker));
    uint32_t len;
    std::memcpy(&len, packed.data() + 8, 4);
    EXPECT_EQ(len, text_bytes.size());
    std::string inflated(len, '\0');
    uLongf got = len;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &got,
                         reinterpret_cast<const Bytef*>(packed.data() + 12), packed.size() - 12),
              Z_OK);
    EXPECT_EQ(inflated, text_bytes);

    EXPECT_EQ(run(b_compress, "level.dat"), 1);
    EXPECT_EQ(read_file("level.dat"), packed);  // not twice
    EXPECT_EQ(run(b_uncompress, "*.dat"), 1);
    EXPECT_EQ(read_file("level.dat"), text_bytes);
    EXPECT_EQ(read_file("tiny.dat"), "abcdefghijklmnop");
    EXPECT_FALSE(std::filesystem::exists("levelZX!"));
}

// Each matching file is rewritten in its own directory.
TEST_F(Coding, PatternOverADirectory) {
    write_file("data/one.sav", "first save");
    write_file("data/two.sav", "second save");
    write_file("data/notes.txt", "not a save");
    write_file("one.sav", "beside, untouched");
    EXPECT_EQ(run(b_encode_file, "data/*.sav", key), 1);
    EXPECT_EQ(read_file("data/one.sav").substr(0, 8), marker(encoded_marker));
    EXPECT_EQ(read_file("data/two.sav").substr(0, 8), marker(encoded_marker));
    EXPECT_EQ(read_file("data/notes.txt"), "not a save");
    EXPECT_EQ(read_file("one.sav"), "beside, untouched");
    EXPECT_FALSE(std::filesystem::exists("two.sav"));
    EXPECT_EQ(run(b_decode_file, "data/*.sav", key), 1);
    EXPECT_EQ(read_file("data/one.sav"), "first save");
    EXPECT_EQ(read_file("data/two.sav"), "second save");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("data"), {}), 3);
}

// A write that fails half way (the file-size limit stands in for a full
// disk) leaves the old file where it was, whole, and raises 105; so does a
// temporary name already taken.
TEST_F(Coding, AFailedRewriteLosesNothing) {
    std::string plain(5000, 'q');
    write_file("big.sav", plain);
    write_file("other.sav", "short");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t result = -1;
    bool raised = raises(105, b_encode_file, {put_text(pattern, "*.sav"), key}, &result);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file("big.sav"), plain);
    EXPECT_FALSE(std::filesystem::exists("bigdj!"));
    EXPECT_EQ(read_file("other.sav").substr(0, 8), marker(encoded_marker));  // the pattern went on

    // A file already holding the working name makes compression raise 105, and both files keep
    // their bytes.
    write_file("levelZX!", "someone's file");
    write_file("level.dat", std::string(3000, 'z'));
    EXPECT_TRUE(raises(105, b_compress, {put_text(pattern, "level.dat")}));
    EXPECT_EQ(read_file("level.dat"), std::string(3000, 'z'));
    EXPECT_EQ(read_file("levelZX!"), "someone's file");
}

// The cases are a length far beyond the data, 16 claimed bytes over junk, and a file too short for
// the length field. Each raises 100 and leaves the file as it was; a pattern with no match returns
// 1.
TEST_F(Coding, DamagedCompressedFiles) {
    std::string m = marker(compressed_marker);
    write_file("a.z", m + std::string("\xff\xff\xff\x7f", 4) + "not zlib at all");
    write_file("b.z", m + std::string("\x10\x00\x00\x00", 4) + "junk");
    write_file("c.z", m + "ab");
    for (const char* n : {"a.z", "b.z", "c.z"}) {
        std::string before = read_file(n);
        EXPECT_TRUE(raises(100, b_uncompress, {put_text(pattern, n)})) << n;
        EXPECT_EQ(read_file(n), before);
    }
    EXPECT_EQ(call(b_encode_file, {put_text(pattern, "gone.sav"), key}), 1);  // nothing matches: nothing to do
}

// Byte k of the six words is k / 4, and the stream seed is the word count plus 33, here 39. A
// second pass restores the words, and zero words changes nothing. Each bad range raises 182, and
// the word at imem_max stays untouched.
TEST_F(Coding, EncodeMemory) {
    for (int k = 0; k < 6; k++) M(data + k) = k * 0x01010101;
    EXPECT_EQ(call(b_encode, {data, 6, key}), 1);
    KeyStream ks(6 + 33, "secret");
    for (int k = 0; k < 24; k++)
        ASSERT_EQ(memb[4 * data + k], static_cast<uint8_t>((k / 4) ^ ks.next())) << k;
    EXPECT_EQ(call(b_encode, {data, 6, key}), 1);
    for (int k = 0; k < 6; k++) EXPECT_EQ(M(data + k), k * 0x01010101);
    EXPECT_EQ(call(b_encode, {data, 0, key}), 1);
    EXPECT_EQ(M(data + 1), 0x01010101);

    int32_t block = call(b_malloc, {4});
    EXPECT_EQ(call(b_encode, {block, 4, key}), 1);
    EXPECT_NE(M(block), 0);
    int32_t marker_word = M(imem_max);
    for (auto [at, words] : {std::pair{0, 1}, {data, -1}, {imem_max - 1, 2}, {imem_max, 1}, {block, 5},
                             {block + 1, 4}, {data, INT32_MAX}})
        EXPECT_TRUE(raises(182, b_encode, {at, words, key})) << at << " " << words;
    EXPECT_EQ(M(imem_max), marker_word);
}

}  // namespace
