// Streams written by an independent coder (tests/golden/make_lzh_golden.cpp), each crossing several tree
// rebuilds: our decoder must reproduce their decoded bytes exactly. The decoder's own round trips cannot
// catch a fault in the tree model or the distance tables, since the encoder shares them.
#include "payload/crc32.h"
#include "tests/unit/lzh_test_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LzhGolden, DecodesTheIndependentStreamsAcrossTreeRebuilds) {
    const std::string folder = std::string(HERD_SOURCE_DIR) + "/tests/golden/lzh/";
    std::ifstream manifest(folder + "streams.txt");
    ASSERT_TRUE(manifest) << folder << "streams.txt";
    int streams = 0;
    std::string name;
    std::int32_t length = 0;
    std::string crc;
    while (manifest >> name >> length >> crc) {
        ++streams;
        const std::vector<std::uint8_t> coded = ReadFile(folder + name);
        ASSERT_FALSE(coded.empty()) << name;
        const std::vector<std::uint8_t> decoded = LzhDecodeBytes(coded, length);
        EXPECT_EQ(decoded.size(), static_cast<std::size_t>(length)) << name;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(Crc32(decoded)));
        EXPECT_EQ(hex, crc) << name;
    }
    EXPECT_GT(streams, 0);
}

} // namespace
