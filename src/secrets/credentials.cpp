/*
 * Reads, writes, copies and migrates AI credentials through a replaceable store, and provides an
 * in-memory store with injectable faults. Access goes through an entry bound to a store, a service
 * and an account; the service name carries the dataset, so datasets stay apart. Plain loading
 * reduces failures to an absent value, while copying and migration tell a missing entry from a
 * failing store. Migration deletes an old entry only after a current one has been read
 * successfully.
 */
#include "secrets/credentials.hpp"

#include <fmt/format.h>

#include "base/log.hpp"

TAVIO_LOG_TARGET("tavio_lib::credentials");

namespace tavio::credentials {

namespace {

StoreError missing_error() { return StoreError{StoreError::Kind::Missing, std::string(kMissingText)}; }

}  // namespace

// ---------------------------------------------------------------- entries

StoreResult<Entry> open_entry(StorePtr store, std::string_view service, std::string_view account) {
    // A null store becomes an ordinary Unavailable error, so callers need no null check of their
    // own.
    if (!store) return std::unexpected(StoreError{StoreError::Kind::Unavailable, "No credential store is selected"});
    // The store is asked before an Entry exists, and before the pointer is moved into it on the
    // next line.
    if (auto r = store->open(service, account); !r) return std::unexpected(std::move(r).error());
    return Entry(std::move(store), std::string(service), std::string(account));
}

// ---------------------------------------------------------------- MemoryStore

std::optional<StoreError> MemoryStore::fault(Op op, std::string_view service, std::string_view account) const {
    Fault f;
    {
        // The callback is copied under the lock and called after it is released, so it may call
        // back into the store without deadlocking.
        std::lock_guard lock(mu_);
        f = fault_;
    }
    if (!f) return std::nullopt;
    return f(op, service, account);
}

StoreResult<void> MemoryStore::open(std::string_view service, std::string_view account) {
    if (auto e = fault(Op::Open, service, account)) return std::unexpected(*e);
    return {};
}

StoreResult<std::string> MemoryStore::get(std::string_view service, std::string_view account) {
    if (auto e = fault(Op::Get, service, account)) return std::unexpected(*e);
    std::string value;
    ReadFilter filter;
    {
        std::lock_guard lock(mu_);
        // The read is logged before the lookup, so a missing entry is recorded too; a read stopped
        // by an injected fault is not.
        reads_.emplace_back(service, account);
        auto it = items_.find(std::pair<std::string, std::string>(service, account));
        if (it == items_.end()) return std::unexpected(missing_error());
        value = it->second;
        filter = read_filter_;
    }
    // The filter runs outside the lock and changes only the value returned, not the stored item. A
    // test can use this to make a read differ from what was written.
    if (filter) value = filter(service, account, std::move(value));
    return value;
}

StoreResult<void> MemoryStore::set(std::string_view service, std::string_view account, std::string_view secret) {
    if (auto e = fault(Op::Set, service, account)) return std::unexpected(*e);
    // The lock is taken inside put, after the fault check has released its own.
    put(service, account, secret);
    return {};
}

StoreResult<void> MemoryStore::remove(std::string_view service, std::string_view account) {
    if (auto e = fault(Op::Remove, service, account)) return std::unexpected(*e);
    std::lock_guard lock(mu_);
    // Removing an absent entry reports Missing instead of succeeding, as get does.
    if (items_.erase(std::pair<std::string, std::string>(service, account)) == 0)
        return std::unexpected(missing_error());
    return {};
}

void MemoryStore::set_fault(Fault f) {
    std::lock_guard lock(mu_);
    fault_ = std::move(f);
}

void MemoryStore::set_read_filter(ReadFilter f) {
    std::lock_guard lock(mu_);
    read_filter_ = std::move(f);
}

// Looks at the stored value directly: no fault, no read filter and no trace in the read log.
std::optional<std::string> MemoryStore::peek(std::string_view service, std::string_view account) const {
    std::lock_guard lock(mu_);
    auto it = items_.find(std::pair<std::string, std::string>(service, account));
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

// Stores without consulting the fault callback, so items can be placed while faults are active. An
// existing value is replaced.
void MemoryStore::put(std::string_view service, std::string_view account, std::string_view secret) {
    std::lock_guard lock(mu_);
    items_[{std::string(service), std::string(account)}] = std::string(secret);
}

std::size_t MemoryStore::size() const {
    std::lock_guard lock(mu_);
    return items_.size();
}

// Returns a copy taken under the lock, so the caller can walk it while other threads go on
// reading.
std::vector<std::pair<std::string, std::string>> MemoryStore::reads() const {
    std::lock_guard lock(mu_);
    return reads_;
}

// ---------------------------------------------------------------- AI credential entries

std::string service_for(std::string_view base, std::string_view dataset_id) {
    // The default dataset uses the bare base name; a dataset "abc" gets the base followed by
    // "-abc".
    if (dataset_id == "default") return std::string(base);
    return fmt::format("{}-{}", base, dataset_id);
}

namespace {

// A failing store and a missing entry both come back as no value; use the entry directly where the
// difference matters.
std::optional<std::string> load_one(const StorePtr& store, const std::string& service, std::string_view account) {
    auto entry = open_entry(store, service, account);
    if (!entry) return std::nullopt;
    auto v = entry->get();
    if (!v) return std::nullopt;
    return std::move(*v);
}

StoreResult<void> store_one(const StorePtr& store, const std::string& service, std::string_view account, std::string_view value) {
    auto entry = open_entry(store, service, account);
    if (!entry) return std::unexpected(std::move(entry).error());
    return entry->set(value);
}

}  // namespace

std::optional<std::string> load_openai_key(const StorePtr& store, std::string_view dataset_id) {
    return load_one(store, service_for(kAiServiceBase, dataset_id), kOpenAiApiKey);
}

// All or nothing: the first part that cannot be read ends the load, so a caller never receives a
// partial set.
std::optional<AwsCredentials> load_aws_credentials(const StorePtr& store, std::string_view dataset_id) {
    const std::string service = service_for(kAiServiceBase, dataset_id);
    AwsCredentials c;
    auto id = load_one(store, service, kAwsAccessKeyId);
    if (!id) return std::nullopt;
    auto secret = load_one(store, service, kAwsSecretAccessKey);
    if (!secret) return std::nullopt;
    auto region = load_one(store, service, kAwsRegion);
    if (!region) return std::nullopt;
    return AwsCredentials{std::move(*id), std::move(*secret), std::move(*region)};
}

StoreResult<void> store_openai_key(const StorePtr& store, std::string_view dataset_id, std::string_view key) {
    return store_one(store, service_for(kAiServiceBase, dataset_id), kOpenAiApiKey, key);
}

// Writes the three parts in turn and stops at the first error. Parts written before it stay in the
// store.
StoreResult<void> store_aws_credentials(const StorePtr& store, std::string_view dataset_id, const AwsCredentials& creds) {
    const std::string service = service_for(kAiServiceBase, dataset_id);
    if (auto r = store_one(store, service, kAwsAccessKeyId, creds.access_key_id); !r) return r;
    if (auto r = store_one(store, service, kAwsSecretAccessKey, creds.secret_access_key); !r) return r;
    return store_one(store, service, kAwsRegion, creds.region);
}

// Each account is handled on its own, so one that cannot be opened does not keep the others from
// being removed. Errors are not reported to the caller.
void clear_credentials(const StorePtr& store, std::string_view dataset_id) {
    const std::string service = service_for(kAiServiceBase, dataset_id);
    for (std::string_view account : kAiAccounts) {
        auto entry = open_entry(store, service, account);
        if (!entry) continue;
        (void)entry->remove();
    }
}

// Copies account by account and returns how many values were written. The first real error ends
// the copy, and values already written to the target remain.
Result<int> copy_ai_credentials(const StorePtr& store, std::string_view source_dataset_id, std::string_view target_dataset_id) {
    const std::string source = service_for(kAiServiceBase, source_dataset_id);
    const std::string target = service_for(kAiServiceBase, target_dataset_id);
    int copied = 0;
    for (std::string_view account : kAiAccounts) {
        auto src = open_entry(store, source, account);
        if (!src)
            return fail(AppError::file(fmt::format("Failed to read the AI credentials to copy: {}", src.error().text)));
        auto value = src->get();
        if (!value) {
            // An account not set in the source is normal and is skipped without counting; the
            // target's own value for it, if any, is left alone.
            if (value.error().missing()) continue;
            return fail(
                AppError::file(fmt::format("Failed to read the AI credentials to copy: {}", value.error().text)));
        }
        auto dst = open_entry(store, target, account);
        if (!dst) return fail(AppError::file(fmt::format("Failed to copy AI credentials: {}", dst.error().text)));
        if (auto w = dst->set(*value); !w)
            return fail(AppError::file(fmt::format("Failed to copy AI credentials: {}", w.error().text)));
        ++copied;
    }
    return copied;
}

namespace {

// One account of one dataset; answers the failure text or nothing.
enum class MoveResult { Nothing, Unreachable, Moved, AlreadyPresent };

// Moves one account from the legacy service to the current one. The order is what protects the
// value: read the old, check the new, write, read back, compare, and only then delete the old. An
// error before the last step leaves the legacy entry in place, so a later run can try again.
std::expected<MoveResult, std::string> move_one(const StorePtr& store, const std::string& legacy_service, const std::string& current_service,
                                                std::string_view account) {
    auto legacy = open_entry(store, legacy_service, account);
    if (!legacy) {
        // Only trouble reaching the legacy entry counts as Unreachable; the same error on the
        // current entry below is a failure.
        if (legacy.error().kind == StoreError::Kind::Unavailable) return MoveResult::Unreachable;
        return std::unexpected(legacy.error().text);
    }
    // This first read only settles whether there is anything to move, so an absent legacy entry
    // ends the work before the current service is touched.
    if (auto v = legacy->get(); !v) {
        if (v.error().missing()) return MoveResult::Nothing;
        if (v.error().kind == StoreError::Kind::Unavailable) return MoveResult::Unreachable;
        return std::unexpected(v.error().text);
    }

    auto current = open_entry(store, current_service, account);
    if (!current) return std::unexpected(current.error().text);
    // Only a definite Missing lets the copy go on. Any other read error stops here, since a value
    // might exist that the write would replace.
    if (auto existing = current->get(); existing) {
        // The current value wins; the two are not compared.
        if (auto d = legacy->remove(); !d) return std::unexpected(d.error().text);
        return MoveResult::AlreadyPresent;
    } else if (!existing.error().missing()) {
        return std::unexpected(existing.error().text);
    }

    auto value = legacy->get();
    if (!value) return std::unexpected(value.error().text);
    if (auto w = current->set(*value); !w) return std::unexpected(w.error().text);

    // The legacy entry goes only once the copy is known to be readable and identical.
    auto check = open_entry(store, current_service, account);
    // The value is read through a newly opened entry, and a failure to open it is folded into the
    // same result, so one check below covers both.
    StoreResult<std::string> back =
        check ? check->get() : StoreResult<std::string>(std::unexpected(std::move(check).error()));
    // The unverified copy is removed again; if it stayed, the next run would take it for the
    // current value and delete the legacy one.
    if (!back) {
        (void)current->remove();
        return std::unexpected(fmt::format("the copied credential could not be read back: {}", back.error().text));
    }
    if (*back != *value) {
        (void)current->remove();
        return std::unexpected(std::string("the copied credential did not read back identically"));
    }
    // If this removal fails, both entries exist. The next run then finds the current value and
    // only removes the legacy entry.
    if (auto d = legacy->remove(); !d) return std::unexpected(d.error().text);
    return MoveResult::Moved;
}

}  // namespace

// Runs the move for each account of each listed dataset and tallies the outcomes. Running it again
// is harmless: accounts already moved have no legacy entry and are not counted.
CredentialMigration migrate_legacy_ai_credentials(const StorePtr& store, const std::vector<std::string>& dataset_ids) {
    CredentialMigration out;
    for (const std::string& id : dataset_ids) {
        const std::string legacy_service = service_for(kLegacyAiServiceBase, id);
        const std::string current_service = service_for(kAiServiceBase, id);
        for (std::string_view account : kAiAccounts) {
            auto r = move_one(store, legacy_service, current_service, account);
            if (!r) {
                // A failure is recorded under its account name and the loop goes on, so one bad
                // entry does not hold up the others.
                out.failures.push_back(fmt::format("{}: {}", account, r.error()));
                continue;
            }
            if (*r == MoveResult::Moved) ++out.moved;
            else if (*r == MoveResult::AlreadyPresent) ++out.already_present;
            else if (*r == MoveResult::Unreachable) ++out.unreachable;
        }
    }
    return out;
}

}  // namespace tavio::credentials
