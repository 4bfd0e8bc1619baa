// Installs the process logger into a private folder for one test and reads back its lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "support/temp_dir.hpp"

namespace tavio::test {

class LogCapture {
public:
    LogCapture() {
        log::reset_for_tests();
        log::install(dir_.path(), nullptr);
    }
    ~LogCapture() { log::reset_for_tests(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line written so far, as "LEVEL target: message" (the time stamp cut off).
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                auto space = line.find(' ');
                std::string rest = space == std::string::npos ? line : line.substr(space + 1);
                // The level is right-aligned in five characters.
                while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
                out.push_back(rest);
            }
        }
        return out;
    }
    // Only the messages of the lines at `level` ("INFO", "WARN", "ERROR").
    std::vector<std::string> messages(const std::string& level) const {
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            if (l.rfind(level + " ", 0) != 0) continue;
            auto colon = l.find(": ");
            out.push_back(colon == std::string::npos ? l : l.substr(colon + 2));
        }
        return out;
    }

private:
    TempDir dir_;
};

}  // namespace tavio::test
