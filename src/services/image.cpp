/*
 * Checks PNG and JPEG project images and makes small thumbnails from them. A file is judged in
 * stages, each cheaper than the next: its extension, its file status and size, then its signature
 * and the dimensions in its header, all before a pixel is decoded. For a thumbnail the bytes are
 * checked again, decoded to 8-bit samples, shrunk in two passes and encoded, with smaller
 * fallbacks until the result fits the byte limit. The C libraries' errors and buffers are dealt
 * with next to their calls, so callers see Result, optional or bool.
 */
#include "services/image.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <spng.h>

#include "base/text.hpp"

namespace tavio::image {

namespace {

constexpr std::string_view kUnsupported = "project_image_unsupported_type";
constexpr std::string_view kUnreadable = "project_image_unreadable";
constexpr std::string_view kEmpty = "project_image_empty";
constexpr std::string_view kTooLarge = "project_image_too_large";
constexpr std::string_view kMismatch = "project_image_content_mismatch";
constexpr std::string_view kDimensions = "project_image_dimensions";

// These helpers tie a code to its one message. kDimensions has none because check_bytes uses it
// with two different messages.
AppError unsupported() { return rejected(kUnsupported, "That file type cannot be used as a project image."); }
AppError unreadable() { return rejected(kUnreadable, "That file could not be read."); }
AppError empty() { return rejected(kEmpty, "That file is empty."); }
AppError too_large() { return rejected(kTooLarge, "That image is larger than 4 MB."); }
AppError mismatch() { return rejected(kMismatch, "That file's contents are not a usable PNG or JPEG image."); }

constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The first two bytes are the start-of-image marker and the third opens the next marker;
// jpeg_dimensions begins its walk at that third byte.
constexpr std::uint8_t kJpegSignature[3] = {0xFF, 0xD8, 0xFF};

// Decoders may ask for at most this much memory (the largest picture as 16-bit RGBA is 96 MB).
constexpr long kDecoderMemory = 256L * 1024 * 1024;
// Ancillary chunks: at most 1 MiB each and 4 MiB together (compressed text and colour profiles
// would otherwise inflate without bound).
constexpr std::size_t kPngChunkLimit = 1u << 20;
constexpr std::size_t kPngChunkCache = 4u << 20;
// A progressive JPEG with more scans than this is a decoding bomb, not a photo.
constexpr int kMaxJpegScans = 500;

// The final component of the path as written, trailing separators ignored.
std::string final_component(const std::filesystem::path& path) {
    std::string s = path.native();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    // "/a/b/" has become "/a/b" here and gives "b". The root "/" keeps its slash and gives an
    // empty name, which inspect refuses.
    const auto slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Both readers take big-endian numbers, the byte order of PNG and JPEG headers. They do not check
// the range: the caller must know that at + 3 (here) or at + 1 (be16) lies inside the span.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 8) | std::uint32_t{b[at + 1]};
}

// ---------------------------------------------------------------- pixels

struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;  // 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA
    // Rows from top to bottom without padding, width * height * channels bytes. The resizing and
    // both encoders compute their offsets from this layout.
    std::vector<std::uint8_t> data;
};

// ---------------------------------------------------------------- JPEG (libjpeg reports errors by longjmp)

struct JpegError {
    // Must stay the first member: libjpeg knows only the address of `pub`, and jpeg_on_error casts
    // that address back to the whole struct to reach `jump`.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's default handler ends the process, and this one may not return either, so it jumps to
// the setjmp point of the running decode or encode.
[[noreturn]] void jpeg_on_error(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpeg_silent(j_common_ptr) {}
void jpeg_on_progress(j_common_ptr c) {
    if (!c->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    // Raised as an ordinary decoder error, so it leaves through the same setjmp branch as corrupt
    // data.
    if (d->input_scan_number > kMaxJpegScans) (*c->err->error_exit)(c);
}

// Belongs to the caller of encode_jpeg_raw, outside the frame with setjmp, so that what libjpeg
// stored in it can still be read after a jump.
struct JpegSink {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Only plain locals live in the frames that setjmp covers; every C++ object is the caller's.
bool decode_jpeg(const std::uint8_t* data, std::size_t len, Pixels* out) {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    jpeg_progress_mgr progress{};
    // jpeg_std_error fills in the whole table, so the two replacements have to come after it.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpeg_on_error;
    err.pub.output_message = jpeg_silent;
    // An error in one of the libjpeg calls below resumes here with a non-zero value, so this must
    // be set up before the first of them. cinfo starts zeroed, which lets the destroy call work
    // even if creation itself failed.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The memory manager is created by jpeg_create_decompress, so the limit cannot be set earlier.
    cinfo.mem->max_memory_to_use = kDecoderMemory;
    progress.progress_monitor = jpeg_on_progress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(len));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.image_width == 0 || cinfo.image_height == 0 ||
        std::uint64_t{cinfo.image_width} * cinfo.image_height > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Reading the header chooses a default output colour space, so the choice belongs between that
    // call and the start. libjpeg expands grey to RGB by itself; a source it cannot convert, such
    // as CMYK, raises an error and ends in the setjmp branch.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The row length below assumes 3 bytes per pixel; another count would make libjpeg write rows
    // of a different size than the buffer has.
    if (cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->channels = 3;
    const std::size_t stride = std::size_t{cinfo.output_width} * 3;
    // A failed allocation is caught here because an exception leaving the function would skip the
    // destroy call and leak the decoder's memory.
    try {
        out->data.assign(stride * cinfo.output_height, 0);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out again for
    // each row.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->data.data() + std::size_t{cinfo.output_scanline} * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Reads on to the end marker, so warnings about missing or damaged trailing data are counted
    // before the check below.
    jpeg_finish_decompress(&cinfo);
    // Truncated or corrupt data only warns (and fills in grey): no thumbnail from it.
    const bool clean = cinfo.err->num_warnings == 0;
    jpeg_destroy_decompress(&cinfo);
    return clean;
}

// Expects tightly packed RGB, which is why thumbnail passes its pictures through to_rgb. The
// result is in `sink` only after a return of true.
bool encode_jpeg_raw(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, JpegSink* sink) {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpeg_on_error;
    err.pub.output_message = jpeg_silent;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &sink->buffer, &sink->size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before, and they include a quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t{width} * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but the encoder only reads the input rows.
        auto row = const_cast<JSAMPROW>(rgb + std::size_t{cinfo.next_scanline} * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(const Pixels& rgb) {
    JpegSink sink;
    const bool ok = encode_jpeg_raw(rgb.data.data(), rgb.width, rgb.height, &sink);
    std::optional<std::vector<std::uint8_t>> out;
    if (ok && sink.buffer) out.emplace(sink.buffer, sink.buffer + sink.size);
    // jpeg_mem_dest allocates its buffer with malloc, so it is copied into a vector and released
    // with free; a null pointer is fine there.
    std::free(sink.buffer);
    return out;
}

// ---------------------------------------------------------------- PNG

struct SpngCtx {
    // Owned by this object, and copying is deleted because two owners would free one context
    // twice. It may be null after a failed creation, so both users test it first.
    spng_ctx* ctx;
    explicit SpngCtx(int flags) : ctx(spng_ctx_new(flags)) {}
    ~SpngCtx() {
        if (ctx) spng_ctx_free(ctx);
    }
    SpngCtx(const SpngCtx&) = delete;
    SpngCtx& operator=(const SpngCtx&) = delete;
};

bool decode_png(std::span<const std::uint8_t> bytes, Pixels* out) {
    SpngCtx d(0);
    if (!d.ctx) return false;
    // spng calls answer 0 for success, so a non-zero result in the chain means failure. The limits
    // are set before the buffer so that they already hold when the first chunk is read.
    if (spng_set_image_limits(d.ctx, kMaxPixels, kMaxPixels) || spng_set_chunk_limits(d.ctx, kPngChunkLimit, kPngChunkCache) ||
        spng_set_png_buffer(d.ctx, bytes.data(), bytes.size()))
        return false;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(d.ctx, &ihdr)) return false;
    // The limits above bound each side alone; this bounds the product, which decides how much
    // memory is needed.
    if (ihdr.width == 0 || ihdr.height == 0 || std::uint64_t{ihdr.width} * ihdr.height > kMaxPixels) return false;
    spng_trns trns{};
    // An error here is the normal answer for a picture without a transparency chunk, so it is not
    // treated as a failure.
    const bool has_trns = spng_get_trns(d.ctx, &trns) == 0;
    // The decoder hands out RGB or RGBA; grey pictures keep their layout by taking one channel.
    const bool grey = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    const bool alpha = has_trns || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                       ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    const int decoded_channels = alpha ? 4 : 3;
    // The layout that is kept, as opposed to the decoded one: a grey picture with a transparency
    // chunk is decoded to 4 channels and stored as 2, and a palette picture stays at 3 or 4.
    const int channels = grey ? (alpha ? 2 : 1) : decoded_channels;
    const std::size_t pixels = std::size_t{ihdr.width} * ihdr.height;
    std::size_t size = 0;
    // The loops below index by width, height and decoded_channels, so a size the library computes
    // differently is refused before anything is written.
    if (spng_decoded_image_size(d.ctx, fmt, &size) || size != pixels * static_cast<std::size_t>(decoded_channels))
        return false;
    try {
        out->data.assign(size, 0);
    } catch (...) {
        return false;
    }
    if (spng_decode_image(d.ctx, out->data.data(), size, fmt, has_trns ? SPNG_DECODE_TRNS : 0)) return false;
    if (grey) {
        // Packs in place, front to back. The write position never passes the read position: with
        // alpha, pixel 3 is read from byte 12 and written to byte 6, so no pixel is overwritten
        // before it has been read.
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* src = &out->data[i * decoded_channels];
            std::uint8_t* dst = &out->data[i * channels];
            const std::uint8_t a = alpha ? src[3] : 0;
            dst[0] = src[0];
            if (alpha) dst[1] = a;
        }
        out->data.resize(pixels * channels);
    }
    out->width = ihdr.width;
    out->height = ihdr.height;
    out->channels = channels;
    return true;
}

std::optional<std::vector<std::uint8_t>> encode_png(const Pixels& px) {
    SpngCtx e(SPNG_CTX_ENCODER);
    if (!e.ctx) return std::nullopt;
    // Indexed by the channel count, 1 to 4; entry 0 is only a filler, so a Pixels without channels
    // must not get here.
    static constexpr std::uint8_t kColorType[5] = {0, SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                                                   SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
    spng_ihdr ihdr{};
    ihdr.width = px.width;
    ihdr.height = px.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = kColorType[px.channels];
    if (spng_set_option(e.ctx, SPNG_ENCODE_TO_BUFFER, 1) || spng_set_option(e.ctx, SPNG_IMG_COMPRESSION_LEVEL, 1) ||
        spng_set_option(e.ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL) || spng_set_ihdr(e.ctx, &ihdr))
        return std::nullopt;
    if (spng_encode_image(e.ctx, px.data.data(), px.data.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        return std::nullopt;
    std::size_t len = 0;
    int error = 0;
    // The caller becomes the owner of this malloc'ed buffer; the context's destructor does not
    // free it, hence the free on both paths.
    void* buffer = spng_get_png_buffer(e.ctx, &len, &error);
    if (!buffer || error) {
        std::free(buffer);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + len);
    std::free(buffer);
    return out;
}

// ---------------------------------------------------------------- resizing (triangle filter)

// One pass along one axis: `count` lines of `src_len` samples (each `channels` wide, `step` apart
// between samples and `line_step` between lines) become lines of `dst_len` samples.
struct Axis {
    // Each pair is a source index and its weight; the weights of one output sample add up to 1.
    std::vector<std::vector<std::pair<std::uint32_t, float>>> taps;  // per output sample
};

Axis triangle_taps(std::uint32_t src_len, std::uint32_t dst_len) {
    Axis a;
    a.taps.resize(dst_len);
    const double scale = static_cast<double>(src_len) / dst_len;
    // When shrinking, the filter widens with the scale so that source samples are not skipped;
    // when enlarging, it stays 1 sample wide on each side. From 4 to 2 samples, scale and support
    // are 2: output 0 has its centre at 1.0 and raw weights 0.75, 0.75 and 0.25 for sources 0 to
    // 2, about 0.43, 0.43 and 0.14 once divided by their sum.
    const double support = std::max(1.0, scale);
    for (std::uint32_t x = 0; x < dst_len; ++x) {
        const double center = (x + 0.5) * scale;
        const auto left = static_cast<std::int64_t>(std::floor(center - support));
        const auto right = static_cast<std::int64_t>(std::ceil(center + support));
        double sum = 0;
        auto& taps = a.taps[x];
        // Positions outside the picture are left out rather than repeated from the edge; dividing
        // by the sum afterwards makes up for their missing weight.
        for (std::int64_t i = std::max<std::int64_t>(left, 0); i < std::min<std::int64_t>(right, src_len); ++i) {
            const double w = 1.0 - std::abs((i + 0.5 - center) / support);
            if (w <= 0) continue;
            taps.emplace_back(static_cast<std::uint32_t>(i), static_cast<float>(w));
            sum += w;
        }
        // Guarantees at least one tap, so the division below never has a sum of 0 and no output
        // sample stays without a source.
        if (taps.empty()) {
            const auto nearest = static_cast<std::uint32_t>(std::min<double>(std::floor(center), src_len - 1));
            taps.emplace_back(nearest, 1.0f);
            sum = 1;
        }
        for (auto& t : taps) t.second = static_cast<float>(t.second / sum);
    }
    return a;
}

// Rounds to the nearest value and then clamps, since float sums can end slightly outside 0 to 255.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Pixels resize(const Pixels& src, Dimensions to) {
    if (src.width == to.width && src.height == to.height) return src;
    const int c = src.channels;
    const Axis hx = triangle_taps(src.width, to.width);
    const Axis vy = triangle_taps(src.height, to.height);
    Pixels out{to.width, to.height, c, std::vector<std::uint8_t>(std::size_t{to.width} * to.height * c)};
    // The pass that shrinks more goes first, so the intermediate image stays small.
    const bool horizontal_first = std::uint64_t{to.width} * src.height <= std::uint64_t{src.width} * to.height;
    if (horizontal_first) {
        // The intermediate has the new width and the old height. It stays in float, so rounding to
        // bytes happens once, after the second pass.
        std::vector<float> mid(std::size_t{to.width} * src.height * c);
        for (std::uint32_t y = 0; y < src.height; ++y)
            for (std::uint32_t x = 0; x < to.width; ++x)
                for (int k = 0; k < c; ++k) {
                    float acc = 0;
                    for (const auto& [i, w] : hx.taps[x]) acc += w * src.data[(std::size_t{y} * src.width + i) * c + k];
                    mid[(std::size_t{y} * to.width + x) * c + k] = acc;
                }
        for (std::uint32_t y = 0; y < to.height; ++y)
            for (std::uint32_t x = 0; x < to.width; ++x)
                for (int k = 0; k < c; ++k) {
                    float acc = 0;
                    for (const auto& [i, w] : vy.taps[y]) acc += w * mid[(std::size_t{i} * to.width + x) * c + k];
                    out.data[(std::size_t{y} * to.width + x) * c + k] = to_byte(acc);
                }
    } else {
        // The mirror case: old width and new height, so rows of `mid` are src.width samples apart
        // here, where the other branch uses to.width.
        std::vector<float> mid(std::size_t{src.width} * to.height * c);
        for (std::uint32_t y = 0; y < to.height; ++y)
            for (std::uint32_t x = 0; x < src.width; ++x)
                for (int k = 0; k < c; ++k) {
                    float acc = 0;
                    for (const auto& [i, w] : vy.taps[y]) acc += w * src.data[(std::size_t{i} * src.width + x) * c + k];
                    mid[(std::size_t{y} * src.width + x) * c + k] = acc;
                }
        for (std::uint32_t y = 0; y < to.height; ++y)
            for (std::uint32_t x = 0; x < to.width; ++x)
                for (int k = 0; k < c; ++k) {
                    float acc = 0;
                    for (const auto& [i, w] : hx.taps[x]) acc += w * mid[(std::size_t{y} * src.width + i) * c + k];
                    out.data[(std::size_t{y} * to.width + x) * c + k] = to_byte(acc);
                }
    }
    return out;
}

// 8-bit RGB: grey is repeated, alpha dropped (not blended).
Pixels to_rgb(const Pixels& px) {
    // Already RGB, which is what a decoded JPEG is, so only PNG sources can need the conversion.
    if (px.channels == 3) return px;
    Pixels out{px.width, px.height, 3, std::vector<std::uint8_t>(std::size_t{px.width} * px.height * 3)};
    const std::size_t n = std::size_t{px.width} * px.height;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* s = &px.data[i * px.channels];
        std::uint8_t* d = &out.data[i * 3];
        if (px.channels <= 2) d[0] = d[1] = d[2] = s[0];
        else d[0] = s[0], d[1] = s[1], d[2] = s[2];
    }
    return out;
}

}  // namespace

std::string_view mime_type(Format f) { return f == Format::Png ? "image/png" : "image/jpeg"; }

// An exact comparison: "image/jpg", capital letters or added parameters give nullopt.
std::optional<Format> format_for_mime(std::string_view mime) {
    if (mime == "image/png") return Format::Png;
    if (mime == "image/jpeg") return Format::Jpeg;
    return std::nullopt;
}

AppError rejected(std::string_view code, std::string_view message) {
    // The order turns round here: the error takes the message first and the code second.
    return AppError::validation(std::string(message), std::string(code));
}

Result<Format> format_for_path(const std::filesystem::path& path) {
    const std::string name = final_component(path);
    const auto dot = name.rfind('.');
    // A name such as ".png" is a hidden file without an extension, so a dot at position 0 does not
    // count.
    if (dot == std::string::npos || dot == 0) return fail(unsupported());
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (!text::is_valid_utf8(ext)) return fail(unsupported());
    // White space around the extension and its letter case are ignored, so "photo.JPG " is taken
    // as a JPEG.
    std::string_view trimmed = text::trim_white_space(ext);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    std::string lower(trimmed);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (lower == "png") return Format::Png;
    if (lower == "jpg" || lower == "jpeg") return Format::Jpeg;
    return fail(unsupported());
}

Result<std::string> inspect(const std::filesystem::path& path) {
    TRY(format_for_path(path));
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Also refuses directories, devices and named pipes; opening a pipe for reading could block
    // until somebody writes to it. Symbolic links are followed, so the target decides.
    if (ec || !std::filesystem::is_regular_file(status)) return fail(unreadable());
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return fail(unreadable());
    if (size == 0) return fail(empty());
    // An early answer from the file's metadata alone; read measures the bytes it really got once
    // more, because the file can change in between.
    if (size > kMaxFileBytes) return fail(too_large());
    std::string name = final_component(path);
    if (name.empty() || !text::is_valid_utf8(name)) return fail(unreadable());
    return name;
}

Result<Dimensions> png_dimensions(std::span<const std::uint8_t> bytes) {
    // After the 8-byte signature come a 4-byte length and the chunk type at 12; PNG requires IHDR
    // to be the first chunk. Width is at 16 and height at 20, hence the need for 24 bytes. The
    // signature itself is left to check_bytes.
    if (bytes.size() < 16 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return fail(mismatch());
    if (bytes.size() < 24) return fail(mismatch());
    return Dimensions{be32(bytes, 16), be32(bytes, 20)};
}

Result<Dimensions> jpeg_dimensions(std::span<const std::uint8_t> bytes) {
    // Skips the start-of-image marker, which the caller must have checked. From here the loop goes
    // from segment to segment without looking into their contents until a frame header gives the
    // size.
    std::size_t pos = 2;
    const std::size_t n = bytes.size();
    while (true) {
        if (pos >= n || bytes[pos] != 0xFF) return fail(mismatch());
        while (pos < n && bytes[pos] == 0xFF) ++pos;
        if (pos >= n) return fail(mismatch());
        const std::size_t m = pos;
        const std::uint8_t code = bytes[m];
        // These markers stand alone, without a length field, so the next marker follows directly.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            pos = m + 1;
            if (pos >= n) return fail(mismatch());
            continue;
        }
        // An escaped zero, the end of the image or the start of scan data: none may come before
        // the frame header, so the size can no longer be found.
        if (code == 0x00 || code == 0xD9 || code == 0xDA) return fail(mismatch());
        if (m + 2 >= n) return fail(mismatch());
        const std::size_t len = be16(bytes, m + 1);
        // The length counts its own two bytes, so less than 2 is malformed, and m + 1 + len is
        // where the next marker starts. A first segment with its code at 3 and length 16 leads to
        // position 20.
        if (len < 2 || m + 1 + len > n) return fail(mismatch());
        // C4, C8 and CC lie in the frame range but are the Huffman tables, a reserved code and the
        // arithmetic coding conditions, which hold no picture size.
        const bool frame = (code >= 0xC0 && code <= 0xCF) && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            if (len < 8) return fail(mismatch());
            // Behind the code come the length (2 bytes), the sample precision (1), the height and
            // then the width, so the two are read in reverse order. The length of at least 8 makes
            // sure both lie inside the segment.
            return Dimensions{be16(bytes, m + 6), be16(bytes, m + 4)};
        }
        pos = m + 1 + len;
        if (pos >= n) return fail(mismatch());
    }
}

bool has_signature(std::span<const std::uint8_t> bytes, Format format) {
    const std::span<const std::uint8_t> signature = format == Format::Png ? std::span<const std::uint8_t>(kPngSignature)
                                                                          : std::span<const std::uint8_t>(kJpegSignature);
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

Result<Dimensions> check_bytes(std::span<const std::uint8_t> bytes, Format format) {
    if (bytes.empty()) return fail(empty());
    if (bytes.size() > kMaxFileBytes) return fail(too_large());
    const bool png = format == Format::Png;
    // Has to come before the dimension readers, which rely on the signature being there.
    if (!has_signature(bytes, format)) return fail(mismatch());
    const Dimensions d = TRY(png ? png_dimensions(bytes) : jpeg_dimensions(bytes));
    if (d.width == 0 || d.height == 0) return fail(rejected(kDimensions, "That image reports no pixel size."));
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
    if (std::uint64_t{d.width} * d.height > kMaxPixels)
        return fail(rejected(kDimensions, "That image is larger than 12 megapixels."));
    return d;
}

Result<File> read(const std::filesystem::path& path) {
    const Format format = TRY(format_for_path(path));
    TRY(inspect(path));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(unreadable());
    // One byte more than allowed, so a file that grew after inspect fills the extra byte and is
    // refused as too large instead of being silently cut at the limit.
    File file{format, std::vector<std::uint8_t>(kMaxFileBytes + 1)};
    std::size_t got = 0;
    bool failed = false;
    while (got < file.bytes.size()) {
        const ssize_t r = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
        if (r < 0) {
            // A signal interrupted the call before any data arrived; the same read is simply tried
            // again.
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    if (failed) return fail(unreadable());
    // Cut to what was read, which may be less than inspect saw, or nothing; check_bytes then
    // answers for the real contents.
    file.bytes.resize(got);
    TRY(check_bytes(file.bytes, format));
    file.bytes.shrink_to_fit();
    return file;
}

Dimensions fit_within(Dimensions source, std::uint32_t box) {
    // Never enlarges: a picture that already fits keeps its size.
    if (source.width <= box && source.height <= box) return source;
    const double ratio = std::min(static_cast<double>(box) / source.width, static_cast<double>(box) / source.height);
    auto side = [&](std::uint32_t v) {
        // Rounds to the nearest pixel, with at least 1 so that very narrow pictures keep a side.
        // For a box of 512, 4000 x 3000 has the ratio 0.128 and becomes 512 x 384, while 10000 x 3
        // would round to a height of 0 and becomes 512 x 1.
        const auto r = static_cast<std::uint32_t>(std::floor(v * ratio + 0.5));
        return std::max<std::uint32_t>(r, 1);
    };
    return {side(source.width), side(source.height)};
}

std::optional<Thumbnail> thumbnail(std::span<const std::uint8_t> bytes, Format format) {
    // The bytes may come from somewhere other than read, so they are checked here again before a
    // decoder sees them.
    const auto checked = check_bytes(bytes, format);
    if (!checked) return std::nullopt;
    Pixels px;
    const bool decoded = format == Format::Png ? decode_png(bytes, &px) : decode_jpeg(bytes.data(), bytes.size(), &px);
    if (!decoded || px.width == 0 || px.height == 0) return std::nullopt;
    // A failed encoding counts as not fitting, so it moves on to the next attempt just as an
    // oversized result does.
    auto fits = [](const std::optional<std::vector<std::uint8_t>>& b) { return b && b->size() <= kMaxThumbnailBytes; };

    const Pixels fitted = resize(px, fit_within({px.width, px.height}, kThumbnailBox));
    if (format == Format::Jpeg) {
        if (auto jpeg = encode_jpeg(to_rgb(fitted)); fits(jpeg)) return Thumbnail{std::move(*jpeg), "image/jpeg"};
    } else {
        // PNG is tried first for a PNG source because it keeps transparency; the JPEG fallback
        // goes through to_rgb and loses it. The returned type therefore need not match the source
        // format.
        if (auto png = encode_png(fitted); fits(png)) return Thumbnail{std::move(*png), "image/png"};
        if (auto jpeg = encode_jpeg(to_rgb(fitted)); fits(jpeg)) return Thumbnail{std::move(*jpeg), "image/jpeg"};
    }
    // Starts from the full picture again rather than from `fitted`, so the samples are filtered
    // once. This is the last attempt for both formats, and nullopt follows if it does not fit
    // either.
    const Pixels small = resize(px, fit_within({px.width, px.height}, kSmallThumbnailBox));
    if (auto jpeg = encode_jpeg(to_rgb(small)); fits(jpeg)) return Thumbnail{std::move(*jpeg), "image/jpeg"};
    return std::nullopt;
}

}  // namespace tavio::image
