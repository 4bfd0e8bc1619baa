// What travels to and from the hosted AI service: the request body built from an AiRequest, the
// error body of a refused call, and the newline-delimited JSON frames of an accepted one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/request.hpp"

namespace tavio::ai::hosted_bedrock {

// The compact JSON body: {"operation", "system", "messages", "client_request_id"}; the
// attachment goes with the last user turn (after its text block) and is left out when there is
// none. A new request identifier is drawn on every call.
std::string wire_body(const backend::AiRequest& request);

// A random lower-case UUID version 4 text (36 characters).
std::string new_client_request_id();

struct MetaFrame {};
struct DeltaFrame {
    std::string text;
};
struct EndFrame {};
struct ErrorFrame {
    std::string code;
    std::string message;  // empty when absent
};
using WireFrame = std::variant<MetaFrame, DeltaFrame, EndFrame, ErrorFrame>;

// One line of the stream (its line feed removed) as a frame, or nullopt when unreadable.
std::optional<WireFrame> parse_frame(std::string_view line);

struct WireError {
    std::string code;
    std::string message;
};
// The error body of a refused call, or nullopt when unreadable.
std::optional<WireError> parse_error_body(std::string_view body);

// The code standing in for an unreadable error body.
std::string_view code_for_status(int status);

inline constexpr std::size_t kMaxLineBuffer = 1u << 20;  // 1,048,576 bytes

// Cuts the stream into lines as its pieces arrive.
class LineFramer {
public:
    enum class Fed { Ok, Oversized };
    // Appends a piece; Oversized when more than kMaxLineBuffer bytes then wait in the buffer.
    Fed append(std::string_view piece);
    // The next complete, non-empty line (without its line feed), or nullopt.
    std::optional<std::string> next_line();
    std::size_t buffered() const { return buffer_.size() - consumed_; }

private:
    std::string buffer_;
    std::size_t consumed_ = 0;
};

}  // namespace tavio::ai::hosted_bedrock
