/*
 * Finds, fetches, checks and installs a newer release of the running program. A check asks the
 * endpoint for a JSON manifest and yields a release only when its version is higher than the
 * current one. Installing then runs strictly in order: download into memory, verify the signature,
 * unpack into a temporary folder, stage copies beside the installed files and swap them in by
 * rename, undoing earlier swaps if one fails. Failures travel as readable text; where a function
 * returns an optional string, an empty one means success.
 */
#include "shell/updater.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "base/strict_json.hpp"
#include "net/codec.hpp"
#include "net/http.hpp"

namespace tavio::shell::updater {
namespace {

namespace fs = std::filesystem;

// Bounds the download, which is held in memory as a whole: 512 << 20 is 536,870,912 bytes.
constexpr std::size_t kMaxPackageBytes = 512u << 20;
// Applied twice in `extract`, to the size an entry's header declares and to the bytes really
// unpacked.
constexpr std::int64_t kMaxEntryBytes = 256 << 20;
// Folders and links count too. The 10,000th entry still passes and the next one stops the
// unpacking.
constexpr std::size_t kMaxEntries = 10'000;
constexpr std::string_view kBinaryName = "tavio";
constexpr std::string_view kModuleName = "tavio-window.so";

// Splits at "\n" and drops one "\r" before it. A final newline adds no empty line: "a\r\nb\n"
// gives "a" and "b". The results are views, so the text passed in must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// Reads exactly 32 bytes from `key` and 64 from `sig` without knowing their real lengths, so
// callers must have checked the sizes first.
bool ed25519_verify(const unsigned char* key, std::string_view message, const unsigned char* sig) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, 32), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // separate digest here. For the same reason the message goes through the one-shot call instead
    // of being fed in pieces.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), sig, 64, reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

// Returns the 64 raw bytes, not hex, since these bytes are themselves the message that a prehashed
// signature covers.
std::optional<std::string> blake2b512(std::string_view data) {
    unsigned char out[64];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, EVP_blake2b512(), nullptr) != 1 || len != 64)
        return std::nullopt;
    return std::string(reinterpret_cast<char*>(out), 64);
}

// Drops every leading "v", so "v1.2.3" and "1.2.3" compare as equal text wherever versions are
// matched.
std::string strip_v(std::string_view s) {
    while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
    return std::string(s);
}

// An empty string is not a number; without that test the loop would accept it.
bool numeric(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Fixed when the program is built. The text becomes part of the manifest's platform names and of
// the endpoint address, so it must match the spelling used there.
std::string arch() {
#if defined(__aarch64__)
    return "aarch64";
#else
    return "x86_64";
#endif
}

// Replaces every `from` in `s`; the percent-encoded braces are matched in either hex case.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // The search goes on after the inserted text, so a value that itself contains `from` is not
    // expanded again and cannot keep the loop running.
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

// ------------------------------------------------------------------ extraction

struct ArchiveReader {
    // Owned here so that each early return of `extract` releases the reader, together with
    // whatever it holds for the current entry.
    archive* a = archive_read_new();
    ~ArchiveReader() { archive_read_free(a); }
};

// Sole owner of a file descriptor, with -1 meaning none. Copying is disabled because two owners
// would close the same number twice, perhaps after it had been reused for another file; moving
// leaves -1 behind.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            // The old descriptor is closed before the new one is taken over. `open_parent` relies
            // on this to release each folder as it steps down into the next.
            if (fd >= 0) ::close(fd);
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
};

// The entry's path split into parts, or the reason it is refused.
std::expected<std::vector<std::string>, std::string> entry_parts(std::string_view path) {
    if (path.empty()) return std::unexpected("an entry has no name");
    // An absolute path is refused outright, not made relative by dropping the slash.
    if (path.front() == '/') return std::unexpected(fmt::format("the entry {} has an absolute path", path));
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        auto part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Any ".." is refused, even in "a/../b", which would end up inside. The later steps can
        // then treat each part as a step down.
        if (part == "..") return std::unexpected(fmt::format("the entry {} leaves the package's folder", path));
        // Empty and "." parts vanish: "./lib//x" gives "lib" and "x", and a trailing slash adds
        // nothing.
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // A path such as "./" names the top folder itself. The single "." keeps the list non-empty, so
    // callers can use back() and recognise this case.
    if (parts.empty()) parts.emplace_back(".");
    return parts;
}

// A symbolic link's target stays inside the folder when, read from the link's own folder, it is
// relative and never climbs above the top.
bool link_stays_inside(const std::vector<std::string>& link_parts, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // The depth of the folder holding the link: "lib/a/x" has three parts, so it starts at 2. The
    // target "../../tavio" goes 1, 0, 1 and is accepted, while "../../../x" reaches -1 and is
    // refused. The count uses the text alone and looks up nothing on disk.
    long depth = static_cast<long>(link_parts.size()) - 1;
    size_t start = 0;
    while (start <= target.size()) {
        auto slash = target.find('/', start);
        auto part = target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

// Opens (creating as needed) the folder holding the last part, never following a symbolic link.
std::expected<Fd, std::string> open_parent(int root, const std::vector<std::string>& parts) {
    // A duplicate, so that the result owns a descriptor of its own and closing it leaves the
    // caller's root open. With a single part the loop does not run and this duplicate is returned.
    Fd dir(::dup(root));
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        ::mkdirat(dir.fd, parts[i].c_str(), 0700);
        // The result of mkdirat is not looked at, since an existing folder is normal; this open
        // decides. It fails if the part is a file or a symbolic link, so an entry cannot be
        // written through a link unpacked earlier.
        int next = ::openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return std::unexpected(fmt::format("the entry folder {} cannot be made", parts[i]));
        dir = Fd(next);
    }
    return dir;
}

// Unpacks a gzip-compressed tar held in memory, returning the reason for the first problem.
// Entries written before a failure stay in the folder; `install` removes it as a whole.
std::optional<std::string> extract(std::string_view data, const fs::path& into) {
    ArchiveReader r;
    archive_read_support_filter_gzip(r.a);
    archive_read_support_format_tar(r.a);
    if (archive_read_open_memory(r.a, data.data(), data.size()) != ARCHIVE_OK)
        return fmt::format("the package cannot be read: {}", archive_error_string(r.a));
    // All later paths are opened relative to this descriptor, one part at a time, and not by
    // joining strings.
    Fd root(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0) return "the unpacking folder cannot be opened";

    std::size_t count = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        int rc = archive_read_next_header(r.a, &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) return fmt::format("the package cannot be read: {}", archive_error_string(r.a));
        if (++count > kMaxEntries) return "the package holds too many entries";
        const char* raw = archive_entry_pathname(entry);
        std::string name = raw ? raw : "";
        auto parts = entry_parts(name);
        if (!parts) return parts.error();
        // A hard link carries the name of another file instead of content of its own, and that
        // name is not examined by `entry_parts`; such an entry ends the unpacking.
        if (archive_entry_hardlink(entry)) return fmt::format("the entry {} is a hard link", name);
        auto type = archive_entry_filetype(entry);
        if (archive_entry_size(entry) > kMaxEntryBytes) return fmt::format("the entry {} is too large", name);
        if (type == AE_IFDIR) {
            if (parts->size() == 1 && parts->front() == ".") continue;
            // `open_parent` makes all parts but the last, so the added "." makes it create the
            // whole path: "lib/tavio" becomes "lib", "tavio", "." and both folders are made. A
            // folder listed twice does no harm.
            parts->push_back(".");
            auto dir = open_parent(root.fd, *parts);
            if (!dir) return dir.error();
            continue;
        }
        // Only a folder may stand for the top itself; a file or link needs a last part to be
        // created under.
        if (parts->size() == 1 && parts->front() == ".") return fmt::format("the entry {} has no name", name);
        auto dir = open_parent(root.fd, *parts);
        if (!dir) return dir.error();
        const std::string& leaf = parts->back();
        if (type == AE_IFLNK) {
            const char* t = archive_entry_symlink(entry);
            std::string target = t ? t : "";
            // Checked before the link is made, because symlinkat stores the target text as given.
            if (!link_stays_inside(*parts, target)) return fmt::format("the link {} leaves the package's folder", name);
            if (::symlinkat(target.c_str(), dir->fd, leaf.c_str()) != 0)
                return fmt::format("the link {} cannot be made", name);
            continue;
        }
        if (type != AE_IFREG) return fmt::format("the entry {} is not a file, folder or link", name);
        // O_EXCL makes a second entry of the same name fail instead of overwriting the first or
        // writing through a link in its place. The mode recorded in the archive is not used; the
        // installed copies get theirs in `stage_copy`.
        Fd out(::openat(dir->fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.fd < 0) return fmt::format("the entry {} cannot be written", name);
        std::int64_t written = 0;
        const void* buf = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            int b = archive_read_data_block(r.a, &buf, &size, &offset);
            if (b == ARCHIVE_EOF) break;
            if (b != ARCHIVE_OK) return fmt::format("the package cannot be read: {}", archive_error_string(r.a));
            // Blocks must follow each other without gaps. After 4096 bytes the next offset has to
            // be 4096; a larger one would mean a hole, which the plain appending below would close
            // up, shifting the content.
            if (offset != written) return fmt::format("the entry {} is sparse", name);
            written += static_cast<std::int64_t>(size);
            // Counts the bytes that really arrive, as the size in the header is only a declaration
            // and may be absent. The test precedes the write, so the surplus block never reaches
            // the disk.
            if (written > kMaxEntryBytes) return fmt::format("the entry {} is too large", name);
            const char* p = static_cast<const char*>(buf);
            // write may take only part of the block, so the pointer and the remaining size advance
            // until nothing is left.
            while (size > 0) {
                ssize_t n = ::write(out.fd, p, size);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return fmt::format("the entry {} cannot be written", name);
                }
                p += n;
                size -= static_cast<size_t>(n);
            }
        }
    }
    return std::nullopt;
}

// Copies `from` (a regular file, not a link) to a new file in `dir`, flushed to disk, mode 0755.
std::expected<fs::path, std::string> stage_copy(const fs::path& from, const fs::path& dir, std::string_view name) {
    Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    // The type is read from the open descriptor, not from the path, so it describes the very file
    // that is copied below.
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(fmt::format("the package's {} is not a regular file", name));
    // The temporary file lies in the target's own folder because rename replaces a file in one
    // step only within one file system. mkstemp writes the final name into `tmpl`, so the path is
    // taken from it afterwards.
    std::string tmpl = (dir / fmt::format(".{}.new-XXXXXX", name)).string();
    Fd out(::mkstemp(tmpl.data()));
    if (out.fd < 0) return std::unexpected(fmt::format("cannot write beside {}: {}", name, std::strerror(errno)));
    fs::path staged = tmpl;
    // Removes the unfinished copy. Callers build the message, including errno, before this runs,
    // so the unlink cannot change the reason reported.
    auto fail = [&](std::string why) -> std::expected<fs::path, std::string> {
        ::unlink(staged.c_str());
        return std::unexpected(std::move(why));
    };
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(fmt::format("cannot read the package's {}", name));
        if (n == 0) break;
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(out.fd, buf + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return fail(fmt::format("cannot write the new {}: {}", name, std::strerror(errno)));
            off += w;
        }
    }
    // mkstemp creates the file for its owner only, hence the mode change. The flush comes before
    // any rename, so that after a crash the program's name does not point to content that never
    // reached the disk.
    if (::fchmod(out.fd, 0755) != 0 || ::fsync(out.fd) != 0)
        return fail(fmt::format("cannot write the new {}: {}", name, std::strerror(errno)));
    return staged;
}

}  // namespace

// ------------------------------------------------------------------ keys and signatures

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_text) {
    // Two layers of Base64: the outer one wraps the whole minisign key file, and the second line
    // inside it holds the key.
    auto text = net::base64_decode(base64_text);
    if (!text) return std::unexpected("the update public key is not Base64 text");
    auto lines = lines_of(*text);
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
        return std::unexpected("the update public key is not a minisign public key");
    auto raw = net::base64_decode(lines[1]);
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the
    // offsets 2 and 10 below.
    if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed")
        return std::unexpected("the update public key is not a minisign Ed25519 key");
    PublicKey k;
    std::memcpy(k.key_id.data(), raw->data() + 2, 8);
    std::memcpy(k.key.data(), raw->data() + 10, 32);
    return k;
}

// Accepts the package only if three things hold: the key signed its hash, the same key signed the
// trusted comment, and that comment names the expected version. Returns the first reason against
// it, or nothing when all hold.
std::optional<std::string> verify(std::string_view data, std::string_view signature_base64, const PublicKey& key,
                                  std::string_view version) {
    auto text = net::base64_decode(signature_base64);
    if (!text) return "the signature is not Base64 text";
    auto lines = lines_of(*text);
    // The lines used are the untrusted comment, the signature, the trusted comment and the
    // signature over that comment. The count is tested here so that the indexes up to 3 below are
    // valid.
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:"))
        return "the signature is not a minisign signature";
    auto sig = net::base64_decode(lines[1]);
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74; fixing the size here lets the
    // code below read at offsets 2 and 10.
    if (!sig || sig->size() != 74) return "the signature is not a minisign signature";
    // Only the prehashed form: the legacy form signs the raw bytes and is refused.
    if (sig->substr(0, 2) != "ED") return "the signature is not of the prehashed Ed25519 form";
    // The id only tells which key was used and gives a clearer message than a failed check; the
    // proof is the signature test that follows.
    if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
        return "the package was signed with another key";
    auto hash = blake2b512(data);
    if (!hash) return "the package cannot be hashed";
    auto sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
    if (!ed25519_verify(key.key.data(), *hash, sig_bytes)) return "the package's signature does not verify";

    constexpr std::string_view kTrusted = "trusted comment: ";
    if (!lines[2].starts_with(kTrusted)) return "the signature has no trusted comment";
    std::string_view comment = lines[2].substr(kTrusted.size());
    auto global = net::base64_decode(lines[3]);
    if (!global || global->size() != 64) return "the signature of the trusted comment is malformed";
    // The second signature covers the 64 bytes of the first followed by the comment's text, which
    // ties the comment to this package: one taken from another package's signature would not
    // verify.
    std::string signed_comment = sig->substr(10, 64) + std::string(comment);
    if (!ed25519_verify(key.key.data(), signed_comment, reinterpret_cast<const unsigned char*>(global->data())))
        return "the trusted comment's signature does not verify";

    // The comment's fields are separated by tabs or spaces; one of them names the version.
    std::string want = strip_v(version);
    bool named = false;
    size_t start = 0;
    while (start <= comment.size()) {
        auto end = comment.find_first_of(" \t", start);
        auto field = comment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // "version:" is 8 characters long and the rest must match as a whole, so "version:v1.2.3"
        // fits 1.2.3 but "version:1.2.30" does not. Empty fields between separators match nothing.
        if (field.starts_with("version:") && strip_v(field.substr(8)) == want) named = true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!named) return fmt::format("the signature's trusted comment does not name version {}", want);
    return std::nullopt;
}

// ------------------------------------------------------------------ versions and manifest

int compare(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // A release ranks above its own pre-releases, so 1.0.0 is newer than 1.0.0-rc.1; with neither
    // having one they are equal.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    std::string_view x = a.pre, y = b.pre;
    for (;;) {
        auto dx = x.find('.'), dy = y.find('.');
        auto px = x.substr(0, dx), py = y.substr(0, dy);
        bool nx = numeric(px), ny = numeric(py);
        if (nx && ny) {
            // Compares numbers as text, so their size does not matter: the longer one is greater,
            // and equal lengths compare digit by digit. "rc.9" stands before "rc.10" because 1
            // digit is fewer than 2. This relies on numbers without leading zeros.
            if (px.size() != py.size()) return px.size() < py.size() ? -1 : 1;
            if (int c = px.compare(py)) return c < 0 ? -1 : 1;
        } else if (nx != ny) {
            // A numeric part ranks below one with letters, so "1" comes before "alpha".
            return nx ? -1 : 1;
        } else if (int c = px.compare(py)) {
            return c < 0 ? -1 : 1;
        }
        bool ex = dx == std::string_view::npos, ey = dy == std::string_view::npos;
        // All parts so far were equal; the side that runs out first is the lower one, as "alpha"
        // is below "alpha.1".
        if (ex || ey) return ex == ey ? 0 : (ex ? -1 : 1);
        x.remove_prefix(dx + 1);
        y.remove_prefix(dy + 1);
    }
}

// In order of preference: `read_manifest` takes the first name present in the manifest, and names
// the first in its error when neither is.
std::array<std::string, 2> target_names() {
    return {fmt::format("linux-{}-app", arch()), fmt::format("linux-{}", arch())};
}

// Gives a release when the manifest offers something newer, an empty optional when it does not,
// and an error when it is malformed. Version, notes and date are checked before versions are
// compared, so faulty ones are reported even without an update; the address and signature are
// needed only for a newer one.
std::expected<std::optional<Release>, std::string> read_manifest(std::string_view body, const SemVer& current,
                                                                 std::string_view current_text) {
    auto j = strict_json::parse_lenient(body);
    if (j.is_discarded() || !j.is_object()) return std::unexpected("the release manifest is not a JSON object");
    auto vit = j.find("version");
    // "name" is consulted only when "version" is absent; a "version" that is not text is an error,
    // not a reason to fall back.
    if (vit == j.end()) vit = j.find("name");
    if (vit == j.end() || !vit->is_string()) return std::unexpected("the release manifest has no version");
    Release r;
    r.version = strip_v(vit->get<std::string>());
    auto v = parse_semver(r.version);
    if (!v) return std::unexpected(fmt::format("the release manifest's version {} is not a semantic version", r.version));
    if (auto it = j.find("notes"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return std::unexpected("the release manifest's notes are not text");
        r.body = it->get<std::string>();
    }
    if (auto it = j.find("pub_date"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return std::unexpected("the release manifest's pub_date is not text");
        std::string d = it->get<std::string>();
        // RFC 3339: date, "T", time with optional fraction, "Z" or an offset.
        bool ok = d.size() >= 20 && d[4] == '-' && d[7] == '-' && (d[10] == 'T' || d[10] == 't') && d[13] == ':' &&
                  d[16] == ':';
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
            if (ok && (d[static_cast<size_t>(i)] < '0' || d[static_cast<size_t>(i)] > '9')) ok = false;
        if (ok) {
            // What follows the seconds. For ".25+02:00" the fraction is cut off, leaving the six
            // characters "+02:00"; a dot without a digit leaves n at 1 and is refused.
            std::string_view rest = std::string_view(d).substr(19);
            if (!rest.empty() && rest.front() == '.') {
                size_t n = 1;
                while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
                ok = n > 1;
                rest.remove_prefix(n);
            }
            ok = ok && (rest == "Z" || rest == "z" ||
                        (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':'));
        }
        if (!ok) return std::unexpected(fmt::format("the release manifest's pub_date {} is not an RFC 3339 date", d));
        r.date = d;
    }
    r.raw_json = j.dump();
    r.current_version = std::string(current_text);
    // An equal version counts as no update just like an older one, so the running release is not
    // offered again.
    if (compare(*v, current) <= 0) return std::optional<Release>{};

    const nlohmann::json* entry = nullptr;
    if (auto p = j.find("platforms"); p != j.end() && !p->is_null()) {
        if (!p->is_object()) return std::unexpected("the release manifest's platforms are not an object");
        for (const auto& name : target_names())
            if (auto e = p->find(name); e != p->end()) {
                entry = &*e;
                break;
            }
        if (!entry)
            return std::unexpected(fmt::format("the platform `{}` was not found on the response `platforms` object",
                                               target_names()[0]));
    } else {
        // Without a "platforms" object the manifest itself carries the address and signature for
        // whichever platform asked.
        entry = &j;
    }
    auto u = entry->find("url");
    if (u == entry->end() || !u->is_string()) return std::unexpected("the `url` field was not set on the updater response");
    auto s = entry->find("signature");
    if (s == entry->end() || !s->is_string())
        return std::unexpected("the `signature` field was not set on the updater response");
    r.url = u->get<std::string>();
    r.signature = s->get<std::string>();
    return r;
}

// ------------------------------------------------------------------ requests

Settings settings(const AppContext& ctx) {
    Settings s;
    // Missing or wrongly typed settings throw from here rather than giving a partial result. Only
    // the first endpoint in the list is used.
    auto j = nlohmann::json::parse(ctx.config.addons.at("updater"));
    s.endpoint = j.at("endpoints").at(0).get<std::string>();
    s.pubkey = j.at("pubkey").get<std::string>();
    s.current_version = ctx.config.version;
    if (auto fake = net::test_address("TAVIO_TEST_UPDATER_URL")) s.endpoint = *fake;
    if (auto key = net::test_address("TAVIO_TEST_UPDATER_PUBKEY")) s.pubkey = *key;
    return s;
}

// Fills the placeholders, written either as {{name}} or with percent-encoded braces. On x86_64 a
// path ending in "{{target}}/{{arch}}" becomes "linux/x86_64".
std::string endpoint_address(const Settings& s) {
    std::string url = s.endpoint;
    const std::pair<std::string_view, std::string> values[] = {
        {"current_version", s.current_version}, {"target", "linux"}, {"arch", arch()}, {"bundle_type", "app"}};
    for (const auto& [name, value] : values) {
        // In a format string a doubled brace stands for one, so this pattern yields "{{", the name
        // and "}}".
        replace_all(url, fmt::format("{{{{{}}}}}", name), value);
        replace_all(url, fmt::format("%7B%7B{}%7D%7D", name), value);
        replace_all(url, fmt::format("%7b%7b{}%7d%7d", name), value);
    }
    return url;
}

std::expected<std::optional<Release>, std::string> check(const Settings& s) {
    auto current = parse_semver(s.current_version);
    if (!current) return std::unexpected("the running version is not a semantic version");
    // The product reaches its endpoint over HTTPS only; a build with tests may use a loopback peer.
    if (!s.endpoint.starts_with("https://") && !net::loopback_only())
        return std::unexpected("the update endpoint is not an https address");
    net::Request req;
    req.url = endpoint_address(s);
    req.headers.push_back({"Accept", "application/json"});
    auto res = net::fetch(req);
    if (!res) return std::unexpected(res.error().message);
    // 204 is the endpoint's way to say that there is no update; it has no body to parse, so it
    // must be handled before the manifest is read.
    if (res->head.status == 204) return std::optional<Release>{};
    if (!res->head.ok())
        return std::unexpected(fmt::format("the update endpoint answered {}", res->head.status_text()));
    auto r = read_manifest(res->body, *current, s.current_version);
    if (!r) return std::unexpected(r.error());
    return r;
}

// Collects the package in memory and reports progress on the way. The handlers refer to local
// variables, so they must not be used after `send` has returned. Nothing is verified here;
// `finished` tells only that the bytes have arrived.
std::expected<std::string, std::string> download(const Release& release, const Progress& progress) {
    net::Request req;
    req.url = release.url;
    req.headers.push_back({"Accept", "application/octet-stream"});
    req.total_timeout = std::chrono::minutes(30);
    req.max_body_bytes = kMaxPackageBytes;
    std::string bytes;
    int status = 0;
    net::Handlers h;
    h.on_head = [&](const net::ResponseHead& head) {
        status = head.status;
        if (!head.ok()) return false;
        std::optional<std::uint64_t> length;
        if (auto v = head.header("Content-Length")) {
            std::uint64_t n = 0;
            auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
            // The length counts only if the whole header value is a number that fits; otherwise
            // progress starts with an unknown total and the download goes on.
            if (ec == std::errc{} && p == v->data() + v->size()) length = n;
        }
        if (progress.started) progress.started(length);
        return true;
    };
    h.on_body = [&](std::string_view piece) {
        bytes.append(piece);
        if (progress.chunk) progress.chunk(piece.size());
        return true;
    };
    auto r = net::send(req, h);
    // Looked at before the transfer's own result, because `on_head` turns down a failed status and
    // the number says more than the aborted transfer. A status of 0 means that no response head
    // arrived.
    if (status != 0 && (status < 200 || status > 299))
        return std::unexpected(fmt::format("the package download answered status {}", status));
    if (!r) return std::unexpected(fmt::format("the package download failed: {}", r.error().message));
    if (progress.finished) progress.finished();
    return bytes;
}

// ------------------------------------------------------------------ installation

InstallTarget running_target() {
    InstallTarget t;
    std::error_code ec;
    t.binary = fs::read_symlink("/proc/self/exe", ec);
    std::string s = t.binary.string();
    // Linux adds this suffix to the link once the running file has been replaced, as an earlier
    // update in the same process does. Without it the path names the place where the new program
    // belongs.
    constexpr std::string_view deleted = " (deleted)";
    if (s.ends_with(deleted)) t.binary = s.substr(0, s.size() - deleted.size());
    fs::path dir = t.binary.parent_path();
    // For /opt/x/bin/tavio the module is sought in /opt/x/bin first and then in /opt/x/lib/tavio.
    // If neither has it, `module` stays empty.
    for (fs::path m : {dir / kModuleName, dir.parent_path() / "lib" / "tavio" / kModuleName})
        if (fs::is_regular_file(m, ec)) {
            t.module = m;
            break;
        }
    return t;
}

std::optional<std::string> install(std::string_view archive, const InstallTarget& target, const files::Ops& ops) {
    std::error_code tmp_ec;
    const fs::path tmp = fs::temp_directory_path(tmp_ec);
    if (tmp_ec) return fmt::format("cannot find the folder for temporary files: {}", tmp_ec.message());
    std::string tmpl = (tmp / "tavio-update-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return fmt::format("cannot make the unpacking folder: {}", std::strerror(errno));
    fs::path work = tmpl;
    // Declared as soon as the folder exists, so that every return from here on, failed or not,
    // removes the unpacked files.
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{work};

    if (auto err = extract(archive, work)) return err;

    std::error_code ec;
    fs::path new_binary = work / kBinaryName;
    fs::path new_module = work / kModuleName;
    // symlink_status looks at the entry itself instead of following it, so a link named like the
    // program does not count as a program below.
    bool has_module = fs::exists(fs::symlink_status(new_module, ec));
    if (!fs::is_regular_file(fs::symlink_status(new_binary, ec))) return "the package holds no program";
    // An installation that uses the module must get the one made for the new program; replacing
    // the program alone would leave an old module beside it.
    if (target.module && !has_module) return "the package holds no window module";

    // Every new file is written beside the one it replaces first, so each swap is one rename.
    struct Swap {
        fs::path target;
        fs::path staged;
        fs::path backup;
        bool had_old = false;
        bool swapped = false;
    };
    std::vector<Swap> swaps;
    // Removes what has not been used: staged copies not yet renamed, and the second names of the
    // previous files. An empty `backup` means there is none to remove, and the failure paths below
    // rely on that.
    auto drop_staged = [&] {
        for (auto& s : swaps) {
            if (!s.swapped) ::unlink(s.staged.c_str());
            if (!s.backup.empty()) ::unlink(s.backup.c_str());
        }
    };
    std::vector<std::pair<fs::path, fs::path>> plan;
    // The module comes first and the program last, and the swaps keep this order. Where the
    // installation had no module yet, the new one goes next to the program.
    if (has_module) plan.emplace_back(new_module, target.module.value_or(target.binary.parent_path() / kModuleName));
    plan.emplace_back(new_binary, target.binary);
    for (const auto& [from, to] : plan) {
        auto staged = stage_copy(from, to.parent_path(), to.filename().string());
        if (!staged) {
            drop_staged();
            return staged.error();
        }
        Swap s{to, *staged, {}, false, false};
        // Decides how a swap is undone later: by putting the old file back or, where there was
        // none, by deleting the new one.
        s.had_old = fs::exists(fs::symlink_status(to, ec));
        if (s.had_old) {
            // The previous file stays reachable under a second name until every swap is done.
            s.backup = to.parent_path() / fmt::format(".{}.previous-{}", to.filename().string(), ::getpid());
            ::unlink(s.backup.c_str());
            if (::link(to.c_str(), s.backup.c_str()) != 0) {
                // No second name was made, so there is none to delete; the entry is still added so
                // that its staged copy is removed with the others.
                s.backup.clear();
                swaps.push_back(std::move(s));
                drop_staged();
                return fmt::format("cannot keep the previous {}: {}", to.filename().string(), std::strerror(errno));
            }
        }
        // Up to here the installed files are untouched; all copying, which is likelier to fail, is
        // done before the first swap.
        swaps.push_back(std::move(s));
    }
    for (auto& s : swaps) {
        // If the module was swapped and the program then fails, the loop below puts the module
        // back, so that the two stay a matching pair.
        if (auto failed = ops.rename(s.staged, s.target)) {
            std::string why = fmt::format("cannot replace {}: {}", s.target.filename().string(), failed.message());
            for (auto& done : swaps) {
                if (!done.swapped) continue;
                if (done.had_old) (void)ops.rename(done.backup, done.target);
                else ::unlink(done.target.c_str());
                // After the rename the second name is normally gone. Clearing it also keeps
                // `drop_staged` from deleting the previous file in case it could not be put back.
                done.backup.clear();
                done.swapped = false;
            }
            drop_staged();
            return why;
        }
        s.swapped = true;
    }
    // Reached only when all swaps have succeeded; until now these second names were the way back
    // to the previous files.
    for (auto& s : swaps)
        if (!s.backup.empty()) ::unlink(s.backup.c_str());
    return std::nullopt;
}

std::optional<std::string> download_and_install(const Settings& s, const Release& release,
                                                const InstallTarget& target, const Progress& progress) {
    // The key is parsed first, so that an unusable one fails before anything is downloaded.
    // `verify` must stay ahead of `install`, which unpacks whatever bytes it is given and does not
    // look at the signature.
    auto key = parse_public_key(s.pubkey);
    if (!key) return key.error();
    auto bytes = download(release, progress);
    if (!bytes) return bytes.error();
    if (auto err = verify(*bytes, release.signature, *key, release.version)) return err;
    return install(*bytes, target);
}

}  // namespace tavio::shell::updater
