// The credential store over the freedesktop Secret Service, through libsecret.
//
// Items carry two attributes, `service` and `account`, under our own schema, and one text secret.
// libsecret's calls block on D-Bus (and on an unlock prompt, if the keyring asks for one), so each
// runs on a helper thread with a cancellable: the caller waits at most the timeout, and a service
// that failed to answer is not asked again for a while, so a start without a Secret Service pays
// at most one timeout.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "base/log.hpp"
#include "secrets/credentials.hpp"

TAVIO_LOG_TARGET("tavio_lib::secrets");

namespace tavio::credentials {

namespace {

// Answer for a call whose work ended by an exception, so the caller gets a Failed result at once
// instead of waiting out the timeout.
constexpr std::string_view kUnexpectedText = "The Secret Service call failed unexpectedly";

// One static instance serves every call, so the pointer stays valid for helper threads that
// outlive their caller. The entry with a null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.pelvaro.tavio.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    // SECRET_SCHEMA_NONE keeps the schema name part of the match, so items that another program
    // stored with the same two attributes are not found.
    return &s;
}

// Takes ownership of `err`: the message is copied before the error is freed, and the caller must
// not use the pointer afterwards. A null error gives "unknown error".
std::string take_error(GError* err) {
    std::string text = err && err->message ? err->message : "unknown error";
    if (err) g_error_free(err);
    return text;
}

// Only reads the error, so it has to run before take_error frees it.
bool was_cancelled(const GError* err) { return err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// The attribute table for one libsecret call. It is created without destroy functions and borrows
// the c_str() pointers, so both strings must outlive it; the casts only satisfy GLib's untyped
// pointers.
struct Attributes {
    Attributes(const std::string& service, const std::string& account)
        : table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* table;
};

// Each operation goes through call(), which gets a service reference from connect() and runs the
// libsecret work in bounded(). The cached service and the unavailable window are shared between
// calling threads and guarded by mu_. Work given to helper threads never captures `this`, so a
// late helper does not depend on the store still existing.
class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(SecretServiceOptions options) : options_(options) {}
    // Drops only the cached reference; an operation still running on a helper thread holds its
    // own.
    ~SecretServiceStore() override {
        if (service_) g_object_unref(service_);
    }

    // The names are ignored: reaching the service is the whole check, and a missing entry shows
    // only in get or remove. The reference from connect() is not needed further and is given back.
    StoreResult<void> open(std::string_view, std::string_view) override {
        auto svc = connect();
        if (!svc) return std::unexpected(std::move(svc).error());
        g_object_unref(*svc);
        return {};
    }

    StoreResult<std::string> get(std::string_view service, std::string_view account) override {
        return call<std::string>(service, account, [](SecretService* svc, const std::string& s, const std::string& a,
                                                      GCancellable* c) -> StoreResult<std::string> {
            Attributes attrs(s, a);
            GError* err = nullptr;
            SecretValue* value = secret_service_lookup_sync(svc, schema(), attrs.table, c, &err);
            // A null value has two meanings, so the error is checked first: with an error the
            // lookup failed, without one no item matched.
            if (err) return std::unexpected(StoreError{StoreError::Kind::Failed, take_error(err)});
            if (!value) return std::unexpected(StoreError{StoreError::Kind::Missing, std::string(kMissingText)});
            gsize len = 0;
            const gchar* bytes = secret_value_get(value, &len);
            // Copied by length before the value is released, so a secret containing a zero byte
            // survives whole.
            std::string out(bytes ? bytes : "", bytes ? len : 0);
            secret_value_unref(value);
            return out;
        });
    }

    StoreResult<void> set(std::string_view service, std::string_view account, std::string_view secret) override {
        // The view belongs to the caller, who may return on a timeout while the helper is still
        // storing, so the work carries its own copy.
        std::string text(secret);
        return call<void>(service, account,
                          [text](SecretService* svc, const std::string& s, const std::string& a,
                                 GCancellable* c) -> StoreResult<void> {
                              Attributes attrs(s, a);
                              SecretValue* value =
                                  secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
                              // The name a keyring manager displays, for example "Tavio: tavio
                              // (openai_api_key)". Lookups go by the attributes, not by this text.
                              const std::string label = fmt::format("Tavio: {} ({})", s, a);
                              GError* err = nullptr;
                              gboolean ok = secret_service_store_sync(svc, schema(), attrs.table,
                                                                      SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                                      c, &err);
                              secret_value_unref(value);
                              if (!ok) return std::unexpected(StoreError{StoreError::Kind::Failed, take_error(err)});
                              return {};
                          });
    }

    StoreResult<void> remove(std::string_view service, std::string_view account) override {
        return call<void>(service, account,
                          [](SecretService* svc, const std::string& s, const std::string& a,
                             GCancellable* c) -> StoreResult<void> {
                              Attributes attrs(s, a);
                              GError* err = nullptr;
                              gboolean removed = secret_service_clear_sync(svc, schema(), attrs.table, c, &err);
                              if (err) return std::unexpected(StoreError{StoreError::Kind::Failed, take_error(err)});
                              // False without an error means nothing matched. That is reported as
                              // Missing, so callers can tell it from a failed delete.
                              if (!removed)
                                  return std::unexpected(StoreError{StoreError::Kind::Missing, std::string(kMissingText)});
                              return {};
                          });
    }

private:
    using Clock = std::chrono::steady_clock;

    // The outcome of one call, shared with the helper thread (which may outlive a timed-out wait).
    template <class T>
    struct Pending {
        std::mutex mu;
        std::condition_variable cv;
        // Guarded by mu and set together with result. The wait tests it, so a spurious wakeup, or
        // an answer that comes before the wait starts, is handled correctly.
        bool done = false;
        std::optional<StoreResult<T>> result;
    };

    // Runs `work(cancellable)` on a helper thread; answers its result, or Unavailable after the
    // timeout (the work is then cancelled and the service is left alone for retry_after).
    template <class T, class Work>
    StoreResult<T> bounded(Work work) {
        // Shared ownership lets a helper that finishes after the timeout still write its result
        // somewhere valid; that result is then dropped with the last reference.
        auto pending = std::make_shared<Pending<T>>();
        GCancellable* cancellable = g_cancellable_new();
        g_object_ref(cancellable);  // one reference for the helper thread
        // Detached because joining would wait as long as the hung call does, which would defeat
        // the timeout.
        std::thread([pending, cancellable, work = std::move(work)]() mutable {
            // A call ended by an exception is logged and answered as a failure at once.
            std::optional<StoreResult<T>> r;
            log::run_catching(kTavioLogTarget, "A Secret Service call", [&] { r.emplace(work(cancellable)); });
            if (!r) r.emplace(std::unexpected(StoreError{StoreError::Kind::Failed, std::string(kUnexpectedText)}));
            g_object_unref(cancellable);
            std::lock_guard lock(pending->mu);
            pending->result.emplace(std::move(*r));
            pending->done = true;
            pending->cv.notify_all();
        }).detach();

        std::unique_lock lock(pending->mu);
        // Answers the predicate's final value, so a result that arrives just at the deadline still
        // counts as answered.
        const bool answered = pending->cv.wait_for(lock, options_.timeout, [&] { return pending->done; });
        if (!answered) {
            // Unlocked first so the helper can deliver its late result while this thread cancels,
            // and so mu_ is not taken with this mutex held.
            lock.unlock();
            // Cancelling is only a request. After a timed-out set or remove, the caller cannot
            // tell whether the change took effect.
            g_cancellable_cancel(cancellable);
            g_object_unref(cancellable);
            const std::string text =
                fmt::format("The Secret Service did not answer within {} ms", options_.timeout.count());
            mark_unavailable(text);
            return std::unexpected(StoreError{StoreError::Kind::Unavailable, text});
        }
        g_object_unref(cancellable);
        return std::move(*pending->result);
    }

    // Opens the window in which connect() refuses calls. With the defaults, a timeout after 5000
    // ms makes the calls of the next 30000 ms fail at once with the same text. Locks mu_, so it
    // must not be called with that mutex held.
    void mark_unavailable(const std::string& text) {
        std::lock_guard lock(mu_);
        unavailable_until_ = Clock::now() + options_.retry_after;
        unavailable_text_ = text;
    }

    // A reference to the connected service (the caller unrefs it), connecting on first use.
    StoreResult<SecretService*> connect() {
        {
            std::lock_guard lock(mu_);
            // Tested before the cached service, so a service that connected earlier but then
            // stopped answering is refused during the window too.
            if (Clock::now() < unavailable_until_)
                return std::unexpected(StoreError{StoreError::Kind::Unavailable, unavailable_text_});
            // The reference is taken under the lock and belongs to the caller.
            if (service_) return static_cast<SecretService*>(g_object_ref(service_));
        }
        // Runs with mu_ released: bounded() may call mark_unavailable(), which locks it, and other
        // threads should not queue behind a slow connection.
        auto r = bounded<SecretService*>([](GCancellable* c) -> StoreResult<SecretService*> {
            GError* err = nullptr;
            SecretService* svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, &err);
            if (!svc) {
                // Read before take_error, which frees the error.
                const bool cancelled = was_cancelled(err);
                std::string text = take_error(err);
                return std::unexpected(StoreError{
                    StoreError::Kind::Unavailable,
                    cancelled ? text : fmt::format("The Secret Service is not available: {}", text)});
            }
            // The session bus closing (logout) must not end the process.
            g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(svc)), FALSE);
            return svc;
        });
        if (!r) {
            // A refused connection opens the window as well, not just a timeout; after a timeout
            // this only sets it again with the same text.
            mark_unavailable(r.error().text);
            return r;
        }
        std::lock_guard lock(mu_);
        // Another thread may have connected meanwhile, in which case its cached service stays. The
        // cache takes a reference of its own, and the one in `r` passes to the caller.
        if (!service_) service_ = static_cast<SecretService*>(g_object_ref(*r));
        return *r;
    }

    // Connecting and the operation are bounded separately, so a first call can wait for nearly two
    // timeouts: just under 5000 + 5000 ms with the defaults.
    template <class T, class Op>
    StoreResult<T> call(std::string_view service, std::string_view account, Op op) {
        auto svc = connect();
        if (!svc) return std::unexpected(std::move(svc).error());
        // Owned copies, because the helper may still read the names after the caller has timed out
        // and gone.
        std::string s(service), a(account);
        SecretService* held = *svc;  // the helper thread owns this reference
        return bounded<T>([held, s = std::move(s), a = std::move(a), op = std::move(op)](GCancellable* c) {
            const std::unique_ptr<SecretService, void (*)(gpointer)> release(held, g_object_unref);  // even on a throw
            return op(held, s, a, c);
        });
    }

    SecretServiceOptions options_;
    std::mutex mu_;
    // Null until the first successful connect; holds one reference, released by the destructor.
    SecretService* service_ = nullptr;
    // On the steady clock, so changes to the system time neither stretch nor cut the window.
    Clock::time_point unavailable_until_{};
    std::string unavailable_text_;
};

}  // namespace

Result<std::shared_ptr<CredentialStore>> make_secret_service_store(SecretServiceOptions options) {
    // A wait of zero or less would give up before the service could answer. retry_after is not
    // checked: zero simply means no window, and each call tries again.
    if (options.timeout.count() <= 0) return fail(AppError::file("The secure storage timeout must be positive"));
    if (schema()->name == nullptr) return fail(AppError::file("The secure storage schema is unusable"));
    return std::shared_ptr<CredentialStore>(std::make_shared<SecretServiceStore>(options));
}

}  // namespace tavio::credentials
