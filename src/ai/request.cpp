/*
 * Gives the request's enums their fixed names and finds the turn an attachment belongs to.
 */
#include "ai/request.hpp"

namespace tavio::ai::backend {

std::string_view operation_name(AiOperation op) {
    switch (op) {
        case AiOperation::Chat: return "chat";
        case AiOperation::StatementImport: return "statement_import";
        case AiOperation::ProjectAdvice: return "project_advice";
        case AiOperation::TrendsInsight: return "trends_insight";
    }
    // Reached only by a value outside the enum.
    return "chat";
}

std::string_view AttachmentKind::format_name() const {
    // The image flag decides which format field counts; the other holds a filler value.
    if (image) return image_format == ImageFormat::Png ? "png" : "jpeg";
    switch (document_format) {
        case DocumentFormat::Pdf: return "pdf";
        case DocumentFormat::Csv: return "csv";
        case DocumentFormat::Txt: return "txt";
        case DocumentFormat::Xls: return "xls";
        case DocumentFormat::Xlsx: return "xlsx";
    }
    return "pdf";
}

void ignore_deltas(std::string_view) {}

std::optional<std::size_t> last_user_turn(const AiRequest& request) {
    // The index is tested before it is lowered, so the unsigned count runs from size-1 to 0
    // without wrapping into the body.
    for (std::size_t i = request.messages.size(); i-- > 0;)
        if (request.messages[i].role == Role::User) return i;
    return std::nullopt;
}

}  // namespace tavio::ai::backend
