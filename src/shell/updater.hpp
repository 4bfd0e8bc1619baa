// Self-update: the release manifest, minisign verification, and installation of a new build.
//
// The flow: check() asks the endpoint for the release manifest and answers a Release when its
// version is newer than the running one; download() fetches the package with progress; verify()
// proves it was signed by the built-in key (before anything reads the archive); install() unpacks
// it into a fresh private folder and replaces the binary and its window module by renaming, each
// file atomically, restoring the previous files if any step fails.
//
// Package: a gzip-compressed tar archive holding, at its top level, the binary `tavio` and (when
// the build has one) the window module `tavio-window.so`. Signature: a minisign signature of the
// whole archive, prehashed form, whose trusted comment names the version as `version:<x.y.z>`.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "shell/config.hpp"

namespace tavio::shell::updater {

// A minisign public key: its 8-byte key id and the Ed25519 key.
struct PublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

// The configured key: Base64 of the two-line text of a minisign public key file.
std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_text);

// Checks `data` against a minisign signature (Base64 of the signature file's text): prehashed
// Ed25519 (BLAKE2b-512 of the data), the key id, the signature of the trusted comment, and that
// the trusted comment names `version`. nullopt when all hold, otherwise the reason.
std::optional<std::string> verify(std::string_view data, std::string_view signature_base64, const PublicKey& key,
                                  std::string_view version);

// Semantic version precedence: <0, 0 or >0.
int compare(const SemVer& a, const SemVer& b);

struct Release {
    std::string version;  // without leading "v"
    std::string current_version;
    std::optional<std::string> date;
    std::optional<std::string> body;
    std::string url;
    std::string signature;
    std::string raw_json;
};

// The target names looked up in `platforms`, in order.
std::array<std::string, 2> target_names();

// Reads a release manifest: nullopt when its version is not newer than `current`; an error when
// the manifest is malformed or names no package for this machine.
std::expected<std::optional<Release>, std::string> read_manifest(std::string_view body, const SemVer& current,
                                                                 std::string_view current_text);

struct Settings {
    std::string endpoint;
    std::string pubkey;
    std::string current_version;
};

// The built-in settings; a build with tests takes the endpoint from TAVIO_TEST_UPDATER_URL
// (a loopback address) and the public key from TAVIO_TEST_UPDATER_PUBKEY when set.
Settings settings(const AppContext& ctx);

// The endpoint with its placeholders replaced (plain or percent-encoded).
std::string endpoint_address(const Settings& s);

// Asks the endpoint: nullopt when no newer build is published (204, or an older/equal version).
std::expected<std::optional<Release>, std::string> check(const Settings& s);

struct Progress {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::size_t chunk_length)> chunk;
    std::function<void()> finished;
};

// The package's bytes.
std::expected<std::string, std::string> download(const Release& release, const Progress& progress);

// Where the running build lives: the binary, and its window module when it has one.
struct InstallTarget {
    std::filesystem::path binary;
    std::optional<std::filesystem::path> module;
};
InstallTarget running_target();

// Unpacks the (already verified) archive and replaces the target's files, each by one rename
// through `ops`. nullopt on success; on failure the target's files are as they were.
std::optional<std::string> install(std::string_view archive, const InstallTarget& target,
                                   const files::Ops& ops = files::os());

// download, verify with the settings' key, install. nullopt on success, otherwise the reason.
std::optional<std::string> download_and_install(const Settings& s, const Release& release,
                                                const InstallTarget& target, const Progress& progress);

}  // namespace tavio::shell::updater
