// The picture pipeline shared by project pictures and profile pictures: which files may be
// stored (PNG or JPEG by extension, confirmed by content, 1 byte to 4 MiB, at most 12,000,000
// pixels) and the small thumbnail that lists render.
//
// Contract for callers:
//  - `inspect` checks a path cheaply (extension, a regular file, its size) and answers the file's
//    name; `read` does that, reads the whole file and checks its signature and pixel size.
//  - Every refusal is a validation error whose `field` holds a machine-readable code (the
//    interface translates the code): "project_image_unsupported_type",
//    "project_image_unreadable", "project_image_empty", "project_image_too_large",
//    "project_image_content_mismatch", "project_image_dimensions".
//  - `thumbnail` never fails: absence is its only negative answer. It first checks the bytes
//    again as `read` does (signature, pixel size), so bytes from anywhere (a restored backup)
//    may be passed, and decodes with explicit limits: the pixel cap, bounded ancillary chunks,
//    at most 500 progressive scans; a decoder warning (truncated or corrupt data) gives no
//    thumbnail.
//  - Nothing here touches the database, writes a file or holds state; the functions may run on any
//    thread, under any lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace tavio::image {

enum class Format { Png, Jpeg };

// "image/png" or "image/jpeg".
std::string_view mime_type(Format f);
// The format of a stored MIME type, exactly "image/png" or "image/jpeg"; absent for anything else.
std::optional<Format> format_for_mime(std::string_view mime);

inline constexpr std::uint64_t kMaxFileBytes = 4'194'304;
inline constexpr std::uint64_t kMaxPixels = 12'000'000;
inline constexpr std::uint32_t kThumbnailBox = 256;
inline constexpr std::uint32_t kSmallThumbnailBox = 128;
inline constexpr std::size_t kMaxThumbnailBytes = 65'536;
inline constexpr int kJpegQuality = 75;

struct File {
    Format format = Format::Png;
    std::vector<std::uint8_t> bytes;
};

struct Thumbnail {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
};

struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Dimensions&) const = default;
};

// The validation error of a refusal: `message` with `code` in its field.
AppError rejected(std::string_view code, std::string_view message);

// From the extension alone: the text after the last dot of the final component (none when the
// component has no dot or only a leading one), trimmed, leading dots dropped, lower-cased: "png"
// is PNG, "jpg" and "jpeg" are JPEG. Refusal: unsupported type.
Result<Format> format_for_path(const std::filesystem::path& path);
// The extension's format, then the file's status (following links): a regular file of 1 byte to
// 4 MiB. Answers the final path component. Refusals: unsupported type, unreadable, empty, too large.
Result<std::string> inspect(const std::filesystem::path& path);
// `inspect`, then reads at most one byte past the limit and checks the bytes: the format's
// signature, a width and height (neither 0, product at most kMaxPixels). Refusals: those of
// inspect, unreadable, empty, too large, content mismatch, dimensions.
Result<File> read(const std::filesystem::path& path);

// Whether the bytes open with the format's signature (PNG's eight bytes, JPEG's FF D8 FF).
bool has_signature(std::span<const std::uint8_t> bytes, Format format);

// The first chunk's (IHDR) size; the signature is assumed checked. Refusal: content mismatch.
Result<Dimensions> png_dimensions(std::span<const std::uint8_t> bytes);
// The first frame header's size, by a marker scan from offset 2. Refusal: content mismatch.
Result<Dimensions> jpeg_dimensions(std::span<const std::uint8_t> bytes);
// The signature, the size and the pixel cap of bytes said to be `format` (the checks of `read`).
Result<Dimensions> check_bytes(std::span<const std::uint8_t> bytes, Format format);

// The thumbnail: fitted within 256 × 256 (never enlarged; triangle filter) and encoded in the
// source format (JPEG at quality 75 from RGB; PNG in the decoded layout, fast compression and
// adaptive filters); for a PNG source then as a JPEG of the same size; then within 128 × 128 as a
// JPEG; the first at most 65,536 bytes wins. Absent when the bytes fail the checks or do not
// decode, or no attempt fits.
std::optional<Thumbnail> thumbnail(std::span<const std::uint8_t> bytes, Format format);

// The size fitted within a box of `box` × `box`: both sides scaled by the smaller ratio, rounded
// half up, at least 1; a picture within the box keeps its size.
Dimensions fit_within(Dimensions source, std::uint32_t box);

}  // namespace tavio::image
