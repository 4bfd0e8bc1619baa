/*
 * Checks how request paths are turned into embedded assets, first on a small hand-made set and
 * then on the set built into the program. The first test compresses its own contents with Brotli
 * and expects lookups to give back the key, the content type and the unpacked bytes. The second
 * gathers script names from the start page and from the scripts themselves, then looks each one up
 * as a browser would request it.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "shell/assets.hpp"

using tavio::shell::AssetEntry;

namespace {
// The buffer starts at Brotli's worst-case size plus some slack. `n` carries the capacity in and
// the written length out, so the final resize drops the unused tail.
std::vector<unsigned char> pack(const std::string& s) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(s.size()) + 16);
    size_t n = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                          reinterpret_cast<const uint8_t*>(s.data()), &n, out.data());
    out.resize(n);
    return out;
}
}  // namespace

TEST(Assets, LookupRules) {
    auto index = pack("<html>start</html>");
    auto css = pack("body{}");
    auto about = pack("about page");
    const unsigned char broken[] = {1, 2, 3, 4};
    // Entries point into the vectors above, which must stay alive and unchanged while `set` is
    // used.
    const AssetEntry set[] = {
        {"/index.html", index.data(), index.size()},
        {"/assets/index-B1.css", css.data(), css.size()},
        {"/about.html", about.data(), about.size()},
        {"/assets/broken.js", broken, sizeof broken},
    };
    struct Case {
        const char* path;
        const char* key;
        const char* type;
    };
    // Query and fragment are dropped and percent escapes decoded before matching: `%69` is `i`, so
    // `/assets/%69ndex-B1.css` finds `/assets/index-B1.css`. A path that matches nothing gets the
    // start page.
    const Case cases[] = {
        {"/", "/index.html", "text/html; charset=utf-8"},
        {"", "/index.html", "text/html; charset=utf-8"},
        {"/index.html", "/index.html", "text/html; charset=utf-8"},
        {"/spending/budget?period=2026-03", "/index.html", "text/html; charset=utf-8"},
        {"/assets/index-B1.css", "/assets/index-B1.css", "text/css; charset=utf-8"},
        {"/assets/index-B1.css?v=1#x", "/assets/index-B1.css", "text/css; charset=utf-8"},
        {"/assets/%69ndex-B1.css", "/assets/index-B1.css", "text/css; charset=utf-8"},
        {"/about", "/about.html", "text/html; charset=utf-8"},
        {"/about/", "/about.html", "text/html; charset=utf-8"},
        {"/assets/missing.js", "/index.html", "text/html; charset=utf-8"},
        {"/assets/broken.js", "/index.html", "text/html; charset=utf-8"},  // a damaged stream counts as absent
    };
    for (const auto& c : cases) {
        auto a = tavio::shell::find_asset(set, c.path);
        ASSERT_TRUE(a) << c.path;
        EXPECT_EQ(a->key, c.key) << c.path;
        EXPECT_EQ(a->content_type, c.type) << c.path;
    }
    EXPECT_EQ(tavio::shell::find_asset(set, "/assets/index-B1.css")->bytes, "body{}");
}

TEST(Assets, TheEmbeddedInterfaceHasItsStartPageScriptsStyleAndFonts) {
    auto set = tavio::shell::embedded_assets();
    int js = 0, css = 0, woff2 = 0;
    for (const auto& e : set) {
        js += e.key.ends_with(".js");
        css += e.key.ends_with(".css");
        woff2 += e.key.ends_with(".woff2");
    }
    // The first screen's script, the other screens' and the dictionaries' scripts, the theme script.
    EXPECT_GT(js, 10);
    EXPECT_EQ(css, 1);
    EXPECT_EQ(woff2, 2);
    auto index = tavio::shell::read_asset("/index.html");
    ASSERT_TRUE(index);
    EXPECT_NE(index->find("id=\"root\""), std::string::npos);

    // Every script the start page names, and every script any script imports, is embedded and
    // served as a script.
    std::vector<std::string> named;
    // The capture keeps its leading slash, so it already has the form of a key.
    const std::regex page_script(R"re((?:src|href)="(/[^"]+\.js)")re");
    for (std::sregex_iterator m(index->begin(), index->end(), page_script), end; m != end; ++m) named.push_back((*m)[1]);
    EXPECT_GE(named.size(), 2u) << *index;
    // Captures only the file name after `./`; `"./a.js"` is recorded as `/assets/a.js`.
    const std::regex import_of(R"re(["'`]\./([A-Za-z0-9_.-]+\.js)["'`])re");
    for (const auto& e : set) {
        if (!e.key.ends_with(".js") || !e.key.starts_with("/assets/")) continue;
        auto text = tavio::shell::read_asset(e.key);
        ASSERT_TRUE(text) << e.key;
        for (std::sregex_iterator m(text->begin(), text->end(), import_of), end; m != end; ++m)
            named.push_back("/assets/" + (*m)[1].str());
    }
    for (const auto& key : named) {
        auto asset = tavio::shell::find_asset(key);
        ASSERT_TRUE(asset) << key;
        // A missing script would still yield the start page, so only comparing the key reveals its
        // absence.
        EXPECT_EQ(asset->key, key) << "a script the interface loads is missing from the executable";
        EXPECT_EQ(asset->content_type, "text/javascript; charset=utf-8") << key;
    }
}
