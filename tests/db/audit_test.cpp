// The audit log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/audit.hpp"
#include "support/log_capture.hpp"
#include "support/migrated_db.hpp"

using namespace tavio;
using namespace tavio::db;

namespace {

class AuditLog : public test::MigratedDb {};

}  // namespace

TEST_F(AuditLog, AuditRowsKeepTheirValueForms) {
    // An ordered_json keeps its insertion order, so the stored text must read id, name,
    // balance_cents. The plain json of the budget_template row below sorts its keys: categories,
    // groups, source, template_id.
    nlohmann::ordered_json account = {{"id", 3}, {"name", "Visa \"Gold\""}, {"balance_cents", -500}};
    audit::write_after_commit(c(), "account", 3, "create", std::nullopt, audit::record_json(account));
    audit::write_after_commit(c(), "account", 3, "balance_update", audit::cents_text(12345), audit::cents_text(-500));
    nlohmann::json built = {{"template_id", nullptr}, {"source", "system"}, {"groups", 2}, {"categories", 9}};
    ASSERT_TRUE(audit::insert_audit_log(c(), "budget_template", 0, "apply", std::nullopt, audit::object_json(built)));

    // Only the length of created_at is compared, so the test does not depend on the clock:
    // "YYYY-MM-DD HH:MM:SS" has 19 characters.
    auto st = c().prepare("SELECT entity_type, entity_id, action, old_value, new_value, length(created_at) "
                          "FROM audit_log ORDER BY id")
                  .value();
    auto rows = st.all([](const Row& r) -> Result<std::string> {
                      // Reads a nullable column and turns SQL NULL into the word NULL, so a
                      // missing old value cannot be mistaken for an empty text.
                      auto text = [&](int i) -> Result<std::string> {
                          auto v = TRY(r.get<std::optional<std::string>>(i));
                          return v ? *v : "NULL";
                      };
                      return TRY(text(0)) + "|" + std::to_string(TRY(r.get<std::int64_t>(1))) + "|" + TRY(text(2)) +
                             "|" + TRY(text(3)) + "|" + TRY(text(4)) + "|" +
                             std::to_string(TRY(r.get<std::int64_t>(5)));
                  }).value();
    EXPECT_EQ(rows, (std::vector<std::string>{
                        R"(account|3|create|NULL|{"id":3,"name":"Visa \"Gold\"","balance_cents":-500}|19)",
                        "account|3|balance_update|12345|-500|19",
                        R"(budget_template|0|apply|NULL|{"categories":9,"groups":2,"source":"system","template_id":null}|19)",
                    }));

    // A record that cannot be serialised is stored as the empty text.
    EXPECT_EQ(audit::record_json(nlohmann::ordered_json{{"name", "\xff"}}), "");
}

TEST_F(AuditLog, FailedAuditWriteIsLoggedAndSwallowed) {
    test::LogCapture log;
    // Without the table every insert fails, which separates the two writers: write_after_commit
    // leaves only an ERROR record, while insert_audit_log hands the failure back and the caller
    // decides.
    ASSERT_TRUE(c().execute_batch("DROP TABLE audit_log"));

    audit::write_after_commit(c(), "account", 1, "delete", "{}", std::nullopt);

    EXPECT_EQ(log.messages("ERROR"),
              (std::vector<std::string>{"Failed to write audit log: Database error: no such table: audit_log"}));
    // Writers that must answer with the failure get it as a value.
    auto r = audit::insert_audit_log(c(), "import", 0, "create", std::nullopt, "{}");
    // The returned error carries SQLite's bare words. The "Database error: " prefix belongs to the
    // logged form, so the two texts differ on purpose in these checks.
    EXPECT_EQ(r.error().to_object_text(), R"({"message":"no such table: audit_log","type":"database"})");
}
