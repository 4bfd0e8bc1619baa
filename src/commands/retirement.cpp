// The retirement commands: the input (one store read under the lock) and a getter and a setter per
// setting, plus the clear of the tax rate. A setter checks its range before it takes the lock, so
// a value out of range is refused even with no dataset open.
#include "commands/retirement.hpp"

#include "commands/registry.hpp"
#include "db/retirement.hpp"

namespace tavio::commands {

namespace {

namespace store = db::retirement;

// The stored integer or null.
auto getter(const store::Setting& s) {
    return [&s](db::Connection& c) -> Result<OJson> {
        const auto v = store::get_setting(c, s);
        return v ? OJson(*v) : OJson(nullptr);
    };
}

auto setter(const store::Setting& s) {
    return [&s](App& app, std::int64_t value) -> Result<void> {
        TRY(store::check(s, value));
        return db::with_db(app, [&](db::Connection& c) { return store::set_setting(c, s, value); });
    };
}

}  // namespace

void register_retirement_commands(Registry& r) {
    r.sync_db("get_retirement_input", store::get_retirement_input);

    r.sync_db("get_retirement_age_override", getter(store::kAgeOverride));
    r.sync("set_retirement_age_override", setter(store::kAgeOverride), arg<std::int64_t>("years"));
    r.sync_db("get_retirement_pension_cents", getter(store::kPension));
    r.sync("set_retirement_pension_cents", setter(store::kPension), arg<std::int64_t>("cents"));
    r.sync_db("get_retirement_employer_pension_cents", getter(store::kEmployerPension));
    r.sync("set_retirement_employer_pension_cents", setter(store::kEmployerPension), arg<std::int64_t>("cents"));
    r.sync_db("get_retirement_employer_pension_start_age", getter(store::kEmployerPensionStartAge));
    r.sync("set_retirement_employer_pension_start_age", setter(store::kEmployerPensionStartAge),
           arg<std::int64_t>("years"));
    r.sync_db("get_retirement_pension_tax_rate_percent", getter(store::kPensionTaxRate));
    r.sync("set_retirement_pension_tax_rate_percent", setter(store::kPensionTaxRate), arg<std::int64_t>("percent"));
    r.sync_db("clear_retirement_pension_tax_rate_percent", store::clear_pension_tax_rate);
}

}  // namespace tavio::commands
