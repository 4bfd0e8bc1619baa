// A private temporary directory removed at the end of the test.
#pragma once

#include <filesystem>
#include <string>

#include <stdlib.h>

namespace tavio::test {

// Owns one folder from construction to destruction. Copying is disabled because the first copy
// destroyed would delete the folder under the other.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavio-test-XXXXXX").string();
        // Replaces the X characters in place and creates the folder; on failure path() is empty.
        char* p = ::mkdtemp(tmpl.data());
        path_ = p ? std::filesystem::path(p) : std::filesystem::path();
    }
    ~TempDir() {
        // Taking an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tavio::test
