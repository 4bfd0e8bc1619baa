/*
 * Turns a picked path into checked bytes for an AI request. The extension alone decides the kind,
 * the metadata is checked next without opening the file, and reading then repeats the type and
 * size checks on the open file, since it may change after the first look. Each step returns the
 * first refusal it meets, so content is read only after the earlier checks pass.
 */
#include "ai/attachment.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.hpp"

namespace tavio::ai::attachment {
namespace {

using backend::AttachmentKind;
using backend::DocumentFormat;
using backend::ImageFormat;

AppError unsupported() { return rejected(kUnsupportedType, "That file type cannot be attached to a chat message."); }
AppError unreadable() { return rejected(kUnreadable, "That file could not be read."); }

Result<void> check_size(std::size_t size) {
    if (size == 0) return fail(rejected(kEmpty, "That file is empty."));
    if (size > kMaxBytes) return fail(rejected(kTooLarge, "That file is larger than 4 MB."));
    return {};
}

// Closes the descriptor on every return path of read; copying is barred because two owners would
// close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

AppError rejected(std::string_view code, std::string_view message) {
    return AppError::validation(std::string(message), std::string(code));
}

Result<AttachmentKind> kind_for_path(const std::filesystem::path& path) {
    if (!path.has_filename()) return fail(unsupported());
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // No dot, or only a leading one, means no extension: "notes" and ".png" are refused here,
    // while "a.b.PDF" goes on with "PDF".
    if (dot == std::string::npos || dot == 0) return fail(unsupported());
    const std::string_view raw = std::string_view(name).substr(dot + 1);
    if (!text::is_valid_utf8(raw)) return fail(unsupported());
    const std::string ext = text::to_lower(text::trim_white_space(raw));
    if (ext == "png") return AttachmentKind::of_image(ImageFormat::Png);
    if (ext == "jpg" || ext == "jpeg") return AttachmentKind::of_image(ImageFormat::Jpeg);
    if (ext == "pdf") return AttachmentKind::of_document(DocumentFormat::Pdf);
    if (ext == "csv") return AttachmentKind::of_document(DocumentFormat::Csv);
    if (ext == "txt") return AttachmentKind::of_document(DocumentFormat::Txt);
    if (ext == "xls") return AttachmentKind::of_document(DocumentFormat::Xls);
    if (ext == "xlsx") return AttachmentKind::of_document(DocumentFormat::Xlsx);
    return fail(unsupported());
}

Result<std::string> inspect(const std::filesystem::path& path) {
    // Only the refusal matters here; the kind itself is dropped.
    TRY(kind_for_path(path));
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return fail(unreadable());
    if (!S_ISREG(st.st_mode)) return fail(unreadable());
    TRY_VOID(check_size(static_cast<std::size_t>(st.st_size)));
    const std::string name = path.filename().string();
    if (name.empty() || !text::is_valid_utf8(name)) return fail(unreadable());
    return name;
}

Result<backend::AiAttachment> read(const std::filesystem::path& path) {
    const AttachmentKind kind = TRY(kind_for_path(path));
    TRY(inspect(path));
    // Opened without blocking (a file swapped for a pipe must not hang the read) and checked
    // again on the open descriptor.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return fail(unreadable());
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(unreadable());
    std::string bytes;
    // One byte over the limit, 4,194,305, tells a full file from one too large: exactly 4,194,304
    // bytes pass check_size, and a longer file fills the buffer and is refused.
    bytes.resize(kMaxBytes + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            // A signal cut the call short before any data came, so the same read is tried again.
            if (errno == EINTR) continue;
            return fail(unreadable());
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Drops the unused zero bytes; a file emptied since inspect ends with size 0 and is refused as
    // empty.
    bytes.resize(got);
    TRY_VOID(check_size(bytes.size()));
    return backend::AiAttachment{kind, std::move(bytes)};
}

}  // namespace tavio::ai::attachment
