// The user profile store on any stored bytes. The reader answers a profile or a reason, never a
// crash; a profile it accepts is written out as the store writes it and reads back equal. The
// same bytes as the account's document on disk: loading answers that profile only when its version
// and account are right, and a document that cannot be read is set aside as `.json.corrupt`.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/profile.hpp"
#include "services/profile_store.hpp"
#include "run_folder.hpp"

namespace fs = std::filesystem;
namespace store = tavio::profile_store;

namespace {

constexpr std::string_view kSub = "fuzz-account_1";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tavio::fuzz::RunFolder dir("profile");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto parsed = store::parse_profile(bytes);
    if (!parsed && parsed.error().empty()) std::abort();
    if (parsed) {
        // Throws (and so stops the run) on a text that cannot be written out.
        const std::string text = nlohmann::ordered_json(*parsed).dump(2);
        auto again = store::parse_profile(text);
        if (!again || !(*again == *parsed)) std::abort();
    }

    const fs::path file = store::profile_path(dir.path(), kSub);
    fs::path corrupt = file;
    corrupt += ".corrupt";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    auto loaded = store::load_profile(dir.path(), kSub);
    if (!loaded) std::abort();  // a readable file is never an error
    std::error_code ec;
    if (!parsed) {
        // Set aside, nothing answered. (A document beyond the reader's size limit is also
        // refused by it, so this holds for those too.)
        if (*loaded || fs::exists(file, ec) || !fs::exists(corrupt, ec)) std::abort();
    } else {
        const bool ours = parsed->schema_version == store::kSchemaVersion && parsed->cognito_sub == kSub;
        if (ours != loaded->has_value() || (ours && !(**loaded == *parsed))) std::abort();
        if (!fs::exists(file, ec) || fs::exists(corrupt, ec)) std::abort();  // a readable file stays
    }
    fs::remove(file, ec);
    fs::remove(corrupt, ec);
    return 0;
}
