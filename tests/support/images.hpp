// Picture fixtures made in the test: real PNG and JPEG files of a chosen size (a gradient, or
// noise that compresses badly), written with the same libraries the application decodes with.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <spng.h>

namespace tavio::test {

using Bytes = std::vector<std::uint8_t>;

// The generator is seeded with a fixed value, so the same arguments give the same bytes on every
// run. In the gradient every channel of a pixel gets the same value, alpha included, and it wraps
// after 250: with 3 channels, bytes 750 to 752 are 250 and bytes 753 to 755 are 0 again.
inline Bytes pixels(std::uint32_t w, std::uint32_t h, int channels, bool noise) {
    // Widening `w` first makes the product a size_t; in 32 bits, 65536 × 65536 would wrap to 0.
    Bytes px(std::size_t{w} * h * channels);
    std::mt19937 rng(42);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = noise ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>((i / channels) % 251);
    return px;
}

// An 8-bit PNG: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
inline Bytes png_bytes(std::uint32_t w, std::uint32_t h, int channels = 3, bool noise = false) {
    // Indexed by the channel count, giving the PNG colour type: 2 channels pick 4, 4 channels pick
    // 6. Slot 0 is only filler, so `channels` must be 1 to 4.
    static constexpr std::uint8_t kType[5] = {0, 0, 4, 2, 6};
    const Bytes px = pixels(w, h, channels, noise);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // Must be set before encoding, as spng_get_png_buffer below hands out this internal buffer.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = 8;
    ihdr.color_type = kType[channels];
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_FMT_PNG means the pixels are already laid out as the header states, so the size of `px`
    // has to match it. Finalizing also writes the closing chunk.
    if (spng_encode_image(ctx, px.data(), px.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
        spng_ctx_free(ctx);
        throw std::runtime_error("png fixture");
    }
    std::size_t len = 0;
    int err = 0;
    auto* buf = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
    // The buffer now belongs to the caller and came from malloc, so it is copied out and then
    // released with free.
    Bytes out(buf, buf + len);
    std::free(buf);
    spng_ctx_free(ctx);
    return out;
}

inline Bytes jpeg_bytes(std::uint32_t w, std::uint32_t h, bool progressive = false, bool noise = false) {
    const Bytes px = pixels(w, h, 3, noise);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // With a null `buf` the library allocates and grows the memory itself; `buf` and `size` are
    // final only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that comes first; quality and progression come
    // after, or the defaults would overwrite them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // jpeg_write_scanlines advances next_scanline, which is what ends the loop. At width 10,
        // row 2 starts at byte 60.
        auto row = const_cast<JSAMPROW>(px.data() + std::size_t{c.next_scanline} * w * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buf, buf + size);
    std::free(buf);
    return out;
}

inline void write_bytes(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A PNG signature and IHDR stating `w` × `h`, with nothing after (no image data).
inline Bytes png_header_only(std::uint32_t w, std::uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores integers with the high byte first: 300 becomes 00 00 01 2C.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    // Five bytes finish the IHDR (8 bits, RGB, then three zero methods); the last four fill the
    // place of the checksum, which is not computed.
    for (std::uint8_t x : {8, 2, 0, 0, 0, 0, 0, 0, 0}) b.push_back(x);
    return b;
}

}  // namespace tavio::test
