// Backup validation on arbitrary files: a file picked for restore is checked (on a connection that
// writes nothing), and the check answers accepted or "Invalid backup file", never a crash, whatever
// the file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/backup.hpp"
#include "run_folder.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tavio::fuzz::RunFolder dir("backup");
    const fs::path file = dir.path() / "picked.db";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto r = tavio::db::backup::validate_backup_file(file);
    if (!r && r.error().message.empty()) std::abort();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.path(), ec))
        if (e.path() != file) std::abort();  // the check leaves nothing behind
    return 0;
}
