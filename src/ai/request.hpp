// One AI request as every AI use hands it to the request path: the operation, the system
// prompt, the turns (oldest first) and at most one attachment; and the receiver of the answer's
// pieces while it streams.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavio::ai::backend {

enum class AiOperation { Chat, StatementImport, ProjectAdvice, TrendsInsight };

// "chat", "statement_import", "project_advice", "trends_insight": the wire name and the name in
// log lines.
std::string_view operation_name(AiOperation op);

enum class Role { User, Assistant };

struct AiTurn {
    Role role = Role::User;
    std::string text;
    bool operator==(const AiTurn&) const = default;
};

enum class ImageFormat { Png, Jpeg };
enum class DocumentFormat { Pdf, Csv, Txt, Xls, Xlsx };

struct AttachmentKind {
    bool image = true;
    ImageFormat image_format = ImageFormat::Png;        // when image
    DocumentFormat document_format = DocumentFormat::Pdf;  // when not image

    static AttachmentKind of_image(ImageFormat f) { return {true, f, DocumentFormat::Pdf}; }
    static AttachmentKind of_document(DocumentFormat f) { return {false, ImageFormat::Png, f}; }
    // "png", "jpeg", "pdf", "csv", "txt", "xls", "xlsx"
    std::string_view format_name() const;
    bool operator==(const AttachmentKind&) const = default;
};

struct AiAttachment {
    AttachmentKind kind;
    std::string bytes;  // 1 to 4 MiB
    bool operator==(const AiAttachment&) const = default;
};

struct AiRequest {
    AiOperation operation = AiOperation::Chat;
    std::string system_prompt;
    std::vector<AiTurn> messages;
    std::optional<AiAttachment> attachment;
};

// Called with each piece of the answer, in order, on the task that runs the request; never after
// the request path returned. The pieces of an answer, joined, are the answer.
using DeltaReceiver = std::function<void(std::string_view)>;

// The receiver that drops every piece.
void ignore_deltas(std::string_view piece);

// The index of the last user turn, or nullopt (the turn an attachment goes with).
std::optional<std::size_t> last_user_turn(const AiRequest& request);

}  // namespace tavio::ai::backend
