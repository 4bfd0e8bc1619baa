/*
 * Follows a file drop from the URI list the desktop hands over to the event the page receives. The
 * first tests take the steps one at a time: splitting the list into addresses, turning an address
 * into a local path, and describing the drop as a JSON payload. The last one runs take_file_drop
 * on a real App and checks its two effects together, the emitted event and the record of files the
 * user has chosen. Files are made in a temporary folder, since the payload depends on what is on
 * disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "services/picked_files.hpp"
#include "shell/file_drop.hpp"
#include "support/events.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
namespace fs = std::filesystem;

namespace {

TEST(FileDrop, ReadsTheAddressesOfAUriList) {
    struct Case {
        std::string list;
        std::vector<std::string> entries;
    };
    // Entries end at CRLF, at LF or at a lone CR, and the last one needs no line end. Blank lines
    // and lines starting with `#` give no entry, and spaces and tabs around an address are
    // dropped.
    const std::vector<Case> cases = {
        {"file:///a.pdf\r\n", {"file:///a.pdf"}},
        {"file:///a.pdf", {"file:///a.pdf"}},
        {"file:///a.pdf\nfile:///b.pdf\n", {"file:///a.pdf", "file:///b.pdf"}},
        {"# a comment\r\n\r\n  file:///a.pdf \t\r\n", {"file:///a.pdf"}},
        {"file:///a.pdf\rfile:///b.pdf", {"file:///a.pdf", "file:///b.pdf"}},
        {"", {}},
        {"\r\n\r\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::uri_list_entries(c.list), c.entries) << c.list;
}

TEST(FileDrop, TakesOnlyLocalFileAddresses) {
    struct Case {
        std::string uri;
        std::optional<std::string> path;
    };
    // The scheme and the host `localhost` match in any letter case, and the host may be empty or
    // left out. Escapes are decoded once: `100%25.pdf` becomes `100%.pdf`, and the percent sign
    // that results is not read as another escape.
    const std::vector<Case> cases = {
        {"file:///home/me/March%20statement.pdf", "/home/me/March statement.pdf"},
        {"file://localhost/home/me/a.pdf", "/home/me/a.pdf"},
        {"FILE://LocalHost/home/me/a.pdf", "/home/me/a.pdf"},
        {"file:/home/me/a.pdf", "/home/me/a.pdf"},
        {"file:///home/me/relev%C3%A9.pdf", "/home/me/relevé.pdf"},
        {"file:///home/me/100%25.pdf", "/home/me/100%.pdf"},
        // Another machine's file, another scheme, no path.
        {"file://server/share/a.pdf", std::nullopt},
        {"file://server", std::nullopt},
        {"https://example.com/a.pdf", std::nullopt},
        {"sftp:///home/me/a.pdf", std::nullopt},
        {"file:home/me/a.pdf", std::nullopt},
        {"file:", std::nullopt},
        {"fil", std::nullopt},
        // A query or fragment is no part of a file's name.
        {"file:///home/me/a.pdf?x=1", std::nullopt},
        {"file:///home/me/a.pdf#page=2", std::nullopt},
        // Escapes that are malformed, or stand for a character a name cannot hold.
        {"file:///home/me/a%2.pdf", std::nullopt},
        {"file:///home/me/a%", std::nullopt},
        {"file:///home/me/a%zz.pdf", std::nullopt},
        {"file:///home/me/..%2Fetc/a.pdf", std::nullopt},
        {"file:///home/me/a%00.pdf", std::nullopt},
        // Not valid UTF-8: the page could not be given the path as it is.
        {"file:///home/me/%FF.pdf", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::local_path_of(c.uri), c.path) << c.uri;
}

TEST(FileDrop, TellsThePageWhatWasDropped) {
    test::TempDir tmp;
    const fs::path statement = tmp.path() / "March statement.pdf";
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next line runs.
    std::ofstream(statement) << "%PDF-1.4\n";
    fs::create_directories(tmp.path() / "statements");
    // The space in the name is escaped by hand here, while the expected payload holds the plain
    // path, so the case also covers decoding.
    const std::string file_uri = "file://" + (tmp.path() / "March%20statement.pdf").string();
    const std::string folder_uri = "file://" + (tmp.path() / "statements").string();

    struct Case {
        std::string list;
        std::string payload;
    };
    // Payloads are compared as text. nlohmann::json writes its keys sorted, so `kind` comes before
    // `path` here as in the literals. A path is given only for a single entry that is not a
    // folder; two entries are `several`, even when both name the same file.
    const std::vector<Case> cases = {
        {file_uri + "\r\n", nlohmann::json{{"kind", "file"}, {"path", statement.string()}}.dump()},
        // A missing file keeps its path: the file check says it is not there.
        {"file:///no/such/file.pdf", R"({"kind":"file","path":"/no/such/file.pdf"})"},
        {folder_uri + "\r\n", R"({"kind":"folder"})"},
        {folder_uri + "/", R"({"kind":"folder"})"},
        {file_uri + "\r\n" + file_uri + "\r\n", R"({"kind":"several"})"},
        {file_uri + "\r\n" + folder_uri + "\r\n", R"({"kind":"several"})"},
        {"https://example.com/a.pdf\r\n", R"({"kind":"other"})"},
        {"file://server/a.pdf\r\n", R"({"kind":"other"})"},
        {"", R"({"kind":"other"})"},
        {"# only a comment\r\n", R"({"kind":"other"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::file_drop_payload(c.list), c.payload) << c.list;
}

// A dropped file counts as chosen by the user, like an answer of the open dialog; a folder, a
// missing file and a refused drop add nothing.
TEST(FileDrop, RemembersADroppedFileAsChosenAndEmitsTheEvent) {
    test::TempDir tmp;
    const fs::path statement = tmp.path() / "statement.pdf";
    const fs::path other = tmp.path() / "other.pdf";
    std::ofstream(statement) << "%PDF-1.4\n";
    std::ofstream(other) << "%PDF-1.4\n";
    test::EventLog events;
    // One worker, and no main-thread or dialog hooks: the emitted events all land in the log.
    App app(App::Hooks{.emit = events.hook(), .post_main = {}, .dialogs = {}}, 1);

    // Shows that the file is not known beforehand, so the next check can only pass because of the
    // drop.
    EXPECT_FALSE(services::picked_files::picked(app, statement));
    shell::take_file_drop(app, "file://" + statement.string() + "\r\n");
    // The record holds the canonical path, which differs from the given one when the temporary
    // folder is reached through a link. The event keeps the path as it was dropped.
    EXPECT_EQ(services::picked_files::picked(app, statement), fs::canonical(statement));
    EXPECT_EQ(events.lines(),
              (std::vector<std::string>{"window:file-dropped " +
                                        nlohmann::json{{"kind", "file"}, {"path", statement.string()}}.dump()}));

    // The log is emptied so that the comparison at the end sees just the three drops that follow.
    events.clear();
    shell::take_file_drop(app, "file://" + statement.string() + "\r\nfile://" + other.string() + "\r\n");
    shell::take_file_drop(app, "file://" + tmp.path().string() + "\r\n");
    shell::take_file_drop(app, "file://" + (tmp.path() / "missing.pdf").string() + "\r\n");
    EXPECT_FALSE(services::picked_files::picked(app, other));
    EXPECT_FALSE(services::picked_files::picked(app, tmp.path()));
    // The file is created after its drop. If it were still missing, a false answer could mean
    // merely that there is no such file; now it shows that the drop left no record that would come
    // into force later.
    std::ofstream(tmp.path() / "missing.pdf") << "%PDF-1.4\n";
    EXPECT_FALSE(services::picked_files::picked(app, tmp.path() / "missing.pdf"));
    // Every drop is answered with one event, in the order of the drops, including those that add
    // nothing to the chosen files.
    EXPECT_EQ(events.lines(), (std::vector<std::string>{
                                  R"(window:file-dropped {"kind":"several"})",
                                  R"(window:file-dropped {"kind":"folder"})",
                                  "window:file-dropped " + nlohmann::json{{"kind", "file"},
                                                                          {"path", (tmp.path() / "missing.pdf").string()}}
                                                               .dump(),
                              }));
}

}  // namespace
