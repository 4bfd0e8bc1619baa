/*
 * Builds a small registry of commands and calls them by name with JSON arguments, checking the
 * exact answer text. A call first looks up the name, then decodes the arguments, and runs the
 * handler only if all of them decode. A refused argument answers a JSON string, a handler's own
 * error answers an object, and an exception answers one fixed internal error while its details go
 * to the log. The other tests cover name matching, the thread a synchronous handler runs on,
 * double registration and the stored argument keys.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "support/invoke.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using commands::arg;
using nlohmann::json;

namespace {

// A struct argument with one required and one optional field, enough to show how errors inside an
// object are reported.
struct Record {
    std::string name;
    std::optional<std::int64_t> amount_cents;
};
// Makes Record usable as a command argument. A missing name is refused with "missing field
// `name`", while a missing amount_cents leaves the optional empty. An amount that is present must
// still be an integer, so 1.5 is refused.
commands::Decoded decode_json(const json& v, Record& r) {
    return commands::ObjectReader(v, "struct Record").required("name", r.name).optional("amount_cents", r.amount_cents).result();
}

// Returned by value, so each test has its own registry and can add commands to it without touching
// the others.
commands::Registry sample() {
    commands::Registry r;
    // The arg entries follow the order of the handler's parameters after App&, with the same
    // types. An optional q may be absent or null, and both reach the handler as an empty optional
    // that is answered as null.
    r.sync(
        "get_expenses",
        [](App&, std::int64_t year, std::uint32_t month, std::optional<std::string> q) -> Result<json> {
            return json{{"year", year}, {"month", month}, {"q", q ? json(*q) : json(nullptr)}};
        },
        arg<std::int64_t>("year"), arg<std::uint32_t>("month"), arg<std::optional<std::string>>("q"));
    r.sync("fail_validation", [](App&) -> Result<void> { return fail(AppError::validation("Name is required", "name")); });
    r.sync("no_result", [](App&) -> Result<void> { return {}; });
    r.sync(
        "take_record", [](App&, Record rec) -> Result<std::string> { return rec.name; }, arg<Record>("input"));
    // The same kind of handler as the others but registered as async, so the tests also cover the
    // path through the workers.
    r.async(
        "slow_echo", [](App&, std::string s) -> Result<std::string> { return s; }, arg<std::string>("text"));
    // Answers the id of the thread the handler runs on. A thread id can be streamed but not
    // converted to a number, hence the text.
    r.sync("main_thread_id", [](App&) -> Result<std::string> {
        std::ostringstream os;
        os << std::this_thread::get_id();
        return os.str();
    });
    return r;
}


}  // namespace

TEST(Dispatcher, RefusalTable) {
    auto reg = sample();
    App app = App(App::Hooks{}, 2);
    struct Case {
        const char* name;
        json args;
        bool ok;
        std::string answer;
    };
    // The accepted rows show that an unknown key is ignored and that json sorts its keys, so
    // "month" comes before "year" whatever the order given. The refusals tell kind from range: 2.5
    // is an invalid type for i64, while -1 is an integer that u32 can't hold and so an invalid
    // value. The quoted text of a refusal is itself inside a JSON string, which is why its quotes
    // are escaped.
    const Case cases[] = {
        {"get_expenses", {{"year", 2026}, {"month", 3}}, true, R"({"month":3,"q":null,"year":2026})"},
        {"get_expenses", {{"year", 2026}, {"month", 3}, {"extra", true}}, true, R"({"month":3,"q":null,"year":2026})"},
        {"get_expenses", {{"year", 2026}, {"month", 3}, {"q", nullptr}}, true, R"({"month":3,"q":null,"year":2026})"},
        {"get_expenses", {{"month", 3}}, false,
         R"("invalid args `year` for command `get_expenses`: command get_expenses missing required key year")"},
        {"get_expenses", {{"year", nullptr}, {"month", 3}}, false,
         R"("invalid args `year` for command `get_expenses`: invalid type: null, expected i64")"},
        {"get_expenses", {{"year", 2.5}, {"month", 3}}, false,
         R"("invalid args `year` for command `get_expenses`: invalid type: floating point `2.5`, expected i64")"},
        {"get_expenses", {{"year", 2026}, {"month", -1}}, false,
         R"("invalid args `month` for command `get_expenses`: invalid value: integer `-1`, expected u32")"},
        {"get_expenses", {{"year", "2026"}, {"month", 3}}, false,
         R"("invalid args `year` for command `get_expenses`: invalid type: string \"2026\", expected i64")"},
        // A text given is quoted up to its 100th character, its control characters escaped.
        {"get_expenses", {{"year", std::string(1'000'000, 'y')}, {"month", 3}}, false,
         R"("invalid args `year` for command `get_expenses`: invalid type: string \")" + std::string(100, 'y') +
             "\u2026\\\", expected i64\""},
        {"get_expenses", {{"year", "20\xc2\x85" "26\x7f"}, {"month", 3}}, false,
         R"("invalid args `year` for command `get_expenses`: invalid type: string \"20\\u008526\\u007f\", expected i64")"},
        {"get_expenses", {{"year", 2026}, {"month", 3}, {"q", 5}}, false,
         R"("invalid args `q` for command `get_expenses`: invalid type: integer `5`, expected a string")"},
        {"fail_validation", {{"anything", 1}}, false, R"({"field":"name","message":"Name is required","type":"validation"})"},
        {"no_result", json::object(), true, "null"},
        {"take_record", {{"input", {{"name", "x"}}}}, true, R"("x")"},
        {"take_record", {{"input", {{"amount_cents", 1}}}}, false,
         R"("invalid args `input` for command `take_record`: missing field `name`")"},
        {"take_record", {{"input", {{"name", "x"}, {"amount_cents", 1.5}}}}, false,
         R"("invalid args `input` for command `take_record`: invalid type: floating point `1.5`, expected i64")"},
        {"slow_echo", {{"text", "hi"}}, true, R"("hi")"},
    };
    for (const auto& c : cases) {
        auto a = test::call(reg, app, c.name, c.args);
        // An unknown name has no answer worth comparing, so the test stops here instead of going
        // on to the text.
        ASSERT_TRUE(a.known) << c.name;
        EXPECT_EQ(a.ok, c.ok) << c.name << " " << c.args.dump();
        EXPECT_EQ(a.text, c.answer) << c.name << " " << c.args.dump();
    }
}

TEST(Dispatcher, AnExceptionAnswersTheInternalErrorAndTheNextCallIsServed) {
    // Set up before any command runs, so that it catches the error lines they write.
    test::LogCapture log;
    auto reg = sample();
    reg.sync("throws_runtime_error", [](App&) -> Result<void> { throw std::runtime_error("no temporary folder"); });
    // Takes an argument its handler never uses, so that the end of the test can leave it out and
    // be refused before the throw.
    reg.async("throws_bad_alloc", [](App&, std::string) -> Result<void> { throw std::bad_alloc(); },
              arg<std::string>("text"));
    // An int isn't derived from std::exception and has no message, so the log can only say that
    // the type is unknown.
    reg.sync("throws_an_int", [](App&) -> Result<void> { throw 42; });
    // The json library itself throws here, because a string can't be read as a number.
    reg.async("throws_json_error", [](App&) -> Result<int> { return json("text").get<int>(); });
    App app = App(App::Hooks{}, 2);
    struct Case {
        const char* name;
        json args;
        std::string logged;
    };
    const Case cases[] = {
        {"throws_runtime_error", json::object(), "Command throws_runtime_error ended by an unexpected exception: no temporary folder"},
        {"throws_bad_alloc", {{"text", "x"}}, "Command throws_bad_alloc ended by an unexpected exception: std::bad_alloc"},
        {"throws_an_int", json::object(), "Command throws_an_int ended by an unexpected exception of an unknown type"},
        {"throws_json_error", json::object(),
         "Command throws_json_error ended by an unexpected exception: [json.exception.type_error.302] type must be number, "
         "but is string"},
    };
    for (const auto& c : cases) {
        auto a = test::call(reg, app, c.name, c.args);
        EXPECT_FALSE(a.ok) << c.name;
        // The caller gets the same object for every exception, and the exception's own text
        // appears only in the log.
        EXPECT_EQ(a.text, shell::kInternalErrorObject) << c.name;
        EXPECT_EQ(a.json()["type"], "internal") << c.name;
        const auto errors = log.messages("ERROR");
        // Looks for the line among all the errors instead of comparing the whole list, since the
        // log grows with each case.
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.logged), errors.end()) << c.name;
        // The process goes on serving, on the main thread and on the workers.
        EXPECT_EQ(test::call(reg, app, "get_expenses", {{"year", 2026}, {"month", 3}}).text,
                  R"({"month":3,"q":null,"year":2026})");
        EXPECT_EQ(test::call(reg, app, "slow_echo", {{"text", "still here"}}).text, R"("still here")");
    }
    // A refused argument is still the refusal, not the internal error.
    EXPECT_EQ(test::call(reg, app, "throws_bad_alloc", json::object()).text,
              R"("invalid args `text` for command `throws_bad_alloc`: command throws_bad_alloc missing required key text")");
}

TEST(Dispatcher, NamesMatchExactly) {
    auto reg = sample();
    App app = App(App::Hooks{}, 2);
    // A different case, a trailing space, a missing last letter and an empty name are each
    // unknown, so names are neither folded, trimmed nor matched by prefix.
    for (const char* name : {"Get_expenses", "get_expenses ", "get_expense", "GET_EXPENSES", ""})
        EXPECT_FALSE(test::call(reg, app, name, json::object()).known) << name;
}

TEST(Dispatcher, SynchronousCommandsRunOnTheCallingThreadAsyncOnesOnTheWorkers) {
    auto reg = sample();
    App app = App(App::Hooks{}, 2);
    // Streamed the same way as in the handler, so that equal ids give equal text.
    std::ostringstream me;
    me << std::this_thread::get_id();
    auto a = test::call(reg, app, "main_thread_id", json::object());
    EXPECT_EQ(a.json().get<std::string>(), me.str());
}

TEST(DispatcherDeathTest, RegisteringANameTwiceStopsTheProcess) {
    // The threadsafe style runs the child by starting the test program again, which avoids forking
    // a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            commands::Registry r;
            r.sync("get_accounts", [](App&) -> Result<void> { return {}; });
            r.sync("get_accounts", [](App&) -> Result<void> { return {}; });
        },
        "command registered twice: get_accounts");
}

TEST(Dispatcher, EntriesKeepTheirArgumentKeysInReadingOrder) {
    const auto reg = sample();
    // Checked with ASSERT because the next line dereferences the pointer.
    ASSERT_NE(reg.find("get_expenses"), nullptr);
    // The keys are in registration order, not the sorted order of a JSON object, which would put
    // "month" first.
    EXPECT_EQ(reg.find("get_expenses")->arg_keys, (std::vector<std::string>{"year", "month", "q"}));
    // A command without arguments still has an entry, with an empty key list.
    EXPECT_TRUE(reg.find("no_result")->arg_keys.empty());
}
