#pragma once
// Replacing this process with a new run of the same program.

#include <string>
#include <vector>

namespace lumetra::shell {

// Stops every child process of this program (camera recorders must not
// outlive it: the new run marks their sessions Interrupted), runs the restart
// hand-over steps and executes the program again with `argv`. Returns only when
// the exec failed, with the system's error text.
std::string restart_process(const std::vector<std::string>& argv);

}  // namespace lumetra::shell
