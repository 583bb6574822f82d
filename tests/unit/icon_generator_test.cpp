// The application icon is generated: the committed file must be what its generator writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kSourceDir = PV_SOURCE_DIR;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MainIconGenerator, ReproducesTheCommittedFile) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string output = ::testing::TempDir() + "mainicon_regenerated.ico";
    const std::string command = "python3 \"" + kSourceDir + "/resources/gen_icon.py\" \"" + output + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::uint8_t> regenerated = ReadFile(output);
    std::remove(output.c_str());
    const std::vector<std::uint8_t> committed = ReadFile(kSourceDir + "/resources/mainicon.ico");
    ASSERT_FALSE(committed.empty());
    // Compared as a whole, the vectors would print 47 KB of bytes on a difference.
    ASSERT_EQ(regenerated.size(), committed.size());
    size_t first = 0;
    while (first < committed.size() && regenerated[first] == committed[first])
        ++first;
    EXPECT_EQ(first, committed.size()) << "first difference at byte " << first
                                       << "; run resources/gen_icon.py and commit mainicon.ico";
}

} // namespace
