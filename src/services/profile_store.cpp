/*
 * Checks, stores and loads one user profile per account as a JSON file named after the account
 * identifier. A save checks the whole input first, then creates the folder, loads the stored
 * document to carry its creation time over, and writes a complete new one. A load reads a bounded
 * amount, parses it strictly and accepts it only when its version and identifier match. Blank text
 * counts as absent throughout, by way of normalize.
 */
#include "services/profile_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "data_root/datasets.hpp"
#include "base/date.hpp"
#include "data_root/json_store.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "services/iso3166.hpp"
#include "base/stored_values.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::profile_store");

namespace tavio::profile_store {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Shared by the reader, which stops soon after passing it, and the parser, which gets it as its
// limit.
constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;

constexpr std::array<std::string_view, 5> kIncomeBrackets = {"under_50k", "50k_99k", "100k_149k", "150k_249k",
                                                             "250k_plus"};
constexpr std::array<std::string_view, 20> kCurrencies = {"CAD", "USD", "EUR", "GBP", "AUD", "CHF", "JPY",
                                                          "CNY", "INR", "MXN", "BRL", "SEK", "NOK", "DKK",
                                                          "NZD", "SGD", "HKD", "ZAR", "KRW", "PLN"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

AppError birth_date_error(std::string message) { return AppError::validation(std::move(message), "birth_date"); }

// A value, when present and not blank, needs its companion present and not blank.
Result<void> require_companion(const std::optional<std::string>& value, const std::optional<std::string>& companion,
                               const char* field, const char* message) {
    // Takes raw input, since blank and missing are treated alike here: " " as a value needs no
    // companion, and " " as a companion does not satisfy one.
    if (!normalize(value)) return {};
    if (normalize(companion)) return {};
    return fail(AppError::validation(message, field));
}

// The trimmed birth date when it passes every check.
Result<std::optional<std::string>> check_birth_date(const std::optional<std::string>& raw,
                                                    std::chrono::year_month_day today) {
    auto value = normalize(raw);
    if (!value) return std::optional<std::string>{};
    // Formatting the parsed date and comparing it with the input admits only the exact spelling
    // date::text gives, even if the parser accepts others.
    const auto parsed = date::parse(*value);
    if (!parsed || date::text(*parsed) != *value)
        return fail(birth_date_error("Date of birth must be in YYYY-MM-DD format"));
    const date::Date born = *parsed;
    if (born > today) return fail(birth_date_error("Date of birth cannot be in the future"));
    // The difference in years is one too high until this year's birthday. Born 2000-06-15, on
    // 2018-06-14 it gives 18, (6, 14) sorts before (6, 15), so the age drops to 17 and is refused;
    // a day later it stays 18. Someone born on 29 February turns a year older on 1 March in a
    // common year.
    int age = static_cast<int>(today.year()) - static_cast<int>(born.year());
    if (std::pair(static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day())) <
        std::pair(static_cast<unsigned>(born.month()), static_cast<unsigned>(born.day())))
        --age;
    if (age < 18) return fail(birth_date_error("You must be at least 18 years old"));
    // An age of exactly 120 still passes; 121 is the first refused.
    if (age > 120) return fail(birth_date_error("Date of birth is too far in the past"));
    return value;
}

struct Place {
    std::optional<std::string> country;
    std::optional<std::string> subdivision;
};

Result<Place> check_place(const std::optional<std::string>& country_raw, const std::optional<std::string>& sub_raw) {
    Place out{normalize(country_raw), normalize(sub_raw)};
    const iso3166::CountryEntry* country = nullptr;
    if (out.country) {
        country = iso3166::find_country(*out.country);
        if (!country)
            return fail(AppError::validation(fmt::format("Invalid country code: {}", text::echo(*out.country)), "country_code"));
    }
    // This must run before the region is looked up: it refuses a region without a country, so
    // `country` cannot be null where the next block dereferences it.
    TRY(require_companion(sub_raw, country_raw, "subdivision_code",
                          "Select a country before selecting a state, province, or region"));
    if (out.subdivision) {
        if (country->subdivisions.empty())
            return fail(AppError::validation(
                fmt::format("No state, province, or region is available for the selected country: {}", *out.country),
                "subdivision_code"));
        // The search covers the chosen country's own regions, so a code that exists only under
        // another country is refused. The comparison is exact, case included.
        const bool known = std::any_of(country->subdivisions.begin(), country->subdivisions.end(),
                                       [&](const records::Subdivision& s) { return s.code == *out.subdivision; });
        if (!known)
            return fail(AppError::validation(
                fmt::format("Invalid state, province, or region code: {}", text::echo(*out.subdivision)), "subdivision_code"));
    }
    return out;
}

struct Income {
    std::optional<std::string> bracket;
    std::optional<std::string> currency;
};

Result<Income> check_income(const records::UpdateUserProfileInput& in) {
    // The bracket must match the list exactly, while the currency is upper-cased first, so "cad"
    // is accepted and stored as "CAD".
    Income out{normalize(in.income_bracket), std::nullopt};
    if (out.bracket && !one_of(kIncomeBrackets, *out.bracket))
        return fail(AppError::validation(fmt::format("Invalid income bracket: {}", text::echo(*out.bracket)), "income_bracket"));
    if (auto currency = normalize(in.income_bracket_currency)) {
        std::string upper = text::to_upper(*currency);
        if (!one_of(kCurrencies, upper))
            return fail(AppError::validation(fmt::format("Invalid income bracket currency: {}", text::echo(upper)),
                                             "income_bracket_currency"));
        out.currency = std::move(upper);
    }
    // The rule runs one way: a bracket needs a currency, but a currency without a bracket is
    // accepted and kept.
    TRY(require_companion(in.income_bracket, in.income_bracket_currency, "income_bracket_currency",
                          "Select the currency your income bracket is in"));
    return out;
}

// The whole file, none when it (or its folder) does not exist, else the OS error.
std::expected<std::optional<std::string>, std::error_code> read_document(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        // ENOTDIR means that some parent in the path is not a folder, so the document cannot exist
        // either.
        if (e == ENOENT || e == ENOTDIR) return std::optional<std::string>{};
        return std::unexpected(std::error_code(e, std::generic_category()));
    }
    std::string out;
    std::array<char, 16384> buf;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            // A signal can interrupt the read before any data arrives; that is no failure, so the
            // read is tried again.
            if (errno == EINTR) continue;
            // errno is saved before close, which may overwrite it.
            const int e = errno;
            ::close(fd);
            return std::unexpected(std::error_code(e, std::generic_category()));
        }
        if (n == 0) break;
        // The test follows the append, so the text can pass the limit by at most one buffer:
        // 1,048,576 + 16,384 = 1,064,960 bytes. That excess lets the parser see that the limit was
        // broken, where a text cut at exactly the limit would hide it.
        out.append(buf.data(), static_cast<std::size_t>(n));
        // A document this large is not one of ours; reading on would only cost memory.
        if (out.size() > kMaxDocumentBytes) break;
    }
    ::close(fd);
    return std::optional<std::string>(std::move(out));
}

// Moves the document aside, so the next load finds no file instead of failing on the same bytes
// again. An earlier quarantined copy for the same account is replaced, so at most one is kept.
// Failure is only logged, and load_profile answers "no profile" either way.
void quarantine_corrupt_document(const fs::path& path) {
    fs::path corrupt = path;
    corrupt += ".corrupt";
    std::error_code ec;
    fs::remove(corrupt, ec);  // a failure shows in the rename
    fs::rename(path, corrupt, ec);
    if (ec) LOG_WARN("Profile document could not be parsed and could not be quarantined: {}", ec.message());
    else LOG_WARN("Profile document could not be parsed; quarantined as *.{}", "json.corrupt");
}

}  // namespace

// The identifier becomes a file name, so this must pass before profile_path is used. With no slash
// or dot allowed, the result is a plain name directly inside the folder; 128 characters is the
// longest accepted.
Result<void> validate_sub(std::string_view sub) {
    const bool ok = !sub.empty() && sub.size() <= 128 && std::all_of(sub.begin(), sub.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!ok) return fail(AppError::validation("Invalid account identifier", "cognito_sub"));
    return {};
}

std::optional<std::string> normalize(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const auto trimmed = text::trim_white_space(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Only computes the path; the folder is created by the first save.
Result<fs::path> profiles_folder(const App& app) { return TRY(datasets::global_root(app)) / "profiles"; }

fs::path profile_path(const fs::path& folder, std::string_view sub) { return folder / (std::string(sub) + ".json"); }

// Checks shape only: required keys, text types and the version's range. Whether the version is the
// current one and the identifier the expected one is left to load_profile, and stored dates, codes
// and brackets are not checked again.
std::expected<records::UserProfile, std::string> parse_profile(std::string_view bytes) {
    strict_json::Limits limits;
    limits.max_bytes = kMaxDocumentBytes;
    auto parsed = strict_json::parse(bytes, limits);
    if (!parsed) return std::unexpected(parsed.error().text());
    const Json& doc = *parsed;
    if (!doc.is_object()) return std::unexpected("the document is not an object");

    records::UserProfile p;
    // These two readers answer the problem found, so an empty optional means success.
    auto required_text = [&](const char* key, std::string& out) -> std::optional<std::string> {
        auto it = doc.find(key);
        if (it == doc.end()) return fmt::format("missing field `{}`", key);
        if (!it->is_string()) return fmt::format("`{}` is not a text", key);
        out = it->get<std::string>();
        return std::nullopt;
    };
    auto optional_text = [&](const char* key, std::optional<std::string>& out) -> std::optional<std::string> {
        auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) return fmt::format("`{}` is not a text", key);
        out = it->get<std::string>();
        return std::nullopt;
    };
    auto version = doc.find("schema_version");
    if (version == doc.end()) return std::unexpected("missing field `schema_version`");
    // The range is tested on the 64-bit value, before narrowing; otherwise 4,294,967,297 would
    // wrap to 1 and could pass for a real version.
    if (!version->is_number_unsigned() || version->get<std::uint64_t>() > UINT32_MAX)
        return std::unexpected("`schema_version` is not an unsigned 32-bit integer");
    p.schema_version = static_cast<std::uint32_t>(version->get<std::uint64_t>());
    // All the readers run, in the order listed, before the loop starts; the loop then reports the
    // first problem in that order.
    for (auto problem : {required_text("cognito_sub", p.cognito_sub), optional_text("first_name", p.first_name),
                         optional_text("last_name", p.last_name), optional_text("birth_date", p.birth_date),
                         optional_text("income_bracket", p.income_bracket),
                         optional_text("income_bracket_currency", p.income_bracket_currency),
                         optional_text("country_code", p.country_code),
                         optional_text("subdivision_code", p.subdivision_code),
                         required_text("created_at", p.created_at), required_text("updated_at", p.updated_at)})
        if (problem) return std::unexpected(*problem);
    return p;
}

// An absent profile is a normal answer here and covers a missing file, an unparsable one, another
// schema version and a foreign identifier. Only a bad identifier or an operating system error
// while reading is a failure.
Result<std::optional<records::UserProfile>> load_profile(const fs::path& folder, std::string_view sub) {
    TRY(validate_sub(sub));
    const fs::path path = profile_path(folder, sub);
    auto text = read_document(path);
    if (!text) return fail(AppError::file(fmt::format("Failed to read profile: {}", text.error().message())));
    if (!*text) return std::optional<records::UserProfile>{};
    auto profile = parse_profile(**text);
    if (!profile) {
        quarantine_corrupt_document(path);
        return std::optional<records::UserProfile>{};
    }
    if (profile->schema_version != kSchemaVersion) {
        LOG_WARN("Profile document has unrecognized schema_version {}; ignoring it", profile->schema_version);
        return std::optional<records::UserProfile>{};
    }
    // Guards against a document copied or renamed to another account's file name. The comparison
    // is exact, case included.
    if (profile->cognito_sub != sub) {
        LOG_WARN("Profile document cognito_sub does not match its filename; ignoring it");
        return std::optional<records::UserProfile>{};
    }
    return std::optional<records::UserProfile>(std::move(*profile));
}

Result<records::UserProfile> save_profile(const fs::path& folder, std::string_view sub,
                                          const records::UpdateUserProfileInput& input, const Clock& clock) {
    TRY(validate_sub(sub));
    const auto today = clock.today_local();
    const auto now = clock.now_utc();
    // The names are checked in trimmed form, the same form that is stored below.
    for (const auto& [field, value] : {std::pair{"first_name", normalize(input.first_name)},
                                       std::pair{"last_name", normalize(input.last_name)}})
        if (value) TRY_VOID(text::check_line(*value, field));
    auto birth_date = TRY(check_birth_date(input.birth_date, today));
    auto place = TRY(check_place(input.country_code, input.subdivision_code));
    auto income = TRY(check_income(input));

    // Nothing on disk is touched until all the input has passed, so a refused save leaves no new
    // folder behind.
    if (auto ec = paths::create_private_dirs(folder))
        return fail(AppError::file(fmt::format("Failed to create profiles dir: {}", ec.message())));
    // A read error ends the save here, so a document that exists but cannot be read is not
    // overwritten.
    const auto stored = TRY(load_profile(folder, sub));

    // The record is built from the input alone: a field left blank is cleared, not kept from the
    // stored profile. Only the creation time carries over.
    records::UserProfile p;
    p.schema_version = kSchemaVersion;
    p.cognito_sub = std::string(sub);
    p.first_name = normalize(input.first_name);
    p.last_name = normalize(input.last_name);
    p.birth_date = std::move(birth_date);
    p.income_bracket = std::move(income.bracket);
    p.income_bracket_currency = std::move(income.currency);
    p.country_code = std::move(place.country);
    p.subdivision_code = std::move(place.subdivision);
    p.updated_at = datasets::format_created_at(now);
    // Depends on updated_at being set just above; on a first save both times are therefore
    // identical.
    p.created_at = stored ? stored->created_at : p.updated_at;
    TRY(json_store::write_json_atomic_unique(profile_path(folder, sub), nlohmann::ordered_json(p)));
    return p;
}

}  // namespace tavio::profile_store
