// The reply of the two one-shot written features (project advice, spending-trends insight): the
// JSON text cut out of the model's answer, read strictly into a headline, a body and a tone. The
// answer is untrusted: anything but the expected shape is refused, never guessed at.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavio::ai::written_reply {

// What the model wrote. `tone` is absent when the key was.
struct Payload {
    std::string headline;
    std::string body;
    std::optional<std::string> tone;
    bool operator==(const Payload&) const = default;
};

// Reads `json_text` (already cut out and trimmed) as an object with the texts `headline` and
// `body` and the optional text `tone` (other keys skipped), or as an array of two or three texts
// in that order. Refused: a key given twice ("duplicate field `k`"), a missing headline or body
// ("missing field `k`"), a value that is not text (null included), an array of another length,
// anything but white space after the value ("trailing characters"), and every syntax fault. The
// refusal names its place: "... at line L column C" (from 1, in the text given).
std::expected<Payload, std::string> read_payload(std::string_view json_text);

// "calm": the tone of an answer that names none.
std::string_view default_tone();

// The tone kept: exactly "calm", "caution" or "positive"; anything else (other case included)
// is "calm".
std::string kept_tone(const std::optional<std::string>& tone);

// ai::extract_json (ai/answer_json.hpp) and read_payload in one: a refusal is the recoverable
// ai_service error "Failed to parse the AI response: {reader's text}". The tone is already the
// kept one.
Result<Payload> parse_reply(std::string_view reply);

// The language a written answer is asked in: "French" for exactly "fr", else "English".
std::string_view language_name(std::string_view locale);

}  // namespace tavio::ai::written_reply
