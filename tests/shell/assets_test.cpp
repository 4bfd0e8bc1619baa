#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "shell/assets.hpp"

using tavio::shell::AssetEntry;

namespace {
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

TEST(Assets, TheEmbeddedInterfaceHasItsStartPageScriptStyleAndFonts) {
    auto set = tavio::shell::embedded_assets();
    int js = 0, css = 0, woff2 = 0;
    for (const auto& e : set) {
        js += e.key.ends_with(".js");
        css += e.key.ends_with(".css");
        woff2 += e.key.ends_with(".woff2");
    }
    EXPECT_EQ(js, 1);
    EXPECT_EQ(css, 1);
    EXPECT_EQ(woff2, 2);
    auto index = tavio::shell::read_asset("/index.html");
    ASSERT_TRUE(index);
    EXPECT_NE(index->find("id=\"root\""), std::string::npos);
}
