// Argument reading of every registered command: the first byte picks the command, the rest is
// the JSON body of the call, parsed as the browser shell parses it. Reading answers the
// arguments or a refusal naming the command, and never runs the command's body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto& table = tavio::commands::registry();
    static const std::vector<std::string> names = table.names();
    if (size < 1 || names.empty()) return 0;
    const std::string& name = names[data[0] % names.size()];
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    auto args = nlohmann::json::parse(body, nullptr, false);
    if (args.is_discarded() || !args.is_object()) return 0;
    const auto* entry = table.find(name);
    if (!entry) std::abort();
    auto refusal = entry->read_args(args, name);
    if (refusal && refusal->find("`" + name + "`") == std::string::npos) std::abort();
    return 0;
}
