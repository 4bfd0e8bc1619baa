// The statement import's file and date rules: checking a statement file the user picked, the
// guard that keeps the import out of other profiles' files, and the dates of confirmed rows.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "error.hpp"
#include "records/statement_import.hpp"

namespace tavio::services::statement_files {

// The largest statement file or pasted image accepted, inclusive.
inline constexpr std::uintmax_t kMaxStatementBytes = 20 * 1024 * 1024;

// A statement file picked or dropped: "File not found" when its metadata cannot be read; "Only
// images and PDFs supported" unless the extension (lower-cased) is png, jpg, jpeg or pdf; "Not a
// regular file" for a folder, device or pipe; "File exceeds 20MB size limit" above 20 MiB. All
// file errors. The path is answered as received.
Result<records::FileValidationResult> validate_cc_file(const std::string& file_path);

// The file the import is about to read: it must be a regular file of at most 20 MiB (checked on
// the canonical path at read time), and a file inside the data root must lie in the active
// dataset's imports folder ("Import file does not belong to the active profile"). A path that
// cannot be resolved: "Cannot read file: {}". All file errors.
Result<void> reject_import_source_outside_active_dataset(const std::filesystem::path& root,
                                                         std::string_view dataset_id, const std::string& source);

// A confirmed row's date as YYYY-MM-DD: ISO dates (trimmed), then "%d %b %Y", "%b %d, %Y",
// "%d-%b-%Y", "%b-%d-%Y", "%m/%d/%Y", "%d/%m/%Y", "%Y/%m/%d" (English month names in any case,
// abbreviated or full), then day and month without a year in `today`'s year. Otherwise the
// validation error "Cannot parse date: '{}'" on `date`, quoting the text as received.
Result<std::string> normalize_date(std::string_view text, std::chrono::year_month_day today);

}  // namespace tavio::services::statement_files
