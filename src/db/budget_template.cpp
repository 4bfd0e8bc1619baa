/*
 * Moves budget groups and categories in and out of template JSON. Import narrows step by step: the
 * path is opened and size-checked, its text parsed, the template validated, and only then are rows
 * created through db::budget. Export runs the other way, building a template from the active rows
 * and putting it through the same validation before it is serialized. The parts share no state
 * beyond the connection passed in, and failures travel back as file errors or as the database's
 * own error.
 */
#include "db/budget_template.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "rules/budget/template_defaults.hpp"
#include "db/audit.hpp"
#include "db/backup.hpp"
#include "db/budget.hpp"
#include "base/log.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::db::budget_template");

namespace tavio::db::budget_template {

namespace fs = std::filesystem;
using records::ApplyBudgetTemplateResult;
using records::SystemBudgetTemplate;
using records::TemplateCategoryDef;
using records::TemplateGroupDef;

namespace {

constexpr std::size_t kMaxNameChars = 100;
constexpr std::size_t kMaxCategories = 100;
// Counted in cents, so the limit is 1,000,000.00 in whole currency units.
constexpr std::int64_t kMaxTargetCents = 100'000'000;
constexpr std::int64_t kDefaultTargetCents = 100;

constexpr std::string_view kExportName = "My Budget";

// A name the budget can take as it stands once trimmed: 1 to 100 characters, and the text rule of
// every stored name (one line of UTF-8 without control characters).
bool valid_name(std::string_view name) {
    const auto trimmed = text::trim_white_space(name);
    // Emptiness is tested apart from the line rule, so a name made only of blanks is refused here.
    return !trimmed.empty() && text::check_line(trimmed, "name", kMaxNameChars).has_value();
}

std::string system_error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

AppError read_failure(int err) {
    return AppError::file(fmt::format("Failed to read template file: {}", system_error_text(err)));
}

// Owns one descriptor and closes it on every return path; -1 means there is nothing to close.
// Copying one would close the same descriptor twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

AppError invalid_file() { return AppError::file("This file is not a valid Tavio budget template."); }

Result<void> validate_budget_template(const SystemBudgetTemplate& t) {
    // Tested before anything else, so a file of a later format gets the update message even when
    // its groups would also fail the checks below.
    if (t.format_version > 1)
        return fail(AppError::file("This template was created with a newer version of Tavio. Please update the app."));
    if (t.format_version != 1 || t.groups.empty()) return fail(invalid_file());
    std::size_t categories = 0;
    for (const TemplateGroupDef& g : t.groups) {
        if (!valid_name(g.name) || g.categories.empty()) return fail(invalid_file());
        for (const TemplateCategoryDef& c : g.categories) {
            if (!valid_name(c.name)) return fail(invalid_file());
            // A missing target and a target of 0 both pass; apply_template_inner replaces them
            // later.
            if (c.target_cents && (*c.target_cents < 0 || *c.target_cents > kMaxTargetCents)) return fail(invalid_file());
        }
        categories += g.categories.size();
    }
    // The limit covers the whole template, not each group: groups of 60 and 41 categories make 101
    // and are refused.
    if (categories > kMaxCategories) return fail(invalid_file());
    return {};
}

void write_apply_audit_log(Connection& conn, const SystemBudgetTemplate& t, std::string_view source,
                           std::int32_t groups_created, std::int32_t categories_created) {
    // A template without an id, such as one built by the export below, is recorded with a null
    // template_id.
    nlohmann::json value = {{"categories", categories_created},
                            {"groups", groups_created},
                            {"source", source},
                            {"template_id", t.id ? nlohmann::json(*t.id) : nlohmann::json(nullptr)}};
    auto r = audit::insert_audit_log(conn, "budget_template", 0, "apply", std::nullopt, audit::object_json(value));
    if (!r) LOG_ERROR("Failed to write audit log: {}", r.error().to_string());
}

Result<ApplyBudgetTemplateResult> apply_template_inner(Connection& conn, const SystemBudgetTemplate& t,
                                                       std::string_view source) {
    TRY_VOID(validate_budget_template(t));
    ApplyBudgetTemplateResult result;
    {
        // Each TRY below returns before the commit, so a failure at a late category does not leave
        // the earlier groups committed.
        auto tx = TRY(Transaction::begin(conn));
        std::unordered_set<std::string> taken;
        for (const auto& g : TRY(db::budget::get_budget_groups(conn)))
            taken.insert(::tavio::budget::template_defaults::name_key(g.name));
        for (const TemplateGroupDef& g : t.groups) {
            const std::string trimmed(text::trim_white_space(g.name));
            // One insert both looks the name up and reserves it. With "Food" already taken, a
            // template group " food " is trimmed, gives the same key and is skipped; two such
            // groups within one template collide in the same way.
            if (!taken.insert(::tavio::budget::template_defaults::name_key(trimmed)).second) {
                result.skipped_groups.push_back(trimmed);
                continue;
            }
            const auto group = TRY(db::budget::create_budget_group(conn, trimmed));
            ++result.groups_created;
            for (const TemplateCategoryDef& c : g.categories) {
                // A target of 2500 is kept, while 0 or none becomes 100.
                const std::int64_t target = c.target_cents && *c.target_cents > 0 ? *c.target_cents : kDefaultTargetCents;
                // New rows are placed last, so creating them in template order keeps that order in
                // the budget.
                TRY(db::budget::create_budget_category(conn, group.id, text::trim_white_space(c.name), target));
                ++result.categories_created;
            }
        }
        TRY_VOID(tx.commit());
    }
    // Runs once the transaction's block has ended, so a failed audit insert cannot undo the budget
    // rows.
    write_apply_audit_log(conn, t, source, result.groups_created, result.categories_created);
    return result;
}

Result<std::string> build_budget_template_export_json(Connection& conn) {
    const auto groups = TRY(db::budget::get_budget_groups(conn));
    const auto categories = TRY(db::budget::get_all_budget_categories(conn));
    SystemBudgetTemplate t{.format_version = 1, .id = std::nullopt, .name = std::string(kExportName),
                           .description = std::nullopt, .groups = {}};
    for (const auto& g : groups) {
        TemplateGroupDef def{std::string(text::trim_white_space(g.name)), {}};
        // Categories arrive sorted by group id but groups by position, so each group picks out its
        // own; the file follows the order of the groups. Targets are left out, so importing the
        // file gives every category the default.
        for (const auto& c : categories)
            if (c.group_id == g.id) def.categories.push_back({std::string(text::trim_white_space(c.name)), std::nullopt});
        // A group without categories is dropped because validation would refuse the whole template
        // for it.
        if (!def.categories.empty()) t.groups.push_back(std::move(def));
    }
    if (t.groups.empty())
        return fail(AppError::file("There is nothing to export yet. Create at least one budget category first."));
    if (auto v = validate_budget_template(t); !v) {
        LOG_WARN("Budget is not exportable as a template: {}", v.error().to_string());
        return fail(AppError::file(
            "Your budget is too large to share as a template. Templates support at most 100 categories, each with a "
            "name of 100 characters or less."));
    }
    try {
        return records::pretty_budget_template(t);
    } catch (const nlohmann::json::exception& e) {
        // The JSON library reports failure by throwing, for example on text that is not UTF-8; it
        // is turned into a Result here.
        return fail(AppError::file(fmt::format("Failed to serialize template: {}", e.what())));
    }
}

std::string export_template_file_name(std::string_view name, std::string_view date) {
    const std::string lowered = text::to_lower(text::trim_white_space(name));
    std::string slug;
    bool after_other = false;
    // Bytes of multi-byte characters are not ASCII letters or digits, so each run of them, like
    // any other run of punctuation or blanks, becomes one dash.
    for (char ch : lowered) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            slug += ch;
            // "Café & Home" becomes "caf-home": the bytes of the accented letter, the blanks and
            // the ampersand form one run, and only its first byte adds a dash.
            after_other = false;
        } else if (!after_other) {
            slug += '-';
            after_other = true;
        }
    }
    const auto first = slug.find_first_not_of('-');
    // A name of punctuation alone leaves just "-", where no first character is found, so the slug
    // becomes empty and the fallback below applies.
    slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of('-') - first + 1);
    if (slug.empty()) slug = "budget";
    return fmt::format("budget-template-{}-{}.json", slug, date);
}

fs::path ensure_json_extension(const fs::path& path) {
    const std::string last = path.filename().native();
    std::string lower = last;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    const bool utf8 = text::is_valid_utf8(last);
    if (utf8 && lower.size() >= 5 && lower.ends_with(".json")) return path;
    fs::path out = path;
    // Appends to the last component without a separator: "budget.txt" becomes "budget.txt.json",
    // while "Budget.JSON" was returned unchanged above.
    out += ".json";
    return out;
}

Result<void> write_template_file(const fs::path& path, std::string_view bytes) {
    auto failure = [](int err) {
        return fail(AppError::file(fmt::format("Failed to write template file: {}", system_error_text(err))));
    };
    // Truncation happens at open, so an error after this point leaves the old content gone and the
    // new one possibly partial.
    Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (f.fd < 0) return failure(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(errno);
        }
        // write may accept fewer bytes than asked, so the loop goes on from the count reached; an
        // interrupted call is repeated from the same offset.
        done += static_cast<std::size_t>(n);
    }
    // Closed by hand because a delayed write error may surface only at close, which the destructor
    // would ignore. Taking the descriptor out first keeps the destructor from closing it again.
    const int fd = std::exchange(f.fd, -1);
    if (::close(fd) != 0) return failure(errno);
    return {};
}

Result<ApplyBudgetTemplateResult> apply_budget_template_json(Connection& conn, std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    auto t = records::read_budget_template(text);
    if (!t) {
        // The parser's detail goes to the debug log only; the caller gets the general invalid-file
        // error.
        LOG_DEBUG("Template JSON parse failed: {}", t.error());
        return fail(invalid_file());
    }
    return apply_template_inner(conn, *t, "import");
}

Result<ApplyBudgetTemplateResult> import_budget_template_from_path(Connection& conn, const fs::path& path) {
    // Opened without waiting (a FIFO would block) and checked on the open file, so what is read
    // is what was checked: a regular file no larger than the limit.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) return fail(read_failure(errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return fail(read_failure(errno));
    // Opening a directory for reading succeeds, so it is refused here with the system's own text
    // for that error.
    if (S_ISDIR(st.st_mode)) return fail(read_failure(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(AppError::file("Failed to read template file: not a regular file"));
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxTemplateFileBytes) return fail(invalid_file());
    // One byte beyond the limit tells a file that grew after the check.
    std::string text(kMaxTemplateFileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(f.fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(read_failure(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Reading stops at end of file or a full buffer; a full one holds 1,048,577 bytes, one too
    // many.
    if (got > kMaxTemplateFileBytes) return fail(invalid_file());
    // Cuts off the unused zero bytes, which would otherwise reach the parser as part of the text.
    text.resize(got);
    return apply_budget_template_json(conn, text);
}

}  // namespace tavio::db::budget_template
