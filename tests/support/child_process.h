// A piece of a test run in a child process of its own: one that changes
// what the test process must keep (its mounts, its user), or stands for
// another program.
#pragma once

#include <functional>
#include <string>

namespace quill {

// What work said, once the child has ended; "the child failed" when it did
// not end well.
std::string InChild(const std::function<std::string()>& work);

}  // namespace quill
