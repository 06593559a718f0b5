// The corpus folder of one target's replay test (replay_test.cpp), from
// its build.
namespace quill {

extern const char* const FuzzCorpus;
const char* const FuzzCorpus = FUZZ_CORPUS;

}  // namespace quill
