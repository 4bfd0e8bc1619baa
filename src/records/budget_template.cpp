/*
 * Reads a budget template from JSON text and writes the template records back as JSON. Reading
 * parses the text first, then walks it with a Cursor that knows its path, filling categories,
 * groups and the template. The first fault throws a Refused, which read_budget_template turns into
 * an error text for its caller. Writing goes through the to_json overloads, which nest by
 * converting the vectors of groups and categories element by element.
 */
#include "records/budget_template.hpp"

#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "base/strict_json.hpp"
#include "records/or_null.hpp"

namespace tavio::records {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// ---- reading: each step knows where it is, so a refusal says which value was at fault

struct Refused {
    // The complete message, place included, ready to hand to the caller.
    std::string text;
};

// One value of the parsed document together with the path that led to it. It holds the value by
// reference, so the document must outlive every Cursor made from it; the path is its own copy.
class Cursor {
public:
    Cursor(const json& v, std::vector<strict_json::PathStep> path) : v_(v), path_(std::move(path)) {}

    std::string where() const { return strict_json::path_text(path_); }

    // Reports a value of the wrong JSON type. It does not return, so the callers can use the value
    // right after their check.
    [[noreturn]] void wrong(std::string_view expected) const {
        throw Refused{fmt::format("{} at {}", json_text::invalid_type(v_, expected), where())};
    }

    const json& object() const {
        if (!v_.is_object()) wrong("a map");
        return v_;
    }

    // A member that must be present (null counts as present).
    Cursor member(const char* key) const {
        const json& o = object();
        auto it = o.find(key);
        // The place named is the map that lacks the key, since the missing member has no path of
        // its own.
        if (it == o.end()) throw Refused{fmt::format("missing field `{}` at {}", key, where())};
        return child(key, *it);
    }
    // A member that may be absent: nullopt then.
    std::optional<Cursor> optional_member(const char* key) const {
        const json& o = object();
        auto it = o.find(key);
        if (it == o.end()) return std::nullopt;
        return child(key, *it);
    }

    bool is_null() const { return v_.is_null(); }

    std::string text() const {
        if (!v_.is_string()) wrong("a string");
        return v_.get<std::string>();
    }
    // Accepts null as "no text"; other values that are not strings are refused as in text().
    std::optional<std::string> nullable_text() const {
        if (v_.is_null()) return std::nullopt;
        return text();
    }

    template <class T>
    T integer(std::string_view type) const {
        // Must come before the signed test, because is_number_integer is true for unsigned values
        // too. Comparing as uint64 keeps large values from wrapping: for i32, 2147483648 exceeds
        // 2147483647 and goes to the throw at the end.
        if (v_.is_number_unsigned()) {
            const auto u = v_.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
        } else if (v_.is_number_integer()) {
            const auto i = v_.get<std::int64_t>();
            if (i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max()) return static_cast<T>(i);
        } else {
            // Reached by values that are not integers, fractions such as 1.5 included; an integer
            // out of range is reported as an invalid value instead.
            wrong(type);
        }
        throw Refused{fmt::format("invalid value: {}, expected {} at {}", json_text::describe(v_), type, where())};
    }

    // Calls each on the elements in order and collects the results in a vector of whatever type it
    // returns. The first refusal ends the walk, and an empty array gives an empty vector.
    template <class F>
    auto list(F&& each) const {
        if (!v_.is_array()) wrong("a sequence");
        std::vector<decltype(each(std::declval<const Cursor&>()))> out;
        out.reserve(v_.size());
        for (std::size_t i = 0; i < v_.size(); ++i) {
            auto p = path_;
            // The index joins a copy of the path, so a fault inside an element names that element
            // and its siblings are unaffected.
            p.emplace_back(i);
            out.push_back(each(Cursor(v_[i], std::move(p))));
        }
        return out;
    }

private:
    Cursor child(const char* key, const json& v) const {
        auto p = path_;
        p.emplace_back(std::string(key));
        return Cursor(v, std::move(p));
    }

    const json& v_;
    std::vector<strict_json::PathStep> path_;
};

TemplateCategoryDef read_category(const Cursor& c) {
    TemplateCategoryDef d;
    c.object();
    d.name = c.member("name").text();
    // An absent key and an explicit null both leave target_cents as it was initialised; any other
    // value must be an integer that fits 64 bits.
    if (auto t = c.optional_member("target_cents"); t && !t->is_null()) d.target_cents = t->integer<std::int64_t>("i64");
    return d;
}

TemplateGroupDef read_group(const Cursor& c) {
    TemplateGroupDef g;
    c.object();
    g.name = c.member("name").text();
    // A group must have the key, but its list may be empty.
    g.categories = c.member("categories").list(read_category);
    return g;
}

// Asks for its keys by name, so other keys in the map are not looked at here. The format version
// is checked for type and range only, not for particular values.
SystemBudgetTemplate read_template(const Cursor& c) {
    SystemBudgetTemplate t;
    c.object();
    // Fields in declared order: the first fault reported is the first field's.
    t.format_version = c.member("format_version").integer<std::int32_t>("i32");
    if (auto id = c.optional_member("id")) t.id = id->nullable_text();
    t.name = c.member("name").text();
    if (auto d = c.optional_member("description")) t.description = d->nullable_text();
    t.groups = c.member("groups").list(read_group);
    return t;
}

}  // namespace

void to_json(ordered_json& j, const TemplateCategoryDef& v) {
    j = ordered_json{{"name", v.name}, {"target_cents", or_null(v.target_cents)}};
}

void to_json(ordered_json& j, const TemplateGroupDef& v) {
    j = ordered_json{{"name", v.name}, {"categories", v.categories}};
}

void to_json(ordered_json& j, const SystemBudgetTemplate& v) {
    j = ordered_json{{"format_version", v.format_version},
                     {"id", or_null(v.id)},
                     {"name", v.name},
                     {"description", or_null(v.description)},
                     {"groups", v.groups}};
}

void to_json(ordered_json& j, const TemplateTargetOverride& v) {
    j = ordered_json{{"group_name", v.group_name}, {"category_name", v.category_name}, {"target_cents", v.target_cents}};
}

// The short form: it leaves the groups out, while the detail form below includes them.
void to_json(ordered_json& j, const SystemBudgetTemplateSummary& v) {
    j = ordered_json{{"id", v.id}, {"name", v.name}, {"description", or_null(v.description)}};
}

void to_json(ordered_json& j, const TemplateCategoryDetail& v) {
    j = ordered_json{{"name", v.name}, {"target_cents", or_null(v.target_cents)}};
}

void to_json(ordered_json& j, const TemplateGroupDetail& v) {
    j = ordered_json{{"name", v.name}, {"categories", v.categories}};
}

// Unlike the SystemBudgetTemplate form, this one has no format_version and writes id directly,
// without or_null.
void to_json(ordered_json& j, const SystemBudgetTemplateDetail& v) {
    j = ordered_json{{"id", v.id}, {"name", v.name}, {"description", or_null(v.description)}, {"groups", v.groups}};
}

void to_json(ordered_json& j, const ApplyBudgetTemplateResult& v) {
    j = ordered_json{{"groups_created", v.groups_created},
                     {"categories_created", v.categories_created},
                     {"skipped_groups", v.skipped_groups}};
}

void to_json(ordered_json& j, const BudgetTemplateExportResult& v) { j = ordered_json{{"path", v.path}}; }

// Returns either a whole template or one error text, never a partly filled template. Syntax faults
// come from the parser and shape faults from the Cursor walk.
std::expected<SystemBudgetTemplate, std::string> read_budget_template(std::string_view text) {
    auto doc = strict_json::parse(text);
    if (!doc) return std::unexpected(doc.error().text());
    try {
        // The Cursor refers into doc, which lives until this function returns; the template holds
        // its own copies of the texts.
        return read_template(Cursor(*doc, {}));
    } catch (const Refused& r) {
        return std::unexpected(r.text);
    }
}

// Indents by two spaces and keeps the key order of the to_json overloads. An unset id or
// description passes through or_null, and read_template accepts null there as well as an absent
// key.
std::string pretty_budget_template(const SystemBudgetTemplate& t) {
    // Throws nlohmann::json::exception on text that is not UTF-8; the caller words the failure.
    return ordered_json(t).dump(2);
}

}  // namespace tavio::records
