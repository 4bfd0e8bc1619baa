// A file the user picked to go with an AI request: its kind from the name, the checks on its
// metadata, and its bytes. Every refusal is a validation error whose field holds a code that the
// interface turns into its own text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "ai/request.hpp"
#include "base/error.hpp"

namespace tavio::ai::attachment {

inline constexpr std::size_t kMaxBytes = 4u << 20;  // 4,194,304

inline constexpr std::string_view kUnsupportedType = "attachment_unsupported_type";
inline constexpr std::string_view kUnreadable = "attachment_unreadable";
inline constexpr std::string_view kEmpty = "attachment_empty";
inline constexpr std::string_view kTooLarge = "attachment_too_large";

// The validation error of a refusal: the message, with the code as its field.
AppError rejected(std::string_view code, std::string_view message);

// From the last path component's extension (after its last dot, not a leading one), trimmed and
// lower-cased: png, jpg/jpeg, pdf, csv, txt, xls, xlsx. Anything else: attachment_unsupported_type.
Result<backend::AttachmentKind> kind_for_path(const std::filesystem::path& path);

// Checks the kind, then the metadata (links followed): a regular file of 1 byte to 4 MiB whose
// name is valid text. Answers the file name; never reads the content.
Result<std::string> inspect(const std::filesystem::path& path);

// The same checks, then the content, read to at most one byte over the limit (a file that grew
// is refused without reading it all); the size rules apply again to what was read.
Result<backend::AiAttachment> read(const std::filesystem::path& path);

}  // namespace tavio::ai::attachment
