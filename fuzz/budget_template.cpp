// Budget template files: read, checked, and (when they pass) written out and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "db/budget_template.hpp"
#include "records/budget_template.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto t = tavio::records::read_budget_template(text);
    if (!t) return 0;
    if (!tavio::db::budget_template::validate_budget_template(*t)) return 0;
    auto again = tavio::records::read_budget_template(tavio::records::pretty_budget_template(*t));
    if (!again || !(*again == *t)) std::abort();
    return 0;
}
