// A fuzz target as a plain test: every file of its committed corpus goes
// through LLVMFuzzerTestOneInput once, one test a file, so the inputs the
// fuzzer found keep being tried on every build, without clang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quill {

// The target's corpus folder: replay_corpus.cpp, built with each target,
// so that this file is built once for all of them.
extern const char* const FuzzCorpus;

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(FuzzCorpus, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A test name from the target's and the file's name: letters and digits,
// the rest as _.
std::string TestName(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = fs::path(FuzzCorpus).filename().string() + "_" + info.param.filename().string();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class Replay : public ::testing::TestWithParam<fs::path> {};

TEST_P(Replay, RunsThroughEveryCheck) {
    std::ifstream in(GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, as libFuzzer hands it over: a
    // read past its end is one the address sanitizer sees.
    auto input = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), input.get());
    EXPECT_EQ(LLVMFuzzerTestOneInput(input.get(), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Replay, ::testing::ValuesIn(CorpusFiles()), TestName);

// A corpus folder that moved or was emptied would replay nothing at all;
// a test of its own, named after the target like the replays.
class ReplayFolder : public ::testing::TestWithParam<fs::path> {};

TEST_P(ReplayFolder, HoldsInputs) { EXPECT_FALSE(CorpusFiles().empty()) << GetParam(); }

INSTANTIATE_TEST_SUITE_P(Corpus, ReplayFolder, ::testing::Values(fs::path(FuzzCorpus)),
                         [](const ::testing::TestParamInfo<fs::path>& info) { return info.param.filename().string(); });

}  // namespace

}  // namespace quill
