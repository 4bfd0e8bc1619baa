// Where the tavio binary under test is: beside the running test program in the build folder.
// Found at run time, so no build folder's path is compiled into the tests.
#pragma once

#include <filesystem>
#include <string>

namespace tavio::test {

inline std::string tavio_binary() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tavio").string();
}

}  // namespace tavio::test
