// The picture pipeline on real files made in the test: extensions, the file checks, the
// signature and size checks (lying, truncated and oversized headers), and the thumbnail ladder.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "services/image.hpp"
#include "support/images.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using test::Bytes;

namespace {

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space for their shadow memory,
// so under them no address-space cap can hold; such a build decodes uncapped and still checks the
// outcome.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports its sanitizers through __has_feature instead of the __SANITIZE_ macros. The call
// sits in its own nested #if because a preprocessor that lacks __has_feature could not parse it as
// part of the #elif.
constexpr bool kShadowMemory = true;
#else
constexpr bool kShadowMemory = false;
#endif
#else
constexpr bool kShadowMemory = false;
#endif

// Joins the error's field and its message, so one string comparison pins both. An error without a
// field gives a string that starts with ": ".
std::string code_of(const AppError& e) { return e.field.value_or("") + ": " + e.message; }

// Folds success and failure into one string, so a table needs a single expected column, and a
// failed check prints the actual refusal instead of just true or false.
template <class T>
std::string refusal(const Result<T>& r) {
    return r ? std::string("accepted") : code_of(r.error());
}

// Measures a thumbnail from its encoded bytes, not from anything the pipeline claims about it.
// Whatever is not image/png goes to the JPEG parser, and bytes that do not parse give default
// Dimensions instead of ending the test with an exception.
image::Dimensions size_of(const image::Thumbnail& t) {
    const Bytes b = t.bytes;
    auto d = t.mime_type == "image/png" ? image::png_dimensions(b) : image::jpeg_dimensions(b);
    return d.value_or(image::Dimensions{});
}

class Image : public ::testing::Test {
protected:
    // Writes the bytes into the fixture's temporary directory and returns the path. The name's
    // extension is part of the input, because the reader picks the expected format from it.
    std::filesystem::path file(const std::string& name, const Bytes& b) {
        auto p = dir_.path() / name;
        test::write_bytes(p, b);
        return p;
    }
    test::TempDir dir_;
};

// Both constants have the "field: message" shape that code_of produces.
const std::string kUnsupported = "project_image_unsupported_type: That file type cannot be used as a project image.";
const std::string kMismatch =
    "project_image_content_mismatch: That file's contents are not a usable PNG or JPEG image.";

}  // namespace

TEST_F(Image, TheExtensionDecidesTheFormat) {
    // An empty format means the path must be refused. The odd rows: case is ignored and a trailing
    // space is tolerated, a name that is only ".png" counts as having no extension, a trailing dot
    // leaves an empty one, and \xff is a byte that is not valid UTF-8.
    const struct {
        std::string path;
        std::optional<image::Format> format;
    } cases[] = {
        {"/p/photo.JPG", image::Format::Jpeg}, {"/p/photo.PnG", image::Format::Png}, {"/p/photo.jpeg ", image::Format::Jpeg},
        {"/p/a.b.png", image::Format::Png},    {"/p/photo", {}},                     {"/p/.png", {}},
        {"/p/photo.gif", {}},                  {"/p/photo.png.", {}},                {"/p/photo.\xff", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto f = image::format_for_path(c.path);
        if (c.format) {
            ASSERT_TRUE(f);
            EXPECT_EQ(*f, *c.format);
        } else {
            EXPECT_EQ(refusal(f), kUnsupported);
        }
    }
}

TEST_F(Image, FilesAreCheckedBeforeTheirBytes) {
    // The directory has an accepted extension, so it gets past the format check and has to be
    // refused when it is read.
    std::filesystem::create_directory(dir_.path() / "pictures.png");
    EXPECT_EQ(refusal(image::read(dir_.path() / "pictures.png")), "project_image_unreadable: That file could not be read.");
    EXPECT_EQ(refusal(image::read(dir_.path() / "missing.png")), "project_image_unreadable: That file could not be read.");
    EXPECT_EQ(refusal(image::read(file("photo.png", {}))), "project_image_empty: That file is empty.");

    // The limit is 4 MiB inclusive: a valid header padded to the size.
    Bytes at_limit = test::png_bytes(10, 10);
    at_limit.resize(image::kMaxFileBytes, 0);
    EXPECT_EQ(image::inspect(file("limit.png", at_limit)).value_or("?"), "limit.png");
    EXPECT_EQ(refusal(image::read(dir_.path() / "limit.png")), "accepted");
    // One byte past kMaxFileBytes turns the same picture from accepted to refused.
    at_limit.push_back(0);
    EXPECT_EQ(refusal(image::read(file("over.png", at_limit))), "project_image_too_large: That image is larger than 4 MB.");
}

TEST_F(Image, ContentMustMatchTheExtensionAndStateASanePixelSize) {
    const Bytes jpeg = test::jpeg_bytes(20, 10);
    const Bytes header = test::png_header_only(10, 10);
    Bytes not_ihdr = header;
    // A PNG has an 8-byte signature, then a 4-byte chunk length, so the first chunk's type starts
    // at offset 12. Changing its 'I' means the first chunk is no longer IHDR.
    not_ihdr[12] = 'i';
    // After the start marker comes a progressive frame header (0xC2): length 11, precision 8,
    // height 7, width 9.
    Bytes progressive_sof = {0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 0, 7, 0, 9, 1, 1, 0x11, 0};
    // Extra 0xFF bytes may stand before a marker code, so the parser has to skip them to reach
    // 0xC0 with height 3 and width 4.
    Bytes fill_bytes = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xC0, 0, 11, 8, 0, 3, 0, 4, 1, 1, 0x11, 0};
    // The scan marker 0xDA arrives after one application segment and before any frame header, so
    // no size is ever stated.
    Bytes no_frame = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xDA, 0, 2};
    Bytes zero_height = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 9, 1, 1, 0x11, 0};
    // The segment claims 0x4000 (16384) bytes but three follow its length, so a parser that
    // trusted the length would step past the buffer.
    Bytes segment_past_end = {0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00, 1, 2, 3};
    // The pixel limit is inclusive: 4000 x 3000 is exactly 12,000,000 and passes, 4000 x 3001 is
    // 12,004,000 and does not. 100000 x 100000 is 10,000,000,000, which does not fit in 32 bits.
    // "cut.png" stops at 20 bytes, after the width and before the height. "accepted" speaks for
    // the header alone, since the header-only files pass too.
    const struct {
        std::string name;
        Bytes bytes;
        std::string expected;
    } cases[] = {
        {"jpeg named.png", jpeg, kMismatch},
        {"ok.jpg", jpeg, "accepted"},
        {"ihdr.png", not_ihdr, kMismatch},
        {"cut.png", Bytes(header.begin(), header.begin() + 20), kMismatch},
        {"4000x3000.png", test::png_header_only(4000, 3000), "accepted"},
        {"4000x3001.png", test::png_header_only(4000, 3001),
         "project_image_dimensions: That image is larger than 12 megapixels."},
        {"bomb.png", test::png_header_only(100000, 100000),
         "project_image_dimensions: That image is larger than 12 megapixels."},
        {"width0.png", test::png_header_only(0, 10), "project_image_dimensions: That image reports no pixel size."},
        {"progressive.jpg", progressive_sof, "accepted"},
        {"fill.jpg", fill_bytes, "accepted"},
        {"noframe.jpg", no_frame, kMismatch},
        {"height0.jpg", zero_height, "project_image_dimensions: That image reports no pixel size."},
        {"segment.jpg", segment_past_end, kMismatch},
        {"short.jpg", {0xFF, 0xD8}, kMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(image::read(file(c.name, c.bytes))), c.expected);
    }
    // Dimensions puts width first while a JPEG frame header stores height first, so unequal sides
    // catch a swap.
    EXPECT_EQ(image::jpeg_dimensions(progressive_sof).value(), (image::Dimensions{9, 7}));
    EXPECT_EQ(image::jpeg_dimensions(fill_bytes).value(), (image::Dimensions{4, 3}));
}

TEST_F(Image, TheThumbnailLadder) {
    // The longer side is brought down to 256 and the other follows: 1000 x 500 gives 256 x 128,
    // and 400 x 800 gives 128 x 256. A picture already inside the box is not enlarged. Noise
    // hardly compresses as PNG, which is why that row expects JPEG output.
    const struct {
        std::string name;
        Bytes bytes;
        image::Format format;
        std::string mime;
        image::Dimensions size;
    } cases[] = {
        {"small png kept", test::png_bytes(100, 50), image::Format::Png, "image/png", {100, 50}},
        {"wide png fitted", test::png_bytes(1000, 500, 4), image::Format::Png, "image/png", {256, 128}},
        {"a line stays a line", test::png_bytes(1000, 1, 1), image::Format::Png, "image/png", {256, 1}},
        {"grey and alpha", test::png_bytes(300, 300, 2), image::Format::Png, "image/png", {256, 256}},
        {"noisy png becomes jpeg", test::png_bytes(600, 600, 3, true), image::Format::Png, "image/jpeg", {256, 256}},
        {"jpeg fitted", test::jpeg_bytes(1000, 500), image::Format::Jpeg, "image/jpeg", {256, 128}},
        {"progressive jpeg", test::jpeg_bytes(400, 800, true), image::Format::Jpeg, "image/jpeg", {128, 256}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = image::thumbnail(c.bytes, c.format);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->mime_type, c.mime);
        EXPECT_LE(t->bytes.size(), image::kMaxThumbnailBytes);
        EXPECT_EQ(size_of(*t), c.size);
    }
    // The short side never rounds down to nothing: 1 x 256 / 1000 is 0.256 and 3 x 128 / 1000 is
    // 0.384, and both become 1.
    EXPECT_EQ(image::fit_within({1000, 1}, 256), (image::Dimensions{256, 1}));
    EXPECT_EQ(image::fit_within({3, 1000}, 128), (image::Dimensions{1, 128}));
}

TEST_F(Image, BytesThatDoNotDecodeGiveNoThumbnailAndNoRunawayMemory) {
    // In this style the child runs the test binary again up to the death test, instead of
    // continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Decoding happens under a 1 GiB address-space cap in a child: a lying or bombing picture must
    // end without a thumbnail, never by exhausting memory.
    const Bytes png = test::png_bytes(64, 64);
    const Bytes jpeg = test::jpeg_bytes(64, 64);
    Bytes truncated_png(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    Bytes truncated_jpeg(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    Bytes lying_png = test::png_bytes(64, 64);
    // Offsets 16 to 19 hold the width, so this sets its low byte and the header claims rows of 200
    // pixels over data made for 64.
    lying_png[19] = 200;  // IHDR now says 64 x 200 ... but the CRC and the data say otherwise
    // 3464 x 3464 is 11,999,296, just under the pixel limit, so the size check lets it through and
    // the decoder itself has to cope with the absent data.
    Bytes bomb = test::png_header_only(3464, 3464);  // 12M pixels, no data at all
    const struct {
        std::string name;
        Bytes bytes;
        image::Format format;
    } cases[] = {
        {"truncated png", truncated_png, image::Format::Png}, {"truncated jpeg", truncated_jpeg, image::Format::Jpeg},
        {"lying png", lying_png, image::Format::Png},         {"header only", bomb, image::Format::Png},
        {"png as jpeg", png, image::Format::Jpeg},            {"over the pixel cap", test::png_header_only(5000, 5000), image::Format::Png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit must be set inside the child. It lowers the hard limit too, which an
        // unprivileged process cannot raise again, so setting it in the parent would cap the tests
        // that follow.
        auto decode_capped = [&] {
            if (!kShadowMemory) {
                rlimit lim{1u << 30, 1u << 30};
                setrlimit(RLIMIT_AS, &lim);
            }
            // Exit code 0 stands for "no thumbnail". A thumbnail exits with 1 and a crash ends by
            // signal, so both fail the expectation below.
            std::exit(image::thumbnail(c.bytes, c.format) ? 1 : 0);
        };
        EXPECT_EXIT(decode_capped(), ::testing::ExitedWithCode(0), "");
    }
}
