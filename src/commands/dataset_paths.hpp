// Where the open dataset's files are: the data root and a dataset's folder under it.
// Stand-in for the dataset registry's own functions until they land; same rules.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.hpp"

namespace tavio {
class App;
}

namespace tavio::commands::dataset_paths {

// The application's data root; AppError::File "Failed to resolve app data dir: {}" when unknown.
Result<std::filesystem::path> global_root(const App& app);

// The root itself for "default", else `<root>/datasets/<id>`. An id that is not 1 to 128 ASCII
// letters, digits or hyphens could name a folder elsewhere and is refused.
Result<std::filesystem::path> dataset_dir_from_root(const std::filesystem::path& root, std::string_view id);

}  // namespace tavio::commands::dataset_paths
