// Pictures (PNG and JPEG): the signature and size checks and the thumbnail, whose decoders run on
// whatever passes the checks. The first byte says which format the bytes are said to be.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "services/image.hpp"

namespace image = tavio::image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto format = (data[0] & 1) ? image::Format::Jpeg : image::Format::Png;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    auto dims = image::check_bytes(bytes, format);
    if (dims && (dims->width == 0 || dims->height == 0 ||
                 std::uint64_t{dims->width} * dims->height > image::kMaxPixels))
        std::abort();
    auto thumb = image::thumbnail(bytes, format);
    if (thumb) {
        if (!dims) std::abort();  // a thumbnail only of bytes that pass the checks
        if (thumb->bytes.empty() || thumb->bytes.size() > image::kMaxThumbnailBytes) std::abort();
    }
    return 0;
}
