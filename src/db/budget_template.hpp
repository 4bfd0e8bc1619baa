// Budget templates against the open dataset: the template check, applying a template in one
// transaction with its audit row, and the template file rules (export document, suggested name,
// extension, reading a picked file). The caller holds the database lock wherever a connection is
// passed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/budget_template.hpp"

namespace tavio::db::budget_template {

// The largest template file that import reads, as the file system reports its size.
inline constexpr std::uintmax_t kMaxTemplateFileBytes = 1'048'576;

// The file error "This file is not a valid Tavio budget template.".
AppError invalid_file();

// The template check every application and every export runs first, stopping at the first
// failure: a version above 1 is "This template was created with a newer version of Tavio. Please
// update the app."; any other version, no group, a group without categories, a name (trimmed)
// empty, longer than 100 characters or not one line of text (text::check_line), a target outside
// 0..100000000 or more than 100 categories in all is invalid_file(). Logs nothing, touches no
// database.
Result<void> validate_budget_template(const records::SystemBudgetTemplate& t);

// Adds the template's groups and categories to the budget in one transaction, after the check
// above. A template group whose name (trimmed, lower-cased) an active group already has, or an
// earlier group of this template took, is skipped whole; every other group is created with all of
// its categories (a target of 0, below or none becomes 100 cents). After the commit one audit row
// "budget_template"/"apply" is written, also when nothing was created; its failure is logged only.
// `source` is "system" or "import".
Result<records::ApplyBudgetTemplateResult> apply_template_inner(Connection& conn, const records::SystemBudgetTemplate& t,
                                                                std::string_view source);

// The audit row of one application; a failure is logged at ERROR and dropped.
void write_apply_audit_log(Connection& conn, const records::SystemBudgetTemplate& t, std::string_view source,
                           std::int32_t groups_created, std::int32_t categories_created);

// The active budget as a template file: active groups with their active categories, names
// trimmed, no targets, named "My Budget". Nothing to export is a file error; a budget the check
// refuses is the file error of a too large budget (after a WARN).
Result<std::string> build_budget_template_export_json(Connection& conn);

// "budget-template-{slug}-{date}.json": the name trimmed and lower-cased, each run of characters
// other than ASCII letters and digits one "-", dashes at the ends dropped, "budget" when empty.
std::string export_template_file_name(std::string_view name, std::string_view date);

// The path unchanged when its last component is UTF-8 and ends in ".json" in any letter case;
// otherwise with ".json" appended to it.
std::filesystem::path ensure_json_extension(const std::filesystem::path& path);

// Writes the export document to the chosen path in place: created, or truncated when it exists,
// and written whole (no temporary file). A failure is "Failed to write template file: {}".
Result<void> write_template_file(const std::filesystem::path& path, std::string_view bytes);

// Reads the picked file (symbolic links followed; only a regular file of at most
// kMaxTemplateFileBytes) and applies it with the source "import".
Result<records::ApplyBudgetTemplateResult> import_budget_template_from_path(Connection& conn,
                                                                            const std::filesystem::path& path);

// The file's text, byte-order marks at its start skipped, read as a template and applied.
Result<records::ApplyBudgetTemplateResult> apply_budget_template_json(Connection& conn, std::string_view text);

}  // namespace tavio::db::budget_template
