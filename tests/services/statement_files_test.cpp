// Statement files: the picked-file check, the guard that keeps an import out of other profiles'
// files, and the dates of confirmed rows.
#include <gtest/gtest.h>

#include <fstream>

#include "services/statement_files.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
namespace files = services::statement_files;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed before resize_file sets the final length.
// A size of 0 cuts the three bytes away, and kMaxStatementBytes + 1 grows the file without the
// test writing that much data.
fs::path write_file(const fs::path& p, std::uintmax_t size = 3) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(3, 'x');
    fs::resize_file(p, size);
    return p;
}

// Both overloads flatten a Result to text, with "ok" for success, so one table can hold accepted
// and refused cases side by side.
std::string refusal(const Result<records::FileValidationResult>& r) { return r ? "ok" : r.error().message; }
std::string refusal(const Result<void>& r) { return r ? "ok" : r.error().message; }

}  // namespace

TEST(StatementFiles, ValidateChecksExistenceExtensionKindAndSize) {
    test::TempDir dir;
    // Resolved first, so the full path expected at the end still matches if the temporary
    // directory is reached through a link.
    const auto d = fs::canonical(dir.path());
    write_file(d / "Statement.PDF");
    write_file(d / "scan.JPEG");
    write_file(d / "statement");
    // std::filesystem treats a name that starts with its sole dot as having no extension, so this
    // file is refused like "statement".
    write_file(d / ".pdf");
    write_file(d / "max.png", files::kMaxStatementBytes);
    write_file(d / "over.png", files::kMaxStatementBytes + 1);
    write_file(d / "empty.pdf", 0);
    // The name passes as a PDF, which leaves the kind of the entry as the reason for the refusal.
    fs::create_directories(d / "folder.pdf");
    // The limit is inclusive: max.png, at exactly kMaxStatementBytes, passes and one byte more
    // fails. An empty file passes too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Statement.PDF", "ok"},
        {"scan.JPEG", "ok"},
        {"max.png", "ok"},
        {"empty.pdf", "ok"},
        {"statement", "Only images and PDFs supported"},
        {".pdf", "Only images and PDFs supported"},
        {"missing.pdf", "File not found"},
        {"over.png", "File exceeds 20MB size limit"},
        {"folder.pdf", "Not a regular file"},
    };
    for (const auto& [name, expected] : cases) {
        const auto r = files::validate_cc_file((d / name).string());
        EXPECT_EQ(refusal(r), expected) << name;
        if (r) {
            EXPECT_EQ(r->file_name, name);
        } else {
            EXPECT_EQ(r.error().kind, AppError::Kind::File);
        }
    }
    const auto r = files::validate_cc_file((d / "empty.pdf").string());
    EXPECT_EQ(*r, (records::FileValidationResult{"empty.pdf", (d / "empty.pdf").string(), 0}));
}

TEST(StatementFiles, ImportSourceMustBeTheActiveProfilesOrOutsideTheDataRoot) {
    test::TempDir dir, elsewhere;
    const auto root = fs::canonical(dir.path());
    const auto out = fs::canonical(elsewhere.path());
    write_file(root / "datasets/abc/imports/paste-1-0.png");
    write_file(root / "datasets/xyz/imports/paste-1-0.png");
    write_file(root / "datasets.json");
    write_file(root / "imports/x.png");
    write_file(out / "downloads/statement.pdf");
    write_file(out / "big.pdf", files::kMaxStatementBytes + 1);
    fs::create_directories(out / "folder.pdf");
    // The link itself lies outside the data root but its target belongs to xyz, so the guard has
    // to judge the resolved path.
    fs::create_symlink(root / "datasets/xyz/imports/paste-1-0.png", out / "link.png");
    const std::string foreign = "Import file does not belong to the active profile";
    // The id decides which imports folder is the profile's own: datasets/abc/imports for abc, but
    // imports directly under the root for default. The same imports/x.png is therefore foreign to
    // abc and accepted for default.
    const std::vector<std::tuple<std::string, fs::path, std::string>> cases = {
        {"abc", root / "datasets/abc/imports/paste-1-0.png", "ok"},
        {"abc", out / "downloads/statement.pdf", "ok"},
        {"abc", root / "datasets/xyz/imports/paste-1-0.png", foreign},
        {"abc", root / "datasets.json", foreign},
        {"abc", root / "imports/x.png", foreign},
        {"abc", out / "link.png", foreign},
        {"default", root / "imports/x.png", "ok"},
        {"default", root / "datasets/abc/imports/paste-1-0.png", foreign},
        {"abc", out / "big.pdf", "File exceeds 20MB size limit"},
        {"abc", out / "folder.pdf", "Cannot read file: not a regular file"},
    };
    for (const auto& [id, source, expected] : cases)
        EXPECT_EQ(refusal(files::reject_import_source_outside_active_dataset(root, id, source.string())), expected)
            << id << " " << source;
    // Just the start of the message is pinned, so the reason after it may be worded differently.
    const auto missing = files::reject_import_source_outside_active_dataset(root, "abc", (out / "gone.pdf").string());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with("Cannot read file: ")) << missing.error().message;
}

TEST(StatementFiles, NormalizeDateReadsTheStatementForms) {
    using namespace std::chrono;
    // Supplies the year where the text has none: "4 Mar" becomes 2025-03-04, and "Dec 31" becomes
    // 2025-12-31 although that is still ahead of this day.
    const year_month_day today{year{2025}, month{6}, day{1}};
    // Numeric dates are read month first, so 03/04/2026 is March 4. In 13/04/2026 the 13 cannot be
    // a month, so the day comes first and the result is April 13.
    const std::vector<std::pair<std::string, std::string>> read = {
        {"2026-03-04", "2026-03-04"},   {"  2026-03-04\t", "2026-03-04"}, {"4 march 2026", "2026-03-04"},
        {"MAR 4, 2026", "2026-03-04"},  {"04-MAR-2026", "2026-03-04"},    {"Mar-04-2026", "2026-03-04"},
        {"03/04/2026", "2026-03-04"},   {"2026/03/04", "2026-03-04"},     {"13/04/2026", "2026-04-13"},
        {"4 Mar", "2025-03-04"},        {"Mar 4", "2025-03-04"},          {"Dec 31", "2025-12-31"},
        {"September 9, 2024", "2024-09-09"},
    };
    for (const auto& [in, out] : read) {
        const auto r = files::normalize_date(in, today);
        EXPECT_EQ(r ? *r : r.error().message, out) << in;
    }
    // "29 Feb" takes its year from today, and 2025 is not a leap year. "31/12" shows that a
    // numeric date needs its own year, and the trailing x that the whole text must match.
    for (const std::string bad : {"29 Feb", "31/12", "", "2026-02-30", "yesterday", "2026-03-04x"}) {
        const auto r = files::normalize_date(bad, today);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), AppError::validation("Cannot parse date: '" + bad + "'", "date"));
    }
}
