// The JSON text in a model's answer, for every AI use that asks for a JSON reply (the written
// features, the statement reading). The answer is untrusted; this only cuts, the caller reads.
#pragma once

#include <string_view>

namespace tavio::ai {

// The JSON text of an answer, trimmed of white space; a view into `answer`. A fence is three
// backticks; a JSON fence is a fence directly followed by "json" (lower case). With a JSON fence:
// the text after it up to the next fence. Otherwise (or when that closing fence is missing) with
// a fence: the text from the first line feed after the first fence (right after the fence when
// there is none) up to the next fence, or the whole answer when that fence is missing. Without
// any fence: the whole answer.
std::string_view extract_json(std::string_view answer);

}  // namespace tavio::ai
