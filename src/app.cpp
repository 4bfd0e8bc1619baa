/*
 * Holds what lives as long as one application: the worker pool, the shell hooks, the clock, the
 * file operations and the credential store. Work enters the pool through spawn and reaches the
 * main thread through post_main, while events leave through emit. The credential pointer is read
 * and replaced under its own mutex. Running tasks may still use the members, so the destructor
 * joins the pool before they are destroyed.
 */
#include "app.hpp"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "secrets/credentials.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "secrets/session_store.hpp"
#include "shell/dialogs.hpp"

TAVIO_LOG_TARGET("tavio_lib");

namespace tavio {

struct App::Pool {
    explicit Pool(unsigned n) : pool(n) {}
    asio::thread_pool pool;
};

// files_ starts as an aliasing pointer without an owner: it points at files::os() and will not
// delete it.
App::App(Hooks hooks, unsigned worker_threads)
    : hooks_(std::move(hooks)),
      files_(std::shared_ptr<const files::Ops>{}, &files::os()),
      session_cache_(std::make_unique<credentials::SessionCache>()),
      clock_(std::make_shared<SwitchableClock>()) {
    // hardware_concurrency may return 0 when the count is unknown; the floor of 4 covers that too.
    if (worker_threads == 0) worker_threads = std::max(4u, std::thread::hardware_concurrency());
    pool_ = std::make_unique<Pool>(worker_threads);
    // dialogs() dereferences this pointer unchecked, so it must not stay null.
    if (!hooks_.dialogs) hooks_.dialogs = std::make_shared<shell::QueuedDialogs>(std::nullopt);
}

App::~App() { join_workers(); }

void App::set_files(files::Ops ops) { files_ = std::make_shared<const files::Ops>(std::move(ops)); }

const Clock& App::clock() const { return *clock_; }
std::shared_ptr<const Clock> App::shared_clock() const { return clock_; }
void App::set_clock(std::shared_ptr<const Clock> clock) { clock_->set(std::move(clock)); }

std::shared_ptr<credentials::CredentialStore> App::credentials() const {
    // The caller leaves with its own reference, so a store replaced meanwhile lives until that
    // caller lets go.
    std::lock_guard lock(credentials_mu_);
    return credentials_;
}

void App::set_credentials(std::shared_ptr<credentials::CredentialStore> store) {
    std::lock_guard lock(credentials_mu_);
    credentials_ = std::move(store);
}

void App::emit(std::string_view event, const nlohmann::json& payload) const {
    emit_text(event, json_text::dump(payload));
}

void App::emit_text(std::string_view event, std::string payload_json) const {
    if (hooks_.emit) hooks_.emit(event, std::move(payload_json));
}

void App::spawn(std::function<void()> task) {
    // An exception that leaves a task would end the worker thread and with it the process. Commands
    // answer their call inside their own boundary (shell::run_command); this one catches the rest.
    asio::post(pool_->pool, [task = std::move(task)] {
        log::run_catching(kTavioLogTarget, "A background task", task);
    });
}

void App::post_main(std::function<void()> task) const {
    // Without a hook the task runs on the calling thread, before post_main returns.
    if (hooks_.post_main) hooks_.post_main(std::move(task));
    else task();
}

void App::join_workers() {
    // The pool is not told to stop, so queued tasks are run to their end and not dropped.
    if (pool_) pool_->pool.join();
}

}  // namespace tavio
