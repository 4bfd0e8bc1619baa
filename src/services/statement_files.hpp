// The statement import's file and date rules: checking a statement file the user picked, the
// guard that keeps the import out of other profiles' files, and the dates of confirmed rows.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "records/statement_import.hpp"

namespace tavio {
class App;
}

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

// Whether the import may read `path`: a file the open dialog answered in this run, or one in the
// active dataset's imports folder (a pasted image). Otherwise "Cannot read file: the file was not
// chosen in this session" (file error).
Result<void> require_chosen_file(const App& app, const std::filesystem::path& imports_dir, const std::string& path);

// The active dataset's imports folder (not created).
Result<std::filesystem::path> active_imports_dir(const App& app);

// Removes every entry of `dir` whose name starts with "paste-" (the images pasted earlier); every
// failure is ignored.
void cleanup_old_paste_files(const std::filesystem::path& dir);

// Saves a pasted screenshot into the active dataset's imports folder as
// paste-{nanoseconds}-{counter}.{ext}, after removing the earlier ones. The extension is trimmed,
// stripped of leading dots and lower-cased: png, jpg or jpeg, else "Only PNG and JPEG screenshots
// can be pasted". The Base64 (trimmed, canonical standard form) must decode ("Invalid clipboard
// image data") to 1 byte ("Clipboard image is empty") up to 20 MiB ("File exceeds 20MB size
// limit"). Then the dataset folder's errors, "Failed to create imports directory: {}", "Failed to
// write clipboard image: {}", "Invalid clipboard image path". File errors.
Result<records::ClipboardImageSaveResult> save_clipboard_image(App& app, std::string_view bytes_base64,
                                                               std::string_view extension);

// A confirmed row's date as YYYY-MM-DD: ISO dates (trimmed), then "%d %b %Y", "%b %d, %Y",
// "%d-%b-%Y", "%b-%d-%Y", "%m/%d/%Y", "%d/%m/%Y", "%Y/%m/%d" (English month names in any case,
// abbreviated or full), then day and month without a year in `today`'s year. Otherwise the
// validation error "Cannot parse date: '{}'" on `date`, quoting the text as received through
// text::echo.
Result<std::string> normalize_date(std::string_view text, std::chrono::year_month_day today);

}  // namespace tavio::services::statement_files
