// The log lines a process left in its data root, for tests that run the real binary.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace tavio::test {

// Every line of the data root's log files as "LEVEL target: message" (the time stamp cut off);
// empty when the folder does not exist.
inline std::vector<std::string> log_lines(const std::filesystem::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
        if (e.path().filename().string().rfind("tavio.log.", 0) != 0) continue;
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) {
            std::string rest = line.substr(line.find(' ') + 1);
            rest.erase(0, rest.find_first_not_of(' '));
            out.push_back(rest);
        }
    }
    return out;
}

}  // namespace tavio::test
