/*
 * Vets the files offered for a statement import, saves pasted screenshots and turns the dates
 * found in statements into one text form. A path can be tested for having been chosen by the user,
 * for type and size, and for belonging to the active profile; each test stands alone and reports a
 * refusal as an error. A pasted image is checked in full before the disk is touched, then replaces
 * earlier pastes in the active dataset's imports directory. The one state kept between calls is a
 * paste counter held by the App.
 */
#include "services/statement_files.hpp"

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "app.hpp"
#include "data_root/datasets.hpp"
#include "base/date.hpp"
#include "base/log.hpp"
#include "net/codec.hpp"
#include "services/image.hpp"
#include "services/picked_files.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::import");

namespace tavio::services::statement_files {

namespace fs = std::filesystem;

namespace {

// The cast matters: a byte above 127 can be a negative char, and passing that to tolower is
// undefined.
std::string lower_ascii(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// The extension of the last component, without its dot; empty for none or a leading-dot-only name.
std::string extension_of(const fs::path& p) {
    const std::string name = p.filename().string();
    // The last dot decides: "may.scan.PDF" gives "pdf", while ".pdf" and "scan." both give an
    // empty extension.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return lower_ascii(name.substr(dot + 1));
}

// Compares whole components, so "/data/imports2" is not under "/data/imports" as it would be with
// a string prefix. A directory counts as under itself. Nothing is resolved here: callers pass
// canonical paths, or a ".." or a link could lead elsewhere.
bool is_under(const fs::path& path, const fs::path& dir) {
    auto p = path.begin();
    for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
        if (d->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *d) return false;
    }
    return true;
}

// ---------------------------------------------------------------- dates

constexpr std::array<std::string_view, 12> kMonths = {"january", "february", "march",     "april",   "may",      "june",
                                                      "july",    "august",   "september", "october", "november", "december"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads 1..max_digits digits at `pos`.
std::optional<int> read_number(std::string_view s, std::size_t& pos, std::size_t max_digits) {
    std::size_t n = 0;
    int v = 0;
    // Stops at max_digits and leaves the rest for the caller: "20250" read as a year gives 2025
    // and a leftover "0", which makes match fail. With at most 4 digits asked for, the int cannot
    // overflow.
    while (pos < s.size() && n < max_digits && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    if (n == 0) return std::nullopt;
    return v;
}

std::optional<int> read_month_name(std::string_view s, std::size_t& pos) {
    const std::string rest = lower_ascii(std::string(s.substr(pos)));
    // Full names are tried before the three-letter forms. The other way round, "march" would match
    // as "mar" and leave "ch" behind to spoil the rest of the pattern. When neither fits, pos is
    // left where it was.
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        if (rest.starts_with(kMonths[m])) {
            pos += kMonths[m].size();
            return static_cast<int>(m) + 1;
        }
    }
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        if (rest.starts_with(kMonths[m].substr(0, 3))) {
            pos += 3;
            return static_cast<int>(m) + 1;
        }
    }
    return std::nullopt;
}

// The whole of `s` read with a strftime-style pattern of %d, %m, %Y, %b, blanks (a run of white
// space) and literal characters; a valid calendar date or nothing.
std::optional<std::chrono::year_month_day> match(std::string_view s, std::string_view pattern) {
    std::size_t pos = 0;
    std::optional<int> day, month, year;
    // A blank in the pattern also matches no white space at all, so "5Jan2024" fits "%d %b %Y"
    // just as "5  Jan 2024" does.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char pc = pattern[i];
        if (pc == '%' && i + 1 < pattern.size()) {
            const char spec = pattern[++i];
            std::optional<int> v;
            switch (spec) {
                case 'd': day = v = read_number(s, pos, 2); break;
                case 'm': month = v = read_number(s, pos, 2); break;
                case 'Y': year = v = read_number(s, pos, 4); break;
                case 'b': month = v = read_month_name(s, pos); break;
                default: return std::nullopt;
            }
            if (!v) return std::nullopt;
        } else if (is_space(pc)) {
            while (pos < s.size() && is_space(s[pos])) ++pos;
        } else {
            if (pos >= s.size() || s[pos] != pc) return std::nullopt;
            ++pos;
        }
    }
    // Text left over or a missing field fails the match, so a pattern cannot succeed on the first
    // part of a longer string.
    if (pos != s.size() || !day || !month || !year) return std::nullopt;
    const std::chrono::year_month_day d{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                        std::chrono::day{static_cast<unsigned>(*day)}};
    // The readers check digits, not ranges; this is what turns down month 13 or 31 February.
    if (!d.ok()) return std::nullopt;
    return d;
}

// The paste counter of one application: taken and raised by one for each saved image.
struct PasteCounter {
    std::atomic<std::uint64_t> next{0};
};

std::uint64_t next_paste_number(App& app) {
    static std::mutex creation;  // two first pastes must not make two counters
    std::shared_ptr<PasteCounter> counter;
    {
        // Looking up and registering have to be one step under this lock. The increment below
        // needs no lock, as the counter is atomic and the shared pointer keeps it alive.
        std::lock_guard lock(creation);
        counter = app.try_state<PasteCounter>();
        if (!counter) {
            counter = std::make_shared<PasteCounter>();
            app.manage(counter);
        }
    }
    // Gives the value before the increment, so the first paste is number 0.
    return counter->next.fetch_add(1);
}

}  // namespace

// Accepts a path in one of two ways: the user picked it in this session, or it lies in the imports
// directory, where pasted images are saved. A file that does not exist and one that was not chosen
// get the same message.
Result<void> require_chosen_file(const App& app, const fs::path& imports_dir, const std::string& path) {
    if (services::picked_files::picked(app, fs::path(path))) return {};
    std::error_code ec;
    // Resolves links and ".." before the comparison, so "imports/../other.pdf" is judged by where
    // it really leads. Both sides must resolve; if either fails, the path is refused.
    const fs::path source = fs::canonical(fs::path(path), ec);
    if (!ec) {
        fs::path dir = fs::canonical(imports_dir, ec);
        if (!ec && is_under(source, dir)) return {};
    }
    return std::unexpected(AppError::file("Cannot read file: the file was not chosen in this session"));
}

// Only builds the path; the directory may not exist yet, which is why save_clipboard_image creates
// it.
Result<fs::path> active_imports_dir(const App& app) { return TRY(datasets::active_dataset_dir(app)) / "imports"; }

// Best effort: a directory that cannot be read or a file that cannot be removed is passed over,
// since a leftover must not stop a new paste. Any name starting with "paste-" goes, so a path
// returned by an earlier paste should not be relied on after the next one.
void cleanup_old_paste_files(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = text::to_valid_utf8(it->path().filename().string());
        if (name.size() >= 6 && name.starts_with("paste-")) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

Result<records::ClipboardImageSaveResult> save_clipboard_image(App& app, std::string_view bytes_base64,
                                                               std::string_view extension) {
    // Tolerates the forms an extension may come in: " .PNG" is trimmed, loses its dot and is
    // lowered to "png".
    std::string_view ext = text::trim_white_space(extension);
    while (ext.starts_with('.')) ext.remove_prefix(1);
    const std::string normalized = lower_ascii(std::string(ext));
    if (normalized != "png" && normalized != "jpg" && normalized != "jpeg")
        return std::unexpected(AppError::file("Only PNG and JPEG screenshots can be pasted"));

    const std::string_view encoded = text::trim_white_space(bytes_base64);
    // Encoding the result again shows up a loose spelling: "QQ==" and "QR==" both stand for the
    // byte 'A', but only the first comes back unchanged, so the second is refused.
    auto bytes = net::base64_decode(encoded);
    // Only the canonical form: no stray bits in the last group.
    if (!bytes || net::base64_encode(*bytes) != encoded)
        return std::unexpected(AppError::file("Invalid clipboard image data"));
    if (bytes->empty()) return std::unexpected(AppError::file("Clipboard image is empty"));
    // Measured on the decoded bytes, as base64 text is about a third longer than the file it
    // stands for.
    if (bytes->size() > kMaxStatementBytes) return std::unexpected(AppError::file("File exceeds 20MB size limit"));
    // The bytes must be the picture the extension names, by its signature.
    const auto format = normalized == "png" ? image::Format::Png : image::Format::Jpeg;
    if (!image::has_signature({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, format))
        return std::unexpected(AppError::file("Only PNG and JPEG screenshots can be pasted"));

    // Reached only by a valid image, so a refused paste leaves the previous one in place.
    const fs::path dir = TRY(active_imports_dir(app));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(AppError::file(fmt::format("Failed to create imports directory: {}", ec.message())));
    // Has to run before the new file is written, because that file's name has the same prefix and
    // would be removed as well.
    cleanup_old_paste_files(dir);

    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives 0 instead of a negative number in the name. The counter still
    // tells apart pastes that share a timestamp.
    const auto nanos = since_epoch.count() < 0
                           ? 0
                           : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const fs::path target = dir / fmt::format("paste-{}-{}.{}", nanos, next_paste_number(app), normalized);
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (out) out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        // Closed by hand because buffered bytes may reach the disk only now; the destructor would
        // hide a failure such as a full disk.
        if (out) out.close();
        if (!out) {
            // Saved first, since building the message could change errno.
            const int e = errno;
            return std::unexpected(
                AppError::file(fmt::format("Failed to write clipboard image: {}", std::generic_category().message(e))));
        }
    }
    std::string path = target.string();
    if (!text::is_valid_utf8(path)) return std::unexpected(AppError::file("Invalid clipboard image path"));
    LOG_INFO("Saved clipboard import image to the staging directory");
    return records::ClipboardImageSaveResult{std::move(path)};
}

// Checks in order of existence, extension, file type and size, so the user hears the most basic
// problem first. The path comes back just as it was given, not made canonical.
Result<records::FileValidationResult> validate_cc_file(const std::string& file_path) {
    const fs::path path(file_path);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return std::unexpected(AppError::file("File not found"));
    const auto ext = extension_of(path);
    if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "pdf")
        return std::unexpected(AppError::file("Only images and PDFs supported"));
    // A directory named "scan.pdf" passes the extension test and is stopped here.
    if (!fs::is_regular_file(status)) return std::unexpected(AppError::file("Not a regular file"));
    const auto size = fs::file_size(path, ec);
    if (ec) return std::unexpected(AppError::file(fmt::format("Cannot read file: {}", ec.message())));
    if (size > kMaxStatementBytes) return std::unexpected(AppError::file("File exceeds 20MB size limit"));
    std::string name = path.filename().string();
    if (name.empty()) name = "unknown";
    return records::FileValidationResult{std::move(name), file_path, static_cast<std::uint64_t>(size)};
}

// Files outside the data root are let through this test, as a statement may come from anywhere on
// the disk. Inside the root only the active dataset's imports directory is allowed, so another
// profile's files cannot be imported into this one.
Result<void> reject_import_source_outside_active_dataset(const fs::path& root, std::string_view dataset_id,
                                                         const std::string& source) {
    std::error_code ec;
    // The source is compared in canonical form, so the root has to be too; otherwise a link in the
    // root's path would make its own files look as if they lay outside.
    fs::path canonical_root = fs::canonical(root, ec);
    if (ec) canonical_root = root;
    const auto dataset_dir = TRY(datasets::dataset_dir_from_root(canonical_root, dataset_id));
    const fs::path allowed = dataset_dir / "imports";
    const fs::path canonical_source = fs::canonical(fs::path(source), ec);
    if (ec) return std::unexpected(AppError::file(fmt::format("Cannot read file: {}", ec.message())));
    if (is_under(canonical_source, canonical_root) && !is_under(canonical_source, allowed))
        return std::unexpected(AppError::file("Import file does not belong to the active profile"));
    const auto status = fs::status(canonical_source, ec);
    if (ec || !fs::is_regular_file(status)) return std::unexpected(AppError::file("Cannot read file: not a regular file"));
    const auto size = fs::file_size(canonical_source, ec);
    if (ec) return std::unexpected(AppError::file(fmt::format("Cannot read file: {}", ec.message())));
    if (size > kMaxStatementBytes) return std::unexpected(AppError::file("File exceeds 20MB size limit"));
    return {};
}

// Tries patterns in a fixed order and takes the first that gives a real date, so the order settles
// ambiguous text. "03/04/2025" is read month first, as 4 March; "25/12/2025" has no month 25, so
// it falls through to day first and becomes 25 December.
Result<std::string> normalize_date(std::string_view text, std::chrono::year_month_day today) {
    const std::string trimmed(text::trim_white_space(text));
    if (auto d = match(trimmed, "%Y-%m-%d")) return date::text(*d);
    for (std::string_view pattern : {"%d %b %Y", "%b %d, %Y", "%d-%b-%Y", "%b-%d-%Y", "%m/%d/%Y", "%d/%m/%Y", "%Y/%m/%d"})
        if (auto d = match(trimmed, pattern)) return date::text(*d);
    // Text without a year gets the year of `today` added: "5 Jan" becomes "5 Jan 2025" when today
    // is in 2025. Thus "29 Feb" is accepted only in a leap year.
    const int year = static_cast<int>(today.year());
    const std::string with_year = fmt::format("{} {}", trimmed, year);
    for (std::string_view pattern : {"%d %b", "%b %d", "%d-%b", "%b-%d"})
        if (auto d = match(with_year, fmt::format("{} %Y", pattern))) return date::text(*d);
    return std::unexpected(AppError::validation(fmt::format("Cannot parse date: '{}'", ::tavio::text::echo(text)), "date"));
}

}  // namespace tavio::services::statement_files
