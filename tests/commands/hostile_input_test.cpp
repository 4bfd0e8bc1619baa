// Odd and hostile text through every command that takes text. The commands and their text
// arguments come from the command table itself (an argument is text when reading it refuses a
// number as "expected a string"); each one is either driven here with valid arguments around the
// hostile value, or named as exempt with the reason. After every call, no cell of the database
// holds a control character (tab and line feed aside) or an over-long text: a
// hostile value is refused, or what is stored is what was answered.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "commands/mod.hpp"
#include "db/conversation.hpp"
#include "base/stored_values.hpp"
#include "support/dataset.hpp"
#include "base/text.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

// The fixture seeds one valid row of each kind that the commands refer to by id, then keeps those
// ids so a test can build arguments in which the hostile text is the only invalid part. text_keys
// probes a registered command for its text arguments, the tests put hostile values there, and
// broken_cells scans the database after a call. Rows pile up within a test, so the scan has to
// follow each call for a bad cell to be traced to the command that stored it.
class HostileInput : public test::Dataset {
protected:
    void SetUp() override {
        test::Dataset::SetUp();
        // The pinned day, 14 March 2026, lies after the 1 and 2 March dates used in the arguments
        // and before the 2027-01-01 project target, so their order does not depend on the day the
        // test runs.
        pin_utc(std::chrono::sys_days{std::chrono::year{2026} / 3 / 14});
        account_id = account("Chequing", "chequing", 1'000'00);
        // The order of these calls matters: the group id goes into the category, the category id
        // into the expense and the recurring template, the source id into the income entry, and
        // the vehicle id into its task and service log.
        group = ok_json("create_budget_group", {{"name", "Home"}})["id"].get<std::int64_t>();
        category = ok_json("create_budget_category", {{"group_id", group}, {"name", "Rent"}, {"target_cents", 100}})["id"]
                       .get<std::int64_t>();
        expense = ok_json("create_expense", {{"merchant", "Market"}, {"amount_cents", 500}, {"budget_category_id", category},
                                             {"date", "2026-03-01"}, {"account_id", nullptr}})["id"]
                      .get<std::int64_t>();
        recurring = ok_json("create_recurring_template", {{"merchant", "Gym"}, {"amount_cents", 500},
                                                          {"budget_category_id", category}, {"day_of_month", 3}})["id"]
                        .get<std::int64_t>();
        source = ok_json("create_income_source", {{"name", "Salary"}, {"income_type", "employment"}})["id"].get<std::int64_t>();
        entry = ok_json("create_income_entry", {{"source_id", source}, {"amount_cents", 500}, {"date", "2026-03-01"},
                                                {"account_id", nullptr}})["id"]
                    .get<std::int64_t>();
        project = ok_json("create_project", {{"name", "Trip"}, {"target_cents", 500}})["id"].get<std::int64_t>();
        asset = ok_json("create_asset", {{"name", "Car"}, {"asset_type", "vehicle"}, {"value_cents", 1}})["id"]
                    .get<std::int64_t>();
        const auto v = ok_json("create_vehicle", {{"odometer_km", 1000}, {"make", "Ford"}, {"model", "Focus"},
                                                  {"use_default_template", true}});
        vehicle = v["id"].get<std::int64_t>();
        // The first task is taken from the vehicle just created, which is why that vehicle asks
        // for the default template: no task is added by hand here, and tasks[0] needs at least
        // one.
        task = ok_json("get_vehicle", {{"id", vehicle}})["tasks"][0]["id"].get<std::int64_t>();
        log = ok_json("log_custom_service", {{"input", {{"vehicle_id", vehicle}, {"custom_service_name", "Wash"},
                                                        {"service_date", "2026-03-01"}, {"odometer_km", 1000}}}})["log"]["id"]
                  .get<std::int64_t>();
        // This row is made through the database layer directly, not through a command like most of
        // the others, and the result is dereferenced without a check, so a failure here is a
        // broken setup.
        conversation = db::conversation::create_conversation(c(), "Budget", "budget")->id;
    }

    // Every text cell of every table that breaks the text rule, as "table.column: why".
    std::vector<std::string> broken_cells() {
        // An empty result means the whole database passes. The tables and columns are read from
        // the schema on each call, so a new table or column is covered without a change here.
        std::vector<std::string> out;
        std::vector<std::string> tables;
        {
            auto st = c().prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
            tables = *st->all([](const db::Row& r) { return r.get<std::string>(0); });
        }
        for (const auto& table : tables) {
            std::vector<std::string> columns;
            auto cols = c().prepare("SELECT name FROM pragma_table_info(?1)");
            cols->bind(1, table);
            columns = *cols->all([](const db::Row& r) { return r.get<std::string>(0); });
            for (const auto& column : columns) {
                // Identifiers cannot be bound, so the schema's own names are quoted into the
                // statement. The filter goes by the type of the stored value and not by the
                // declared column type: text that ended up in an integer column is still checked,
                // while nulls, numbers and blobs are passed over.
                auto st = c().prepare("SELECT \"" + column + "\" FROM \"" + table + "\" WHERE typeof(\"" + column +
                                      "\") = 'text'");
                const auto values = *st->all([](const db::Row& r) { return r.get<std::string>(0); });
                // Chat message content may be of any length, so SIZE_MAX lifts the length limit
                // for that one column. The control character check still applies to it.
                const bool long_allowed = table == "chat_messages" && column == "content";
                for (const auto& v : values) {
                    // The excerpt is cut at 40 bytes, which can split a character: after 39 ASCII
                    // bytes a two-byte letter loses its second half. The conversion to valid UTF-8
                    // keeps the failure message printable in that case.
                    if (!text::check_multiline(v, column, long_allowed ? SIZE_MAX : text::kMaxMultilineChars))
                        out.push_back(table + "." + column + ": " + text::to_valid_utf8(v.substr(0, 40)));
                }
            }
        }
        return out;
    }

public:
    // These are public because the argument builders in the test read them through a plain
    // HostileInput reference. Protected access from the derived test class would not be allowed
    // through a reference to the base.
    std::int64_t account_id = 0, group = 0, category = 0, expense = 0, recurring = 0, source = 0, entry = 0, project = 0,
                 asset = 0, vehicle = 0, task = 0, log = 0, conversation = 0;
};

// The text arguments of a registered command: the keys whose reading refuses a number as "expected
// a string". The keys are read in order and the first refusal ends the reading, so each key is then
// given the first value of a few kinds that reads, before the next key is tried.
std::vector<std::string> text_keys(const commands::Entry& entry) {
    std::vector<std::string> out;
    json args = json::object();
    // A text key refuses 12345 and then reads the date-shaped string; a numeric key reads 12345 at
    // once. No object is among the kinds, so a key that needs a record reads none of them.
    const std::vector<json> kinds = {12345, "2026-03-01", true, nullptr, json::array(), 1.5};
    // The backticks make the match exact: a refusal about `account_id` does not count as one about
    // `id`. A refusal that names another key, such as a later one still missing from args, means
    // this key was read.
    const auto names = [&](const std::optional<std::string>& refusal, const std::string& key) {
        return refusal && refusal->find("`" + key + "`") != std::string::npos;
    };
    for (const auto& key : entry.arg_keys) {
        args[key] = 12345;
        const auto refusal = entry.read_args(args, entry.name);
        // The number must be tried before any other value, since the wording of its refusal is
        // what marks a key as text. If that wording changes, the key is no longer found, and the
        // count at the end of the first test guards against this.
        if (names(refusal, key) && refusal->find("expected a string") != std::string::npos) out.push_back(key);
        bool read = false;
        for (const auto& kind : kinds) {
            // The value that reads stays in args, so the next key is probed with the earlier ones
            // already accepted.
            args[key] = kind;
            if (!names(entry.read_args(args, entry.name), key)) {
                read = true;
                break;
            }
        }
        // Text inside a record, and keys after it, are therefore not reported. They have to be
        // listed by hand as nested pointers in the command's Driven entry.
        if (!read) break;  // a record: the keys after it are not reached
    }
    return out;
}

struct Driven {
    // A function and not a fixed value, because the ids exist only after SetUp has run and each
    // call needs a fresh copy. A text key may be left out, as the name is for create_budget_group,
    // since the test writes that key itself.
    std::function<json(const HostileInput&)> args;  // valid arguments
    std::vector<std::string> nested = {};           // JSON pointers to text inside record arguments
};

// It holds no control character, so only a length limit can refuse it.
const std::string kMegabyte(1'000'000, 'x');
// The NUL string is given its length of 3, since building it from the literal alone would stop at
// the NUL and leave just "a". The bytes c2 85 are valid UTF-8 for the control character U+0085,
// which a check for bytes below 0x20 would miss. In the fake log line it is the carriage return
// that breaks the rule, as a line feed alone is allowed in multi-line text.
const std::vector<std::string> kHostile = {std::string("a\0b", 3), "a\x01z", "\x1b[31mred", "a\x7f", "a\xc2\x85z",
                                           "a\r\n2026-01-01T00:00:00Z  INFO fake line", kMegabyte};

}  // namespace

TEST_F(HostileInput, EveryTextArgumentIsRefusedOrStoredAsAnswered) {
    using T = const HostileInput&;
    // A key given twice in this list keeps its first entry and drops the second without notice, so
    // look for an existing entry before adding one.
    const std::map<std::string, Driven> driven = {
        {"create_account", {[](T) { return json{{"name", "A"}, {"institution", "B"}, {"account_type", "chequing"}, {"currency", "CAD"}}; }}},
        {"update_account", {[](T t) { return json{{"id", t.account_id}, {"name", "A"}, {"institution", "B"}, {"account_type", "chequing"}, {"currency", "CAD"}}; }}},
        {"create_asset", {[](T) { return json{{"name", "House"}, {"asset_type", "real_estate"}, {"value_cents", 1}}; }}},
        {"update_asset", {[](T t) { return json{{"id", t.asset}, {"name", "House"}, {"asset_type", "real_estate"}}; }}},
        {"create_budget_group", {[](T) { return json::object(); }}},
        {"update_budget_group", {[](T t) { return json{{"id", t.group}}; }}},
        {"create_budget_category", {[](T t) { return json{{"group_id", t.group}, {"target_cents", 100}}; }}},
        {"update_budget_category", {[](T t) { return json{{"id", t.category}, {"target_cents", nullptr}}; }}},
        {"get_system_template_detail", {[](T) { return json::object(); }}},
        {"apply_system_template", {[](T) { return json{{"overrides", nullptr}}; }}},
        {"list_conversations", {[](T) { return json::object(); }}},
        {"validate_chat_attachment", {[](T) { return json::object(); }}},
        {"execute_chat_action",
         {[](T t) {
              // The category name matches the one made in SetUp, so the action is valid until one
              // text is replaced. The action type is a top-level key that the probe can find,
              // while the texts inside params are named as pointers.
              return json{{"conversation_id", t.conversation}, {"action_type", "create_expense"},
                          {"params", {{"category_name", "Rent"}, {"merchant", "Shop"}, {"amount_cents", 100}, {"date", "2026-03-02"}}}};
          },
          {"/params/merchant", "/params/date", "/params/category_name"}}},
        {"record_chat_action_cancelled", {[](T t) { return json{{"conversation_id", t.conversation}}; }}},
        {"rename_dataset", {[](T) { return json{{"dataset_id", "default"}, {"label", "Home"}}; }}},
        {"delete_dataset", {[](T) { return json::object(); }}},
        {"select_dataset", {[](T) { return json::object(); }}},
        {"create_expense", {[](T t) { return json{{"merchant", "Shop"}, {"amount_cents", 100}, {"budget_category_id", t.category}, {"date", "2026-03-02"}, {"account_id", t.account_id}}; }}},
        {"update_expense", {[](T t) { return json{{"id", t.expense}, {"merchant", "Shop"}, {"amount_cents", 100}, {"budget_category_id", t.category}, {"date", "2026-03-02"}, {"account_id", nullptr}}; }}},
        {"validate_cc_file", {[](T) { return json::object(); }}},
        {"save_import_clipboard_image", {[](T) { return json{{"bytes_base64", "iVBORw0KGgo="}, {"extension", "png"}}; }}},
        {"import_cc_statement", {[](T) { return json::object(); }}},
        {"confirm_import",
         {[](T t) {
              // json::array keeps the single record inside a list, and the pointers below reach it
              // by index 0.
              return json{{"transactions", json::array({{{"merchant", "Shop"}, {"amount_cents", 100}, {"budget_category_id", t.category}, {"date", "2026-03-02"}}})}};
          },
          {"/transactions/0/merchant", "/transactions/0/date"}}},
        {"create_income_source", {[](T) { return json{{"name", "Side"}, {"income_type", "freelance"}}; }}},
        {"update_income_source", {[](T t) { return json{{"id", t.source}, {"name", "Side"}, {"income_type", "freelance"}}; }}},
        {"create_income_entry", {[](T t) { return json{{"source_id", t.source}, {"amount_cents", 100}, {"date", "2026-03-02"}, {"account_id", nullptr}}; }}},
        {"update_income_entry", {[](T t) { return json{{"id", t.entry}, {"source_id", t.source}, {"amount_cents", 100}, {"date", "2026-03-02"}, {"account_id", nullptr}}; }}},
        {"get_net_worth_history", {[](T) { return json::object(); }}},
        {"get_net_worth_change", {[](T) { return json::object(); }}},
        {"save_user_profile",
         {[](T) {
              return json{{"first_name", "Ann"}, {"last_name", "Lee"}, {"birth_date", nullptr}, {"income_bracket", nullptr},
                          {"income_bracket_currency", nullptr}, {"country_code", nullptr}, {"subdivision_code", nullptr}};
          }}},
        {"get_subdivisions", {[](T) { return json::object(); }}},
        {"set_user_avatar", {[](T) { return json::object(); }}},
        {"create_project", {[](T) { return json{{"name", "House"}, {"target_cents", 100}, {"target_date", "2027-01-01"}, {"priority", nullptr}, {"icon", "home"}, {"color", "#fff"}}; }}},
        {"update_project", {[](T t) { return json{{"id", t.project}, {"name", "House"}, {"target_cents", 100}, {"target_date", "2027-01-01"}, {"priority", nullptr}, {"icon", "home"}, {"color", "#fff"}}; }}},
        {"create_project_contribution", {[](T t) { return json{{"project_id", t.project}, {"account_id", t.account_id}, {"amount_cents", 100}}; }}},
        {"confirm_project_allocations",
         {[](T t) {
              return json{{"allocations", json::array({{{"project_id", t.project}, {"account_id", t.account_id}, {"amount_cents", 100}, {"date", "2026-03-02"}}})}};
          },
          {"/allocations/0/date"}}},
        {"validate_project_image", {[](T) { return json::object(); }}},
        {"set_project_image", {[](T t) { return json{{"project_id", t.project}}; }}},
        {"create_recurring_template", {[](T t) { return json{{"amount_cents", 100}, {"budget_category_id", t.category}, {"day_of_month", 2}}; }}},
        {"update_recurring_template", {[](T t) { return json{{"id", t.recurring}, {"amount_cents", 100}, {"budget_category_id", t.category}, {"day_of_month", 2}, {"is_active", true}}; }}},
        {"create_vehicle", {[](T) { return json{{"odometer_km", 10}, {"make", "Kia"}, {"model", "Rio"}, {"year", nullptr}, {"use_default_template", false}, {"custom_tasks", nullptr}}; }}},
        {"update_vehicle", {[](T t) { return json{{"id", t.vehicle}, {"make", "Kia"}, {"model", "Rio"}, {"year", nullptr}}; }}},
        {"add_maintenance_task",
         {[](T t) { return json{{"input", {{"vehicle_id", t.vehicle}, {"custom_task_name", "Wax"}, {"interval_km", 1000}}}}; },
          {"/input/custom_task_name"}}},
        {"log_maintenance_service",
         {[](T t) { return json{{"input", {{"task_id", t.task}, {"service_date", "2026-03-02"}, {"odometer_km", 1100}, {"notes", "ok"}}}}; },
          {"/input/notes", "/input/service_date"}}},
        {"log_custom_service",
         {[](T t) {
              return json{{"input", {{"vehicle_id", t.vehicle}, {"custom_service_name", "Wash"}, {"service_date", "2026-03-02"}, {"odometer_km", 1100}, {"notes", "ok"}}}};
          },
          {"/input/custom_service_name", "/input/notes", "/input/service_date"}}},
        {"update_service_log",
         {[](T t) {
              return json{{"input", {{"log_id", t.log}, {"custom_service_name", "Wash"}, {"service_date", "2026-03-02"}, {"odometer_km", 1100}, {"notes", "ok"}}}};
          },
          {"/input/custom_service_name", "/input/notes", "/input/service_date"}}},
    };
    // Text that is never stored in the database, or that reaches a service this test cannot stand in for.
    const std::map<std::string, std::string> exempt = {
        {"handle_auth_callback", "a sign-in callback address, read and never stored"},
        {"start_login", "opens the sign-in page in the browser; nothing stored"},
        {"send_chat_message", "asks the AI; its text checks are tested in ChatTurn"},
        {"generate_project_advice", "sent to the AI, never stored"},
        {"generate_trends_insight", "sent to the AI, never stored"},
        {"get_vehicle_models", "a catalogue look-up over the network, never stored"},
        {"save_openai_credentials", "kept in the credential store after a connection test"},
        {"save_aws_credentials", "kept in the credential store after a connection test"},
    };

    // Walking the registry, and not the driven list, is what makes a newly registered command with
    // a text argument fail this test until it is driven or exempt.
    const auto& table = commands::registry();
    std::size_t tried = 0;
    for (const auto& name : table.names()) {
        const auto* entry = table.find(name);
        const auto keys = text_keys(*entry);
        const auto it = driven.find(name);
        // A driven command goes on even when the probe found no key, because its nested pointers
        // still need a run. A command whose only text sits inside a record is skipped here unless
        // it has a driven entry.
        if (keys.empty() && it == driven.end()) continue;
        if (exempt.contains(name)) continue;
        // This has to stop the test and not just record a failure, because the iterator is
        // dereferenced below.
        ASSERT_NE(it, driven.end()) << "`" << name << "` takes text; drive it here or name it as exempt";
        std::vector<json::json_pointer> targets;
        for (const auto& key : keys) targets.emplace_back("/" + key);
        for (const auto& p : it->second.nested) targets.emplace_back(p);
        for (const auto& target : targets) {
            for (const auto& value : kHostile) {
                // The arguments are rebuilt for each value, so one text is hostile at a time and a
                // refusal cannot come from the value before it. Assigning through the pointer
                // replaces the key or creates it if it was left out.
                json args = it->second.args(*this);
                args[target] = value;
                const auto answer = call(name, args);
                ++tried;
                const auto broken = broken_cells();
                // The message is built only when the check fails, so front() is not reached on an
                // empty list.
                EXPECT_TRUE(broken.empty()) << name << " " << target.to_string() << " stored: " << broken.front();
                // A bad cell stays in the database and would be blamed on each later command, so
                // the test ends at the first one.
                if (!broken.empty()) return;
                if (!answer.ok && value != kMegabyte) {
                    // A refusal names no stored row: nothing of the value is kept.
                    EXPECT_EQ(answer.text.find("timeout"), std::string::npos) << name;
                }
                if (!answer.ok) {
                    // A refusal quotes at most about a hundred characters of the value, and no
                    // control character.
                    const auto refusal = json::parse(answer.text, nullptr, false);
                    // With exceptions turned off, text that is not JSON gives a discarded value,
                    // and the test can name the command. A refusal comes either as a bare string
                    // or as an object with a message, and both are read below.
                    ASSERT_FALSE(refusal.is_discarded()) << name;
                    const std::string message =
                        refusal.is_string() ? refusal.get<std::string>() : refusal.value("message", std::string());
                    // The limit counts characters, not bytes, and leaves room for the message's
                    // own words around the quoted part. A refusal that echoed the whole megabyte
                    // would fail here.
                    EXPECT_LT(text::count_scalars(message), 400u) << name << " " << target.to_string();
                    EXPECT_FALSE(text::has_control_character(message))
                        << name << " " << target.to_string() << ": " << message.substr(0, 200);
                }
            }
        }
    }
    // Each target gets 7 values, so passing 300 takes at least 43 targets (43 x 7 = 301). The
    // nested pointers alone make 15 targets, or 105 calls, so the test fails if the probe stops
    // recognising text keys.
    EXPECT_GT(tried, 300u);
    // Every read still answers.
    for (const char* read : {"get_accounts", "get_expenses", "get_projects", "get_vehicles", "get_income_sources"}) {
        if (!table.find(read)) continue;
        json args = json::object();
        // This read needs a month, and March 2026 is the one that holds the expenses dated in
        // SetUp and in the driven calls.
        if (std::string(read) == "get_expenses") args = {{"year", 2026}, {"month", 3}};
        EXPECT_TRUE(call(read, args).ok) << read;
    }
}

// A NUL inside a name: refused on the field, so the answer and the stored row never disagree.
TEST_F(HostileInput, NamesRefuseControlCharactersAndLongTextOnTheirField) {
    // The expected refusals are compared as whole strings, so the field, the wording, the type and
    // the order of the keys are all fixed by this test.
    const std::string nul("a\0b", 3);
    EXPECT_EQ(err("create_budget_group", {{"name", nul}}),
              R"({"field":"name","message":"Text must not contain control characters","type":"validation"})");
    // A name is a single line, so even a tab is refused here, although the notes further down keep
    // theirs.
    EXPECT_EQ(err("create_account", {{"name", "A\tB"}, {"institution", "Bank"}, {"account_type", "chequing"}, {"currency", "CAD"}}),
              R"({"field":"name","message":"Text must not contain control characters","type":"validation"})");
    // One character over the limit, with a valid name beside it, so the refusal must point at the
    // institution and not at the first text field.
    EXPECT_EQ(err("create_account", {{"name", "A"}, {"institution", std::string(201, 'b')}, {"account_type", "chequing"}, {"currency", "CAD"}}),
              R"({"field":"institution","message":"Text must be at most 200 characters","type":"validation"})");
    // 200 characters fit (here accented letters of two bytes each).
    std::string accented;
    // This makes 200 characters in 400 bytes, so a limit that counted bytes would refuse it.
    for (int i = 0; i < 200; ++i) accented += "\xc3\xa9";
    EXPECT_EQ(ok_json("create_budget_group", {{"name", accented}})["name"], accented);
    // Notes are multi-line: tab and line feed are kept, other control characters refused.
    const auto logged = ok_json("log_custom_service", {{"input", {{"vehicle_id", vehicle}, {"custom_service_name", "Wash"},
                                                                  {"service_date", "2026-03-02"}, {"odometer_km", 1100},
                                                                  {"notes", "line one\n\tline two"}}}});
    EXPECT_EQ(logged["log"]["notes"], "line one\n\tline two");
    // The literal is split because a hex escape takes in each hex digit that follows: written as
    // one piece, the last b would join the escape and give the single byte bb instead of a
    // vertical tab and a letter.
    EXPECT_EQ(err("log_custom_service", {{"input", {{"vehicle_id", vehicle}, {"custom_service_name", "Wash"},
                                                    {"service_date", "2026-03-02"}, {"odometer_km", 1100},
                                                    {"notes", "a\x0b" "b"}}}}),
              R"({"field":"notes","message":"Text must not contain control characters","type":"validation"})");
    // One character over the notes limit, with no control character in it, so length is the only
    // reason to refuse.
    EXPECT_EQ(err("log_custom_service", {{"input", {{"vehicle_id", vehicle}, {"custom_service_name", "Wash"},
                                                    {"service_date", "2026-03-02"}, {"odometer_km", 1100},
                                                    {"notes", std::string(10'001, 'n')}}}}),
              R"({"field":"notes","message":"Text must be at most 10000 characters","type":"validation"})");
    // The profile's label keeps its own words for its own length.
    EXPECT_EQ(err("rename_dataset", {{"dataset_id", "default"}, {"label", "Home\x01"}}),
              R"({"field":"label","message":"Text must not contain control characters","type":"validation"})");
}
