// Which bytes of a file a Range header asks for. Every answer lies inside the file: a range that
// runs past the end is cut at the end, and one that starts beyond it cannot be served.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavio::shell::browser {

struct RangeChoice {
    enum class Kind {
        whole,          // 200 with the whole file: no range, an unknown unit, or several ranges
        part,           // 206 with `offset` and `length`
        unsatisfiable,  // 416: no asked range overlaps the file
    };
    Kind kind = Kind::whole;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// `header` is the Range header's value (empty when absent); `size` the file's size in bytes.
// One range ("a-b", "a-", "-n") is served as a part; several ranges that overlap the file get the
// whole file, one answer in place of a multipart body. A value that does not parse is ignored.
RangeChoice choose_range(std::string_view header, std::size_t size);

}  // namespace tavio::shell::browser
