// The product binary opens libcurl, libsecret and libarchive on first use (src/lazy/). This
// program is linked as the binary is, with the forwarders instead of the libraries: none of them
// is mapped before its first call, each call reaches the library, and the binary itself names
// none of them.
#include <dlfcn.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "secrets/credentials.hpp"
#include "fakes/fake_server.hpp"
#include "base/log.hpp"
#include "net/http.hpp"
#include "shell/updater.hpp"
#include "support/binary.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

bool mapped(std::string_view name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

std::string command_output(const std::string& cmd) {
    std::string out;
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    ::pclose(f);
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One test, in this order: each library is checked unmapped before its first use.
TEST(LazyLibraries, OpenedOnFirstUseAndWorking) {
    // Asking for GLib's messages in the log, as the start-up does, does not load GLib.
    tavio::test::TempDir logs;
    ASSERT_TRUE(tavio::log::install(logs.path(), nullptr));
    tavio::log::route_glib_messages();
    for (const char* lib : {"libcurl", "libarchive", "libsecret", "libglib"}) EXPECT_FALSE(mapped(lib)) << lib;

    // The HTTP client, options of every kind included (numbers, texts, lists, callbacks).
    tavio::test::FakeServer server;
    server.on("GET", "/hello", {.body = R"({"ok":true})"});
    tavio::net::Request req;
    req.url = server.url() + "/hello";
    req.headers.push_back({"Accept", "application/json"});
    auto res = tavio::net::fetch(req);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->head.status, 200);
    EXPECT_EQ(res->body, R"({"ok":true})");
    EXPECT_EQ(server.requests().at(0).header("Accept"), "application/json");
    EXPECT_TRUE(mapped("libcurl"));
    EXPECT_FALSE(mapped("libarchive"));

    // The archive reader, through the updater's unpacking (an archive made by the tar tool).
    tavio::test::TempDir tmp;
    fs::create_directories(tmp.path() / "pkg");
    fs::create_directories(tmp.path() / "install");
    std::ofstream(tmp.path() / "pkg" / "tavio") << "#!/bin/sh\necho new\n";
    std::ofstream(tmp.path() / "install" / "tavio") << "#!/bin/sh\necho old\n";
    ASSERT_EQ(std::system(fmt::format("tar -C '{}' -czf '{}' tavio", (tmp.path() / "pkg").string(),
                                      (tmp.path() / "p.tar.gz").string())
                              .c_str()),
              0);
    auto err = tavio::shell::updater::install(read_file(tmp.path() / "p.tar.gz"), {tmp.path() / "install" / "tavio", {}});
    EXPECT_FALSE(err) << *err;
    EXPECT_EQ(read_file(tmp.path() / "install" / "tavio"), "#!/bin/sh\necho new\n");
    EXPECT_TRUE(mapped("libarchive"));

    // The Secret Service client: with no session bus, a read answers that no store is reachable.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
    EXPECT_FALSE(mapped("libsecret"));
    auto store = tavio::credentials::make_secret_service_store({std::chrono::milliseconds(3000), {}});
    ASSERT_TRUE(store);
    auto value = (*store)->get("tavio-lazy-test", "nobody");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().kind, tavio::credentials::StoreError::Kind::Unavailable) << value.error().text;
    EXPECT_TRUE(mapped("libsecret"));

    // GLib came with libsecret, and its messages now reach the log.
    void* glib = ::dlopen(TAVIO_SONAME_GLIB, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(glib, nullptr);
    using LogFn = void (*)(const char*, GLogLevelFlags, const char*, ...);
    auto g_log_fn = reinterpret_cast<LogFn>(::dlsym(glib, "g_log"));
    ASSERT_NE(g_log_fn, nullptr);
    g_log_fn("Tavio-Lazy", G_LOG_LEVEL_WARNING, "routed after %s", "loading");
    ::dlclose(glib);
    tavio::log::reset_for_tests();
    const auto lines = tavio::test::log_lines(logs.path());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "WARN glib::Tavio-Lazy: routed after loading"), lines.end());
}

TEST(LazyLibraries, TheProductBinaryNamesNoneOfThem) {
    std::string dynamic = command_output(fmt::format("objdump -p '{}'", tavio::test::tavio_binary()));
    ASSERT_NE(dynamic.find("NEEDED"), std::string::npos) << "objdump gave nothing";
    for (const char* lib : {"libcurl", "libarchive", "libsecret", "libglib", "libgio", "libgobject", "libgtk", "libwebkit"})
        EXPECT_EQ(dynamic.find(lib), std::string::npos) << lib;
}

}  // namespace
