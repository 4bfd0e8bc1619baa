// The assistant's reply scanner: the tool-call fence read as a call, and the reply with its
// tool-call fences removed, on arbitrary text (valid UTF-8 or not).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chat/reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    auto call = tavio::chat::parse_tool_call(reply);
    (void)call;
    auto kept = tavio::chat::remove_tool_fences(reply);
    if (kept.size() > reply.size()) std::abort();
    (void)tavio::chat::chunk_payload(reply, false);
    return 0;
}
