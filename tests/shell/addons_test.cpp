/*
 * Checks how the desktop shell treats what a page asks of it and what the system hands to it. A
 * command name first meets the gate, which looks at the page's origin and at the commands granted
 * and offered; the add-on handler then answers with JSON text. The two are tested apart, so calls
 * made here straight to the handler skip the gate. File choosers draw on a queue of prepared
 * answers, and opened addresses are recorded in a list that lasts across calls, so the order of
 * calls matters in those tests. The remaining tests cover launch addresses and the values built
 * into the program.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "app.hpp"
#include "services/browser.hpp"
#include "shell/addons.hpp"
#include "shell/config.hpp"
#include "shell/dialogs.hpp"
#include "commands/registry.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using nlohmann::json;
using std::optional;
using std::string;

namespace {

// One reply as the page would get it: whether the command succeeded, and its result or error as
// JSON text.
struct Answer {
    bool ok = false;
    string text;
};

// Makes the reply callback a blocking call. The callback shares ownership of the promise, so a
// reply that comes after the ten-second limit still finds it alive. set_value throws when called
// twice, so an invocation may be answered just once. The timeout text carries its own quotes
// because a reply is JSON text.
Answer call_addon(App& app, const shell::AppContext& ctx, const string& name, json args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto fut = promise->get_future();
    shell::Invocation inv{name, std::make_shared<const json>(std::move(args)),
                          std::make_shared<shell::Reply>([promise](bool ok, string t) {
                              promise->set_value({ok, std::move(t)});
                          })};
    shell::handle_addon(app, ctx, inv);
    if (fut.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {false, "\"timeout\""};
    return fut.get();
}

// Error texts arrive as JSON strings, so the expected value needs the same quotes and escapes.
string quoted(const string& s) { return json(s).dump(); }

}  // namespace

// An add-on command passes when the page is the application's own, the command is granted and the
// shell offers it. Missing any one of these gives the same refusal text, so the page cannot tell
// from it which one failed.
TEST(AddonGate, OnlyGrantedAndOfferedCommandsFromTheAppsOwnPages) {
    struct Case {
        const char* name;
        bool local;
        bool allowed;
    };
    // Names must match exactly: "plugin:app|version " with a trailing space is refused although
    // the name without it passes. A command of the application itself depends on the page alone,
    // as the two list_datasets rows show.
    const Case cases[] = {
        {"list_datasets", true, true},  // application commands need no grant
        {"no_such_command", true, true},  // ... and are answered "not found" by the dispatcher
        {"list_datasets", false, false},
        {"plugin:app|version", true, true},
        {"plugin:app|version", false, false},
        {"plugin:dialog|open", true, true},
        {"plugin:opener|open_url", true, true},
        {"plugin:process|restart", true, true},
        // Granted, but the interface never calls them: one call of exit would end the application
        // with every command in flight unanswered.
        {"plugin:process|exit", true, false},
        {"plugin:app|name", true, false},
        {"plugin:app|identifier", true, false},
        {"plugin:window|title", true, false},
        {"plugin:event|listen", true, false},
        {"plugin:event|unlisten", true, false},
        {"plugin:updater|check", true, true},
        {"plugin:updater|download_and_install", true, true},
        {"plugin:updater|download", true, false},  // granted, but the page only downloads and installs at once
        {"plugin:window|set_title", true, false},  // offered by the toolkit, never granted
        {"plugin:deep-link|register", true, false},
        {"plugin:opener|open_path", true, false},
        {"plugin:nowhere|thing", true, false},  // no such add-on: the gate runs first
        {"plugin:menu|append", true, false},    // granted, but this shell has no menus
        {"plugin:app|version ", true, false},
        {"plugin:", true, false},
    };
    for (const auto& c : cases) {
        // nullopt means the command may go on; otherwise the value is the full text for the page.
        auto refusal = shell::gate(c.name, c.local);
        if (c.allowed) EXPECT_EQ(refusal, std::nullopt) << c.name;
        else EXPECT_EQ(refusal, fmt::format("Command {} not allowed by ACL", c.name)) << c.name << " local=" << c.local;
    }
}

TEST(AddonGate, AppOrigin) {
    const std::pair<const char*, bool> cases[] = {
        {"tavio-app://localhost", true},
        {"tavio-app://localhost/", true},
        {"tavio-app://localhost/spending/budget?period=2026-03", true},
        {"tavio-app://localhost#x", true},
        {"tavio-app://localhost.evil.example/", false},
        {"tavio-app://localhost:8080/", false},
        {"tavio-app://other/", false},
        {"TAVIO-APP://localhost/", false},
        {"https://localhost/", false},
        {"http://127.0.0.1:1420/", false},
        {"about:blank", false},
        {"data:text/html,hi", false},
        {"", false},
    };
    for (auto [uri, own] : cases) EXPECT_EQ(shell::is_app_origin(uri), own) << uri;
}

TEST(Opener, AllowListAndRefusalTexts) {
    struct Case {
        const char* url;
        optional<string> with;
        optional<string> refusal;
    };
    // The row with a leading space shows two spaces in the refusal, since the address is quoted as
    // given. The bytes c2 85 are valid UTF-8 for the control character U+0085 and are refused,
    // while the accented letter in the last row is accepted, so being outside ASCII is no reason
    // for refusal.
    const Case cases[] = {
        {"https://example.com/donate?x=1", {}, {}},
        {"http://example.com", {}, {}},
        {"mailto:help@example.com", {}, {}},
        {"tel:+15145550100", {}, {}},
        {"file:///etc/passwd", {}, "Not allowed to open url file:///etc/passwd"},
        {"HTTPS://example.com", {}, "Not allowed to open url HTTPS://example.com"},
        {"Mailto:a@b.c", {}, "Not allowed to open url Mailto:a@b.c"},
        {"ftp://example.com/", {}, "Not allowed to open url ftp://example.com/"},
        {"javascript:alert(1)", {}, "Not allowed to open url javascript:alert(1)"},
        {"https:/example.com", {}, "Not allowed to open url https:/example.com"},
        {" https://example.com", {}, "Not allowed to open url  https://example.com"},
        {"tavio://auth/callback", {}, "Not allowed to open url tavio://auth/callback"},
        {"https://example.com", string("firefox"), "Not allowed to open url https://example.com with firefox"},
        {"file:///x", string("sh"), "Not allowed to open url file:///x with sh"},
        // An allowed scheme with a control character or bytes that are not UTF-8 in the address is
        // refused too; the refusal shows them escaped.
        {"https://example.com/\x01", {}, "Not allowed to open url https://example.com/\\u0001"},
        {"https://example.com/a\nb", {}, "Not allowed to open url https://example.com/a\\nb"},
        {"mailto:a@b.c\r\nBcc: x@y.z", {}, "Not allowed to open url mailto:a@b.c\\r\\nBcc: x@y.z"},
        {"https://example.com/\t", {}, "Not allowed to open url https://example.com/\\t"},
        {"https://example.com/\x7f", {}, "Not allowed to open url https://example.com/\\u007f"},
        {"https://example.com/\xc2\x85", {}, "Not allowed to open url https://example.com/\\u0085"},
        {"https://example.com/\xff", {}, "Not allowed to open url https://example.com/\uFFFD"},
        {"https://example.com/caf\u00e9", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::opener_refusal(c.url, c.with), c.refusal) << c.url;
    // A long address is quoted up to its 100th character.
    EXPECT_EQ(shell::opener_refusal("ftp://" + string(1'000'000, 'a')),
              "Not allowed to open url ftp://" + string(94, 'a') + "\u2026");
    // The program name is shortened on its own count, so the address in front of it stays whole.
    EXPECT_EQ(shell::opener_refusal("https://example.com", string(500, 'p')),
              "Not allowed to open url https://example.com with " + string(100, 'p') + "\u2026");
    // The length is given explicitly because a string built from the literal alone would end at
    // the zero byte: 20 visible characters plus the zero make 21.
    EXPECT_EQ(shell::opener_refusal(std::string("https://example.com/\0", 21)),
              "Not allowed to open url https://example.com/\\u0000");
    // The cut applies to the quoted text and is no limit on the address: one of 5020 characters
    // may be opened.
    EXPECT_EQ(shell::opener_refusal("https://example.com/" + string(5000, 'a')), std::nullopt);
}

TEST(AddonGate, RefusalsQuoteAtMostAHundredCharactersOfTheName) {
    // The prefix "plugin:" has 7 characters, so 93 of the million fit before the ellipsis.
    EXPECT_EQ(shell::gate("plugin:" + string(1'000'000, 'x'), true),
              "Command plugin:" + string(93, 'x') + "\u2026 not allowed by ACL");
    // Control characters are escaped in these texts too, so a name cannot break the line or send a
    // terminal code to wherever the text is shown.
    EXPECT_EQ(shell::gate("plugin:a\nb", true), "Command plugin:a\\nb not allowed by ACL");
    EXPECT_EQ(shell::unknown_command_text("get_\x1b[31mthings"), "Command get_\\u001b[31mthings not found");
    EXPECT_EQ(shell::unknown_command_text(string(300, 'c')), "Command " + string(100, 'c') + "\u2026 not found");
}

// Calls the handler directly, without the gate. That is why exit is answered "not found" here and
// not with the gate's "not allowed by ACL".
TEST(AddonCommands, AnswersAndArgumentRefusals) {
    test::TempDir tmp;
    auto answers = tmp.path() / "answers.json";
    // Each successful dialog call takes the next entry, and null stands for a cancelled dialog.
    // The dialog rows in the table below therefore have to stay in this order.
    std::ofstream(answers) << R"(["/home/me/statement.pdf", null, "/home/me/a.png"])";
    App app(App::Hooks{{}, {}, std::make_shared<shell::QueuedDialogs>(answers)}, 2);
    auto ctx = shell::build_context();

    struct Case {
        const char* name;
        json args;
        bool ok;
        string text;
    };
    const json pdf_filter = {{"multiple", false},
                             {"filters", json::array({{{"name", "Statements"}, {"extensions", {"png", "jpg", "pdf"}}}})}};
    // With "multiple" set, the single queued path comes back as a list of one. Wrong arguments are
    // refused with a text that names both the argument and the command, for a missing url as well
    // as for filters of the wrong type.
    const Case cases[] = {
        {"plugin:app|version", json::object(), true, quoted("0.3.20")},
        // Not offered, so no longer served either.
        {"plugin:process|exit", {{"code", 0}}, false, quoted("Command exit not found")},
        {"plugin:window|title", json::object(), false, quoted("Command title not found")},
        // The queued answers: a path, then "cancelled", then a path asked for as a list.
        {"plugin:dialog|open", {{"options", pdf_filter}}, true, quoted("/home/me/statement.pdf")},
        {"plugin:dialog|open", {{"options", pdf_filter}}, true, "null"},
        {"plugin:dialog|open", {{"options", {{"multiple", true}}}}, true, R"(["/home/me/a.png"])"},
        {"plugin:dialog|open", json::object(), true, "null"},  // list exhausted: cancelled
        {"plugin:dialog|open", {{"options", {{"filters", "png"}}}}, false,
         quoted("invalid args `options` for command `open`: `filters` must be a list")},
        {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, false,
         quoted("Not allowed to open url file:///etc/passwd")},
        {"plugin:opener|open_url", {{"url", "https://example.com"}, {"with", "firefox"}}, false,
         quoted("Not allowed to open url https://example.com with firefox")},
        {"plugin:opener|open_url", json::object(), false,
         quoted("invalid args `url` for command `open_url`: command open_url missing required key url")},
        // A build with tests records the address instead of starting a program.
        {"plugin:opener|open_url", {{"url", "https://example.com/donate?ref=rail"}}, true, "null"},
        {"plugin:opener|open_url", {{"url", "mailto:help@example.com"}}, true, "null"},
        {"plugin:app|bundle_type", json::object(), false, quoted("Command bundle_type not found")},
    };
    // The list of opened addresses may already hold entries from earlier in the same process, so
    // its length is noted here and just the part added after it is compared.
    const auto opened_before = services::browser::opened_urls().size();
    for (const auto& c : cases) {
        auto a = call_addon(app, ctx, c.name, c.args);
        EXPECT_EQ(a.ok, c.ok) << c.name << " " << c.args;
        EXPECT_EQ(a.text, c.text) << c.name << " " << c.args;
    }
    // Only the allowed addresses were opened, in order, and no program ran.
    const auto opened = services::browser::opened_urls();
    // Of the five opener calls in the table two were allowed, so a refused address that was
    // recorded all the same would show up here as an extra entry.
    EXPECT_EQ(std::vector<string>(opened.begin() + static_cast<std::ptrdiff_t>(opened_before), opened.end()),
              (std::vector<string>{"https://example.com/donate?ref=rail", "mailto:help@example.com"}));
}

// Without an answers file the browser shell has no dialog to open: every file chooser says so
// instead of answering a cancel the user never chose. An answers file keeps its queue.
TEST(AddonCommands, NoAnswersFileMeansNoDialogCanOpen) {
    test::TempDir tmp;
    // A path is enough for can_open, even if no file exists there. Passing nullopt is what says
    // that there are no dialogs.
    EXPECT_TRUE(shell::QueuedDialogs(tmp.path() / "missing.json").can_open());
    shell::QueuedDialogs none(std::nullopt);
    EXPECT_FALSE(none.can_open());
    // The empty result does not tell whether a dialog could be shown at all; for that a caller has
    // to ask can_open.
    EXPECT_EQ(none.pick_file("", {}), std::nullopt);

    App app(App::Hooks{{}, {}, std::make_shared<shell::QueuedDialogs>(std::nullopt)}, 2);
    // This refusal is a JSON object with a type, unlike the plain strings the opener returns, so
    // it is compared without quoted().
    const string refusal = R"({"message":"File choosing is available in the desktop window.","type":"unavailable"})";
    auto opened = call_addon(app, shell::build_context(), "plugin:dialog|open", {{"options", {{"multiple", false}}}});
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.text, refusal);
    // These commands reach the file chooser through the application's registry and not through the
    // add-on handler, yet they must give the same answer.
    for (const char* name : {"export_backup", "import_backup", "export_budget_template", "import_budget_template"}) {
        auto a = test::call(commands::registry(), app, name, json::object());
        EXPECT_FALSE(a.ok) << name;
        EXPECT_EQ(a.text, refusal) << name;
    }
    // An unreadable answers file still answers "cancelled", as an exhausted list does.
    App queued(App::Hooks{{}, {}, std::make_shared<shell::QueuedDialogs>(tmp.path() / "missing.json")}, 2);
    auto cancelled = call_addon(queued, shell::build_context(), "plugin:dialog|open", json::object());
    EXPECT_TRUE(cancelled.ok);
    EXPECT_EQ(cancelled.text, "null");
}

// The shell offers the page exactly the add-on commands of the interface's add-on map.
TEST(AddonGate, OffersExactlyTheInterfacesAddOnMap) {
    // TAVIO_SOURCE_DIR is fixed at build time, so the source tree must still be in place when the
    // test runs.
    std::ifstream in(string(TAVIO_SOURCE_DIR) + "/ui/src/shell/addons.ts");
    ASSERT_TRUE(in);
    const string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto start = text.find("export interface AddonMap {");
    ASSERT_NE(start, string::npos);
    // The first closing brace at the start of a line ends the interface. Indented braces inside it
    // do not match.
    const auto end = text.find("\n}", start);
    std::set<string> mapped;
    // "at" points to the opening quote. If that is at 10, 'plugin:app|version' closes at 29, and
    // 29 - 10 - 1 gives the 18 characters of the name. When nothing more is found, find returns
    // npos, which is not below end, and the loop stops.
    for (auto at = text.find("'plugin:", start); at < end; at = text.find("'plugin:", at + 1))
        mapped.insert(text.substr(at + 1, text.find('\'', at + 1) - at - 1));
    const auto offered = shell::offered_addons();
    EXPECT_EQ(mapped, std::set<string>(offered.begin(), offered.end()));
    EXPECT_FALSE(mapped.contains("plugin:process|exit"));
    // Offered commands must also be granted, or the page would have a command in its map that the
    // gate refuses.
    for (const auto& name : offered) EXPECT_EQ(shell::gate(name, true), std::nullopt) << name;
}

// Addresses given to the constructor wait until connect and are then delivered in order as
// "cold_start". Those passed to open after that go straight to the listener as "on_open_url". One
// opened before connect is dropped and not queued, so it is absent from the expected list.
TEST(UrlScheme, LaunchUrlsAtConnectLaterOnesAsTheyArrive) {
    shell::UrlScheme scheme({"tavio://auth/callback?code=a", "tavio://auth/callback?code=b"});
    std::vector<std::pair<string, string>> seen;
    scheme.open({"tavio://before-connect"});  // nobody listens yet: nothing to hand it to
    scheme.connect([&](const string& url, const string& source) { seen.emplace_back(url, source); });
    scheme.open({"tavio://auth/callback?code=c"});
    const std::vector<std::pair<string, string>> expected = {
        {"tavio://auth/callback?code=a", "cold_start"},
        {"tavio://auth/callback?code=b", "cold_start"},
        {"tavio://auth/callback?code=c", "on_open_url"},
    };
    EXPECT_EQ(seen, expected);
    // Everything from the first '?' or '#' is replaced by "?...", so a code in either place stays
    // out of the text. An address with neither is returned unchanged.
    EXPECT_EQ(shell::UrlScheme::redacted("tavio://auth/callback?code=secret"), "tavio://auth/callback?...");
    EXPECT_EQ(shell::UrlScheme::redacted("tavio://auth/callback#code=secret"), "tavio://auth/callback?...");
    EXPECT_EQ(shell::UrlScheme::redacted("tavio://auth/callback"), "tavio://auth/callback");
}

TEST(BuiltInConfiguration, Values) {
    auto ctx = shell::build_context();
    const auto& c = ctx.config;
    EXPECT_EQ(c.product_name, "Tavio");
    EXPECT_EQ(c.identifier, "org.pelvaro.tavio");
    EXPECT_EQ(c.window.label, "main");
    EXPECT_EQ(c.window.title, "Tavio");
    EXPECT_EQ(c.window.width, 1280.0);
    EXPECT_EQ(c.window.height, 800.0);
    EXPECT_EQ(c.window.min_width, 1024.0);
    EXPECT_EQ(c.window.min_height, 680.0);
    EXPECT_FALSE(c.window.center);
    EXPECT_EQ(ctx.package.version.major, 0u);
    EXPECT_EQ(ctx.package.version.minor, 3u);
    EXPECT_EQ(ctx.package.version.patch, 20u);
    // 32 by 32 pixels at 4 bytes each make 4096.
    EXPECT_EQ(ctx.default_window_icon.rgba.size(), 4096u);
    EXPECT_EQ(ctx.default_window_icon.width, 32);
    // The add-on settings are kept as JSON text, so this compares the exact spelling. The
    // updater's settings below are parsed first.
    EXPECT_EQ(c.addons.at("deep-link"), R"({"desktop":{"schemes":["tavio"]}})");

    auto updater = json::parse(c.addons.at("updater"));
    ASSERT_EQ(updater["endpoints"].size(), 1u);
    string endpoint = updater["endpoints"][0];
    EXPECT_TRUE(endpoint.starts_with("https://"));
    EXPECT_TRUE(endpoint.ends_with("releases/latest/download/latest.json"));
    string pubkey = updater["pubkey"];
    // This has to stop the test on a mismatch, because the buffer below is sized for exactly this
    // length: 152 / 4 * 3 = 114 bytes.
    ASSERT_EQ(pubkey.size(), 152u);
    string decoded(114, '\0');
    // EVP_DecodeBlock counts the padding as a zero byte in its result, so that byte is cut off by
    // the resize below.
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                            reinterpret_cast<const unsigned char*>(pubkey.data()), static_cast<int>(pubkey.size()));
    ASSERT_EQ(n, 114);  // 113 bytes and one padding byte
    decoded.resize(113);
    auto nl = decoded.find('\n');
    EXPECT_TRUE(decoded.starts_with("untrusted comment: minisign public key "));
    // The text is a comment line and a key line, each ending in a newline; the 2 subtracts both
    // newlines. With 113 bytes and the first newline at 55 that leaves 56 characters, and 56 / 4 *
    // 3 = 42.
    EXPECT_EQ(decoded.size() - nl - 2, 56u) << "the key line is 42 bytes in Base64";
}

// Exactly three numbers are needed, without leading zeros or a "v" in front. A '-' or '+' must be
// followed by something, so "1.2.3-" and "1.2.3+" fail.
TEST(BuiltInConfiguration, SemanticVersions) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {{"0.3.20", true},   {"1.0.0-rc.1+build.5", true}, {"10.20.30", true}, {"0.3", false},
                          {"0.3.20.1", false}, {"01.2.3", false},          {"v0.3.20", false}, {"1.2.3-", false},
                          {"1.2.3+", false},   {"1..3", false},            {"", false}};
    for (const auto& c : cases) EXPECT_EQ(shell::parse_semver(c.text).has_value(), c.ok) << c.text;
    // The '-' starts the pre-release part and the '+' ends it, and neither sign is kept in the
    // fields.
    auto v = shell::parse_semver("1.0.0-rc.1+build.5");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->pre, "rc.1");
    EXPECT_EQ(v->build, "build.5");
}
