// The message-text block at the end of the engine's file, its scrambler,
// and the one-line reasons --verbose prints.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "tests/harness.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A file with some leading bytes, then the block and its u32 length.
std::string block_file(std::vector<uint8_t> block) {
    std::vector<uint8_t> file = bytes("leading bytes of an executable");
    uint32_t len = static_cast<uint32_t>(block.size());
    file.insert(file.end(), block.begin(), block.end());
    for (int k = 0; k < 4; k++) file.push_back(static_cast<uint8_t>(len >> (8 * k)));
    return kortest::write_temp("texts.bin", file);
}

const std::string source =
    "10 \"ten\" \"eleven\"\r"
    "300 \"zero\"\r"
    "# a comment \"not a text\"\r"
    "5 \"a\\nb\\#c\\\"d\r"
    "255 \"last\" \"dropped\"";

void expect_texts() {
    EXPECT_STREQ(kor::text[10], "ten");
    EXPECT_STREQ(kor::text[11], "eleven");
    EXPECT_STREQ(kor::text[0], "zero");  // 300 is out of range: number 0
    EXPECT_STREQ(kor::text[1], nullptr);  // the comment defined nothing
    EXPECT_STREQ(kor::text[5], "a\r\nb\rc\"d");  // a text also ends at a carriage return
    EXPECT_STREQ(kor::text[255], "last");
}

TEST(Messages, PlainBlock) {
    kor::inicializa_textos(block_file(bytes(source)).c_str());
    expect_texts();
}

TEST(Messages, ScrambledBlock) {
    std::vector<uint8_t> body = bytes(source);
    kor::coder(body.data(), static_cast<int32_t>(body.size()), "qopt");
    EXPECT_NE(body, bytes(source));
    std::vector<uint8_t> block{'Z', 'k', '!', 0};
    block.insert(block.end(), body.begin(), body.end());
    kor::inicializa_textos(block_file(block).c_str());
    expect_texts();

    kor::coder(body.data(), static_cast<int32_t>(body.size()), "qopt");
    EXPECT_EQ(body, bytes(source));  // the same pass undoes it
}

TEST(Messages, DamagedBlockKeepsNoTexts) {
    std::vector<uint8_t> file = bytes("xx\xff\xff\xff\x7f");  // length past the file
    kor::inicializa_textos(kortest::write_temp("bad.bin", file).c_str());
    for (const char* t : kor::text) EXPECT_EQ(t, nullptr);
    kor::inicializa_textos((kortest::temp_dir() + "/none").c_str());
    for (const char* t : kor::text) EXPECT_EQ(t, nullptr);
}

// The kor binary carries its own scrambled texts: a fatal error's reason
// names the error's text and the built-in.
TEST(Messages, VerboseStopNamesTheErrorAndBuiltin) {
    std::string program = kortest::write_temp(
        "key.kor", kortest::assemble("program main\n npar 0\n push 0\n fun key\n ret\n"));
    std::string out = kortest::temp_dir() + "/stderr.txt";
    EXPECT_EQ(kortest::run_command(std::string(KOR_BINARY) + " --headless --no-splash -v " +
                                   program + " 2>" + out),
              26);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("101"), std::string::npos) << line;
    EXPECT_NE(line.find("Key code out of range"), std::string::npos) << line;
    EXPECT_NE(line.find("key"), std::string::npos) << line;
}

TEST(Messages, BuiltinsListing) {
    std::string out = kortest::temp_dir() + "/builtins.txt";
    ASSERT_EQ(kortest::run_command(std::string(KOR_BINARY) + " --builtins >" + out), 0);
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 166u);
    EXPECT_NE(lines[0].find("signal"), std::string::npos);
    EXPECT_NE(lines[0].find("implemented"), std::string::npos);
    EXPECT_NE(lines[79].find("net_join_game"), std::string::npos);
    EXPECT_NE(lines[79].find("missing"), std::string::npos);
}

}  // namespace
