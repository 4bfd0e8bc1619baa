// One statement import: the budget lists and hints read under the lock, the file checks, the AI
// read with no lock held, the duplicate marking, and the events that carry progress and outcome
// to the interface. Nothing is written.
#pragma once

#include <string>
#include <string_view>

#include "ai/hosted_client.hpp"
#include "base/date.hpp"
#include "base/error.hpp"

namespace tavio {
class App;
}

namespace tavio::services::statement_import {

inline constexpr std::string_view kProgressEvent = "import:progress";
inline constexpr std::string_view kCompleteEvent = "import:complete";
inline constexpr std::string_view kErrorEvent = "import:error";

inline constexpr std::string_view kDatasetChanged =
    "The active profile changed while the statement was being read; nothing was imported.";

// Runs the import of `file_path` and answers success once import:complete was sent. Progress
// "uploading" first; a failure before the AI read answers its error with no import:error; a failed
// read, or an open dataset that is no longer the one the import started with (another one, none,
// or the same one opened again), sends import:error and answers the error.
Result<void> run_import(App& app, const ai::hosted_bedrock::HostedAccess& hosted, const std::string& file_path,
                        date::Date today);

}  // namespace tavio::services::statement_import
