// The credential store: secret texts addressed by service and account name. The application
// holds one (App::credentials): the Secret Service in the product, the in-memory store in tests.
//
// Secrets are never written anywhere else: when no store answers, every call fails with a clear
// error and nothing falls back to a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace tavio::credentials {

struct StoreError {
    enum class Kind {
        Missing,      // no such entry
        Unavailable,  // no store answered (not running, timed out, none selected)
        Failed,       // the store answered with a failure
    };
    Kind kind = Kind::Failed;
    std::string text;  // display text; never holds a secret

    bool missing() const { return kind == Kind::Missing; }
};

template <class T>
using StoreResult = std::expected<T, StoreError>;

inline constexpr std::string_view kMissingText = "No matching entry found in secure storage";

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Makes sure the store can be reached for this entry; the place where "no store" shows.
    virtual StoreResult<void> open(std::string_view service, std::string_view account) = 0;
    virtual StoreResult<std::string> get(std::string_view service, std::string_view account) = 0;
    // Creates or replaces the entry.
    virtual StoreResult<void> set(std::string_view service, std::string_view account, std::string_view secret) = 0;
    // Missing when there was nothing to delete.
    virtual StoreResult<void> remove(std::string_view service, std::string_view account) = 0;
};

// One entry of a store, by service and account.
class Entry {
public:
    Entry(std::shared_ptr<CredentialStore> store, std::string service, std::string account)
        : store_(std::move(store)), service_(std::move(service)), account_(std::move(account)) {}
    StoreResult<std::string> get() const { return store_->get(service_, account_); }
    StoreResult<void> set(std::string_view secret) const { return store_->set(service_, account_, secret); }
    StoreResult<void> remove() const { return store_->remove(service_, account_); }

private:
    std::shared_ptr<CredentialStore> store_;
    std::string service_;
    std::string account_;
};

using StorePtr = std::shared_ptr<CredentialStore>;

// One entry of `store` (the application's: App::credentials), checked with open(); no store
// (nullptr: none selected yet) fails as Unavailable.
StoreResult<Entry> open_entry(StorePtr store, std::string_view service, std::string_view account);

// ---------------------------------------------------------------- the Secret Service backend

struct SecretServiceOptions {
    // Longest wait for one answer of the Secret Service (connecting included).
    std::chrono::milliseconds timeout{5000};
    // After the service failed to answer, calls fail at once for this long instead of waiting again.
    std::chrono::milliseconds retry_after{30000};
};

// The store over the freedesktop Secret Service (libsecret). Creating it contacts nothing: the
// session bus and the service are reached on first use, each call on a helper thread bounded by
// the timeout, so a missing or hung service costs one timeout and never blocks a caller for good.
Result<std::shared_ptr<CredentialStore>> make_secret_service_store(SecretServiceOptions options = {});

// ---------------------------------------------------------------- the in-memory backend (tests)

class MemoryStore final : public CredentialStore {
public:
    enum class Op { Open, Get, Set, Remove };
    // Answers a failure to inject for this call, or nullopt to proceed.
    using Fault = std::function<std::optional<StoreError>(Op, std::string_view service, std::string_view account)>;
    // Rewrites a value as it is read (to simulate a store that answers something else).
    using ReadFilter = std::function<std::string(std::string_view service, std::string_view account, std::string)>;

    StoreResult<void> open(std::string_view service, std::string_view account) override;
    StoreResult<std::string> get(std::string_view service, std::string_view account) override;
    StoreResult<void> set(std::string_view service, std::string_view account, std::string_view secret) override;
    StoreResult<void> remove(std::string_view service, std::string_view account) override;

    void set_fault(Fault f);
    void set_read_filter(ReadFilter f);
    std::optional<std::string> peek(std::string_view service, std::string_view account) const;
    void put(std::string_view service, std::string_view account, std::string_view secret);
    std::size_t size() const;
    // Every (service, account) touched by get, in order (to prove an entry was never read).
    std::vector<std::pair<std::string, std::string>> reads() const;

private:
    std::optional<StoreError> fault(Op op, std::string_view service, std::string_view account) const;
    mutable std::mutex mu_;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> items_;
    std::vector<std::pair<std::string, std::string>> reads_;
    Fault fault_;
    ReadFilter read_filter_;
};

// ---------------------------------------------------------------- AI credential entries

inline constexpr std::string_view kAiServiceBase = "tavio";
inline constexpr std::string_view kLegacyAiServiceBase = "qelmo-finance";
inline constexpr std::string_view kAwsAccessKeyId = "aws_access_key_id";
inline constexpr std::string_view kAwsSecretAccessKey = "aws_secret_access_key";
inline constexpr std::string_view kAwsRegion = "aws_region";
inline constexpr std::string_view kOpenAiApiKey = "openai_api_key";
// The fixed order in which every walk over a dataset's AI entries goes.
inline constexpr std::string_view kAiAccounts[] = {kAwsAccessKeyId, kAwsSecretAccessKey, kAwsRegion, kOpenAiApiKey};

// `base` for the dataset "default", else "base-id".
std::string service_for(std::string_view base, std::string_view dataset_id);

struct AwsCredentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::string region;
};

// Each reads and writes `store`. Loads answer nullopt for every failure (a store that cannot be read looks like no credentials).
std::optional<std::string> load_openai_key(const StorePtr& store, std::string_view dataset_id);
std::optional<AwsCredentials> load_aws_credentials(const StorePtr& store, std::string_view dataset_id);
StoreResult<void> store_openai_key(const StorePtr& store, std::string_view dataset_id, std::string_view key);
StoreResult<void> store_aws_credentials(const StorePtr& store, std::string_view dataset_id, const AwsCredentials& creds);

// Deletes the four AI entries of the dataset; every failure is ignored.
void clear_credentials(const StorePtr& store, std::string_view dataset_id);

// Copies the present AI entries of one dataset to another; answers how many were copied.
Result<int> copy_ai_credentials(const StorePtr& store, std::string_view source_dataset_id, std::string_view target_dataset_id);

struct CredentialMigration {
    int moved = 0;
    int already_present = 0;
    // Legacy entries that could not be looked for because no store answered: nothing is known to be
    // there, so this is not a failure; the next launch looks again.
    int unreachable = 0;
    std::vector<std::string> failures;  // "account: error text", for entries known to be there
};

// Moves the AI entries still kept under the earlier installation's services to the current ones,
// for each dataset given. A legacy entry is deleted only once its value reads back under the
// current service. Never fails as a whole; logs nothing.
CredentialMigration migrate_legacy_ai_credentials(const StorePtr& store, const std::vector<std::string>& dataset_ids);

}  // namespace tavio::credentials
