// A fuzz run's own folder under the temporary directory, removed when the run exits.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

namespace tavio::fuzz {

class RunFolder {
public:
    // `name` becomes part of the folder's name: tavio-fuzz-<name>-XXXXXX, made in `base`.
    explicit RunFolder(std::string_view name, const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string tmpl = (base / ("tavio-fuzz-" + std::string(name) + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tavio::fuzz
