/*
 * Turns a credit card statement file into transactions by having an AI model read it.
 * parse_cc_statement drives the steps in order: read the file, choose the attachment kind from its
 * extension, build the prompt, invoke the backend, read the JSON answer and sort the rows into
 * automatic and flagged. The first step that fails ends the import with its error. The answer is
 * read strictly, with messages that name the faulty place, except for category proposals, which
 * are dropped when malformed without losing their row.
 */
#include "ai/cc_parser.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "ai/answer_json.hpp"
#include "ai/backend.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "services/statement_files.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::ai::cc_parser");

namespace tavio::ai::cc_parser {

namespace {

using nlohmann::json;
using services::statement_files::kMaxStatementBytes;
using Refusal = std::unexpected<std::string>;

// The deepest nesting that read_response lets the JSON parser accept in an answer.
constexpr std::size_t kMaxDepth = 128;

// Changes only A to Z and leaves other bytes alone, so the result does not depend on the locale
// and valid UTF-8 stays valid.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The text after the last dot of the file name, lower-cased; empty without one or when it is not
// valid text.
std::string extension_of(const std::filesystem::path& path) {
    // "Statement.PDF" gives "pdf" and "scan.old.png" gives "png", while "scan." gives an empty
    // string. Only the file name is searched, so a dot in a directory name does not count.
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string ext = name.substr(dot + 1);
    if (!text::is_valid_utf8(ext)) return {};
    return ascii_lower(ext);
}

// Takes the errno value as an argument, so callers capture it before the Closer's close() can
// overwrite it.
AppError cannot_read(int error) { return AppError::file(fmt::format("Cannot read file: {}", std::strerror(error))); }
AppError too_large() { return AppError::file("File exceeds 20MB size limit"); }

// The statement's bytes: the file checked is the file read, since the type and size are taken from
// the one open handle, and no more than the limit is ever read (a file that grows while it is read
// is refused as too large).
Result<std::string> read_statement_file(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; such a path is
    // then turned away by the regular-file check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(cannot_read(errno));
    // Closes the descriptor on every return below, early refusals included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) return fail(cannot_read(errno));
    if (!S_ISREG(st.st_mode)) return fail(AppError::file("Cannot read file: not a regular file"));
    // Refuses a large file before reading it, and keeps the reserve below within the limit. The
    // loop counts again because the size can change after this.
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxStatementBytes) return fail(too_large());
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before it delivered anything, so it is simply tried
            // again.
            if (errno == EINTR) continue;
            return fail(cannot_read(errno));
        }
        // Checked before appending, so bytes never grows past the limit. A file of exactly the
        // limit passes, since the next read returns 0 and ends the loop.
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxStatementBytes) return fail(too_large());
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Turns a score into whole percent for the prompt: 0.875 becomes 87.5 and rounds to 88. NaN gives
// 0 and huge values are clamped, because converting a double outside the int64 range is undefined
// behaviour.
std::int64_t percent(double score) {
    const double v = std::round(score * 100.0);
    if (std::isnan(v)) return 0;
    // As a double, this literal is rounded up to 2^63, one past the largest int64, so the
    // comparison must include equality.
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Puts newlines between lines only, with none at the end, and gives an empty string for an empty
// list; callers add the newlines around it.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// ---------------------------------------------------------------- typed reading

// The fields of one record in key order, read from an object (unknown keys skipped) or from the
// array of its values.
class Fields {
public:
    // Keeps a reference to the value and views of the key names, so both must outlive this object.
    // The order of the keys matters, since it gives the positions when the record is an array.
    Fields(const json& v, std::string path, std::vector<std::string_view> keys, std::string_view what)
        : v_(v), path_(std::move(path)), keys_(std::move(keys)), what_(what) {}

    // The value of `key`, or nullptr when it is absent; a refusal when the value is not an object
    // or array of the right size.
    std::expected<const json*, std::string> get(std::size_t index) const {
        if (v_.is_object()) {
            const auto it = v_.find(std::string(keys_[index]));
            return it == v_.end() ? nullptr : &*it;
        }
        // A shorter array means that its last fields are absent, a longer one is refused. With
        // ["Shop", 4567, "2026-01-15"] as a transaction, index 1 is the amount and index 4, the
        // confidence, is a nullptr.
        if (v_.is_array()) {
            if (v_.size() > keys_.size())
                return Refusal(fmt::format("invalid length {}, expected {} with {} elements at {}", v_.size(), what_,
                                           keys_.size(), path_));
            return index < v_.size() ? &v_[index] : nullptr;
        }
        return Refusal(fmt::format("{} at {}", json_text::invalid_type(v_, what_), path_));
    }
    // Names a field that is present but wrong, as in "transactions[0].date", whereas missing()
    // names the record that lacks the field.
    std::string where(std::size_t index) const { return fmt::format("{}.{}", path_, keys_[index]); }
    std::string missing(std::size_t index) const {
        return fmt::format("missing field `{}` at {}", keys_[index], path_);
    }

private:
    const json& v_;
    std::string path_;
    std::vector<std::string_view> keys_;
    std::string_view what_;
};

std::string wrong(const json& v, std::string_view expected, const std::string& where) {
    return fmt::format("{} at {}", json_text::invalid_type(v, expected), where);
}

std::expected<std::int64_t, std::string> read_i64(const json& v, const std::string& where) {
    // Must come before the signed test, because nlohmann's is_number_integer is also true for
    // unsigned values, and 9223372036854775808 would then be converted without a range check.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Refusal(fmt::format("invalid value: integer `{}`, expected i64 at {}", u, where));
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // Floating-point numbers end here as well: an amount_cents of 45.67 is refused, not rounded.
    return Refusal(wrong(v, "i64", where));
}

std::expected<std::string, std::string> read_string(const json& v, const std::string& where) {
    if (!v.is_string()) return Refusal(wrong(v, "a string", where));
    return v.get<std::string>();
}

std::expected<AiTransaction, std::string> read_transaction(const json& v, const std::string& path) {
    // The indexes used below are positions in this key list, so a key inserted in the middle
    // shifts them all.
    const Fields f(v, path,
                   {"merchant", "amount_cents", "date", "suggested_category_id", "confidence", "propose_category"},
                   "struct AiTransaction");
    AiTransaction t;
    // Turns an absent field into a refusal. An explicit null counts as present and is refused
    // later by the type check of its field.
    auto required = [&](std::size_t i) -> std::expected<const json*, std::string> {
        const json* p = TRY(f.get(i));
        if (!p) return Refusal(f.missing(i));
        return p;
    };
    const json* merchant = TRY(required(0));
    t.merchant = TRY(read_string(*merchant, f.where(0)));
    const json* amount = TRY(required(1));
    t.amount_cents = TRY(read_i64(*amount, f.where(1)));
    const json* date = TRY(required(2));
    t.date = TRY(read_string(*date, f.where(2)));
    // Absent and null mean the same here, that there is no suggestion, but a value of another type
    // refuses the transaction.
    if (const json* s = TRY(f.get(3)); s && !s->is_null()) t.suggested_category_id = TRY(read_i64(*s, f.where(3)));
    const json* confidence = TRY(required(4));
    // Whole numbers are accepted too, so a confidence of 1 reads as 1.0. The range is not checked.
    if (!confidence->is_number()) return Refusal(wrong(*confidence, "f64", f.where(4)));
    t.confidence = confidence->get<double>();
    // Kept as raw JSON on purpose: parse_proposed_category judges it later, so a malformed
    // proposal cannot make the whole answer unreadable.
    if (const json* p = TRY(f.get(5)); p && !p->is_null()) t.propose_category = *p;
    return t;
}

}  // namespace

// Expects the extension in lower case and without its dot, as extension_of returns it. The kind
// follows from the extension alone, not from the bytes, and an empty extension is refused like an
// unknown one.
Result<backend::AiAttachment> attachment_for(std::string_view extension, std::string bytes) {
    using backend::AttachmentKind;
    AttachmentKind kind;
    if (extension == "pdf") {
        kind = AttachmentKind::of_document(backend::DocumentFormat::Pdf);
    } else if (extension == "png") {
        kind = AttachmentKind::of_image(backend::ImageFormat::Png);
    } else if (extension == "jpg" || extension == "jpeg") {
        kind = AttachmentKind::of_image(backend::ImageFormat::Jpeg);
    } else {
        return fail(AppError::validation(fmt::format("Unsupported statement file type: .{}", text::echo(extension)), "file_path"));
    }
    return backend::AiAttachment{kind, std::move(bytes)};
}

// Each line leads with the id, as in "  - id: 5, name: "Groceries"", because the model has to
// answer with that number and not with the name.
std::vector<std::string> category_lines(const std::vector<records::BudgetCategory>& categories) {
    std::vector<std::string> out;
    out.reserve(categories.size());
    for (const auto& c : categories) out.push_back(fmt::format("  - id: {}, name: \"{}\"", c.id, c.name));
    return out;
}

std::vector<std::string> group_lines(const std::vector<records::BudgetGroup>& groups) {
    std::vector<std::string> out;
    out.reserve(groups.size());
    for (const auto& g : groups) out.push_back(fmt::format("  - id: {}, name: \"{}\"", g.id, g.name));
    return out;
}

// Takes the first `limit` hints in the order given, so the caller decides which ones matter most
// by sorting them. A score of 0.875 is shown as 88% confidence.
std::vector<std::string> hint_lines(const std::vector<db::expense::MerchantHint>& hints, std::size_t limit) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < hints.size() && i < limit; ++i) {
        const auto& h = hints[i];
        out.push_back(fmt::format("  - \"{}\" \u2192 category id {} (used {} times, {}% confidence)", h.merchant,
                                  h.budget_category_id, h.usage_count, percent(h.confidence_score)));
    }
    return out;
}

std::string build_system_prompt(std::string_view today, const std::vector<records::BudgetCategory>& categories,
                                const std::vector<records::BudgetGroup>& groups,
                                const std::vector<db::expense::MerchantHint>& hints) {
    std::string groups_section;
    // Without groups the heading is dropped as well, so the prompt does not announce an empty
    // list; the hints below work likewise.
    if (!groups.empty()) groups_section = "\nAvailable budget groups:\n" + joined(group_lines(groups)) + "\n";
    std::string hints_section;
    if (!hints.empty())
        hints_section =
            "\nKnown merchant-category mappings from past imports (use these when the merchant matches):\n" +
            joined(hint_lines(hints, kPromptHints)) +
            "\n\nWhen a merchant matches a known mapping, use that category_id directly.\n";
    // Four placeholders are filled in order: today, categories, groups, hints. Literal braces in
    // the JSON sample must stay doubled for fmt, and the text must not contain a closing
    // parenthesis directly followed by a quote, which would end the raw string. The field names in
    // the sample are those that read_response and read_transaction look for, so they must change
    // together.
    return fmt::format(
        R"(You are a financial data extraction assistant. Extract transactions from the credit card statement image or PDF provided.

Today's date is {}. Use the current year for any dates that don't include a year.

For each transaction, return:
- merchant: the merchant/vendor name
- amount_cents: the amount in cents. Always positive. Use a dot as the decimal separator when interpreting amounts. Commas in amounts should be treated as decimal separators, not thousands separators (e.g., 29,99$ means $29.99 = 2999 cents, NOT $2999). Examples: $45.67 = 4567, 29,99$ = 2999, 1 234,56$ = 123456.
- date: the transaction date in YYYY-MM-DD format
- suggested_category_id: the best matching budget category ID from the list below, or null if no good match
- confidence: your confidence in the category assignment (0.0 to 1.0)
- propose_category: OMIT this field when suggested_category_id is set. When NO existing category is a reasonable fit, instead of forcing a bad match, set suggested_category_id to null, confidence to 0.0, and provide propose_category with a short, sensible category name for this merchant. If an existing group fits, set group_id to that group's ID and omit group_name. If no existing group fits either, set group_name to a short new group name and omit group_id.

Available budget categories:
{}
{}
{}
If some transactions are unreadable (blurry, cut off, etc.), list them in the "unreadable" array with a description.

Respond with ONLY valid JSON in this exact format:
{{
  "transactions": [
    {{ "merchant": "...", "amount_cents": 1234, "date": "2026-01-15", "suggested_category_id": 5, "confidence": 0.95 }},
    {{ "merchant": "...", "amount_cents": 2500, "date": "2026-01-16", "suggested_category_id": null, "confidence": 0.0, "propose_category": {{ "name": "Pet Supplies", "group_id": 3 }} }}
  ],
  "unreadable": ["Row 3: partially cut off, amount not visible"]
}})",
        today, joined(category_lines(categories)), groups_section, hints_section);
}

// All or nothing: one bad row refuses the whole answer, with its place in the message, such as
// "transactions[2].date". An empty transactions array is accepted.
std::expected<AiResponse, std::string> read_response(std::string_view json_text) {
    strict_json::Limits limits;
    limits.max_depth = kMaxDepth;
    auto doc = strict_json::parse(json_text, limits);
    if (!doc) return Refusal(doc.error().text());
    const Fields f(*doc, "(root)", {"transactions", "unreadable"}, "struct AiResponse");
    AiResponse out;
    const json* rows = TRY(f.get(0));
    if (!rows) return Refusal(f.missing(0));
    if (!rows->is_array()) return Refusal(wrong(*rows, "a sequence", f.where(0)));
    out.transactions.reserve(rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i)
        out.transactions.push_back(TRY(read_transaction((*rows)[i], fmt::format("transactions[{}]", i))));
    // The key may be left out, which leaves the list empty, but an explicit null is present
    // without being an array and is refused.
    if (const json* lines = TRY(f.get(1))) {
        if (!lines->is_array()) return Refusal(wrong(*lines, "a sequence", f.where(1)));
        for (std::size_t i = 0; i < lines->size(); ++i)
            out.unreadable.push_back(TRY(read_string((*lines)[i], fmt::format("unreadable[{}]", i))));
    }
    return out;
}

// Never reports an error: anything unusable gives nullopt. {"name": "Pet Supplies", "group_id": 3}
// is kept with group 3, while a group_id of "3" in quotes drops the whole proposal.
std::optional<ProposedCategory> parse_proposed_category(const std::optional<nlohmann::json>& value) {
    if (!value || value->is_null()) return std::nullopt;
    const Fields f(*value, "propose_category", {"name", "group_id", "group_name"}, "struct AiProposedCategory");
    const auto name = f.get(0);
    // Three cases in turn: the value is not a readable record, it has no name, or the name is not
    // a string.
    if (!name || !*name || !(*name)->is_string()) return std::nullopt;
    const auto group_id = f.get(1);
    const auto group_name = f.get(2);
    if (!group_id || !group_name) return std::nullopt;
    std::optional<std::int64_t> id;
    if (*group_id && !(*group_id)->is_null()) {
        // The place is left empty because the message is thrown away.
        auto read = read_i64(**group_id, "");
        if (!read) return std::nullopt;
        id = *read;
    }
    std::optional<std::string> group;
    if (*group_name && !(*group_name)->is_null()) {
        if (!(*group_name)->is_string()) return std::nullopt;
        group = (*group_name)->get<std::string>();
    }
    ProposedCategory p;
    p.name = text::one_line((*name)->get<std::string>());
    if (p.name.empty()) return std::nullopt;
    // An id of zero or below is ignored but the proposal stays, unlike an id of the wrong type,
    // which drops it above.
    if (id && *id > 0) p.group_id = id;
    if (group) {
        std::string trimmed = text::one_line(*group);
        // A group name that comes out empty counts as not given.
        if (!trimmed.empty()) p.group_name = std::move(trimmed);
    }
    return p;
}

// Converts the raw rows in their order and counts them. Amount and category id are passed on as
// the model gave them.
ParseResult to_result(AiResponse response) {
    ParseResult out;
    out.transactions.reserve(response.transactions.size());
    for (auto& row : response.transactions) {
        ParsedTransaction t;
        t.propose_category = parse_proposed_category(row.propose_category);
        t.merchant = text::one_line(row.merchant);
        t.amount_cents = row.amount_cents;
        t.date = text::one_line(row.date);
        t.suggested_category_id = row.suggested_category_id;
        // A usable proposal means that no existing category fitted, so the model's own confidence
        // is overridden: 0.9 becomes 0.0. A malformed proposal has already become nullopt and
        // leaves the confidence as it was.
        t.confidence = t.propose_category ? 0.0 : row.confidence;
        // Strictly below the threshold is flagged; a confidence equal to it counts as automatic.
        if (t.confidence < kAutoConfidence) ++out.flagged_count;
        out.transactions.push_back(std::move(t));
    }
    // Each row is flagged at most once, so this cannot go below zero, and the two counts add up to
    // the number of transactions.
    out.auto_count = out.transactions.size() - out.flagged_count;
    out.unreadable = std::move(response.unreadable);
    return out;
}

Result<ParseResult> parse_cc_statement(const hosted_bedrock::HostedAccess& hosted, const std::filesystem::path& file_path,
                                       const std::vector<records::BudgetCategory>& categories,
                                       const std::vector<records::BudgetGroup>& groups,
                                       const std::vector<db::expense::MerchantHint>& hints,
                                       std::shared_ptr<const AiProvider> provider, date::Date today) {
    const std::string extension = extension_of(file_path);
    // The file is read before its type is judged, so a missing file with an unsupported extension
    // is reported as unreadable, not as unsupported.
    std::string bytes = TRY(read_statement_file(file_path));
    // Must stay above the next statement, which moves the bytes away.
    LOG_INFO("Preparing statement for AI extraction ({} bytes, type: {})", bytes.size(), extension);
    auto attachment = TRY(attachment_for(extension, std::move(bytes)));

    backend::AiRequest request;
    request.operation = backend::AiOperation::StatementImport;
    request.system_prompt = build_system_prompt(date::text(today), categories, groups, hints);
    request.messages.push_back({backend::Role::User, std::string(kUserMessage)});
    request.attachment = std::move(attachment);
    // The deltas are ignored because the JSON can only be parsed once the answer is complete.
    // Request and provider are handed over here and must not be used afterwards.
    const std::string answer = TRY(backend::invoke(hosted, std::move(request), std::move(provider), backend::ignore_deltas));
    LOG_INFO("AI response received, parsing JSON");

    // The model may wrap its JSON in other text, so the JSON is extracted before the strict
    // reading.
    auto response = read_response(ai::extract_json(answer));
    if (!response)
        return fail(AppError::ai_service(fmt::format("Failed to parse the AI response: {}", response.error()), true));
    auto result = to_result(std::move(*response));
    // Logs counts only, so no merchant or amount from the statement reaches the log here.
    LOG_INFO("Parsed {} transactions ({} auto, {} flagged, {} unreadable)", result.transactions.size(), result.auto_count,
             result.flagged_count, result.unreadable.size());
    return result;
}

}  // namespace tavio::ai::cc_parser
