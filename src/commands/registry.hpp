// The command table and dispatcher: names, kinds and typed argument readers.
//
// A command is registered with its argument keys and types; the dispatcher reads every argument
// before the command body runs (so a refused argument never waits for a lock), then answers the
// call with the body's result or its error object.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "db/mod.hpp"
#include "base/error.hpp"
#include "base/json_text.hpp"
#include "shell/invocation.hpp"

namespace tavio::commands {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;
using Decoded = std::expected<void, std::string>;

using json_text::invalid_type;

template <class T, class = void>
struct Decode;  // specialise (or provide `decode_json(const Json&, T&) -> Decoded` by ADL) for records

template <class T>
std::expected<T, std::string> decode(const Json& v) {
    if constexpr (requires { Decode<T>::run(v); }) {
        return Decode<T>::run(v);
    } else {
        T out{};
        Decoded r = decode_json(v, out);
        if (!r) return std::unexpected(r.error());
        return out;
    }
}

template <>
struct Decode<bool> {
    static std::expected<bool, std::string> run(const Json& v) {
        if (v.is_boolean()) return v.get<bool>();
        return std::unexpected(invalid_type(v, "a boolean"));
    }
};

template <>
struct Decode<std::string> {
    static std::expected<std::string, std::string> run(const Json& v) {
        if (v.is_string()) return v.get<std::string>();
        return std::unexpected(invalid_type(v, "a string"));
    }
};

template <>
struct Decode<double> {
    static std::expected<double, std::string> run(const Json& v) {
        if (v.is_number()) return v.get<double>();
        return std::unexpected(invalid_type(v, "f64"));
    }
};

template <>
struct Decode<Json> {
    static std::expected<Json, std::string> run(const Json& v) { return v; }
};

template <class T>
constexpr std::string_view int_name() {
    if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
    else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
    else return "integer";
}

// Integers: a fraction (even 2.0) or a value out of the type's range is refused.
template <class T>
struct Decode<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::expected<T, std::string> run(const Json& v) {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
            return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", u, int_name<T>()));
        }
        if (v.is_number_integer()) {
            auto i = v.get<std::int64_t>();
            if constexpr (std::is_signed_v<T>) {
                if (i >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                    i <= static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    return static_cast<T>(i);
            } else {
                if (i >= 0 && static_cast<std::uint64_t>(i) <= std::numeric_limits<T>::max()) return static_cast<T>(i);
            }
            return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, int_name<T>()));
        }
        return std::unexpected(invalid_type(v, int_name<T>()));
    }
};

template <class T>
struct Decode<std::optional<T>> {
    static std::expected<std::optional<T>, std::string> run(const Json& v) {
        if (v.is_null()) return std::optional<T>{};
        auto r = decode<T>(v);
        if (!r) return std::unexpected(r.error());
        return std::optional<T>(std::move(*r));
    }
};

template <class T>
struct Decode<std::vector<T>> {
    static std::expected<std::vector<T>, std::string> run(const Json& v) {
        if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) {
            auto r = decode<T>(item);
            if (!r) return std::unexpected(r.error());
            out.push_back(std::move(*r));
        }
        return out;
    }
};

// Reads the fields of a JSON object into a record, first failure wins:
//   ObjectReader r(v, "struct CreateVehicleInput");
//   r.required("name", out.name); r.optional("notes", out.notes); return r.result();
class ObjectReader {
public:
    ObjectReader(const Json& v, std::string_view what);
    template <class T>
    ObjectReader& required(const char* key, T& out) {
        if (!error_.empty() || !v_) return *this;
        auto it = v_->find(key);
        if (it == v_->end()) {
            error_ = fmt::format("missing field `{}`", key);
            return *this;
        }
        auto r = decode<T>(*it);
        if (!r) error_ = r.error();
        else out = std::move(*r);
        return *this;
    }
    template <class T>
    ObjectReader& optional(const char* key, std::optional<T>& out) {
        if (!error_.empty() || !v_) return *this;
        auto it = v_->find(key);
        if (it == v_->end()) return *this;
        auto r = decode<std::optional<T>>(*it);
        if (!r) error_ = r.error();
        else out = std::move(*r);
        return *this;
    }
    Decoded result() const;

private:
    const Json* v_ = nullptr;
    std::string error_;
};

template <class T>
struct Arg {
    const char* key;
};
template <class T>
constexpr Arg<T> arg(const char* key) {
    return Arg<T>{key};
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

std::string refusal_text(std::string_view key, std::string_view command, std::string_view description);
std::string missing_key_text(std::string_view key, std::string_view command);

// Reads one argument. Absent optional -> nullopt; absent required -> the missing-key refusal.
template <class T>
std::expected<T, std::string> read_arg(const Json& args, const char* key, std::string_view command) {
    auto it = args.find(key);
    if (it == args.end()) {
        if constexpr (is_optional<T>::value)
            return T{};
        else
            return std::unexpected(missing_key_text(key, command));
    }
    auto r = decode<T>(*it);
    if (!r) return std::unexpected(refusal_text(key, command, r.error()));
    return r;
}

template <class R>
std::string answer_text(R&& value) {
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<V, Json> || std::is_same_v<V, OJson>) {
        return json_text::dump(value);
    } else {
        return json_text::dump(OJson(std::forward<R>(value)));
    }
}

template <class R>
void answer(shell::Reply& reply, Result<R>&& result) {
    if (!result) {
        reply.reject(result.error().to_object_text());
        return;
    }
    if constexpr (std::is_void_v<R>) reply.resolve("null");
    else reply.resolve(answer_text(std::move(*result)));
}

enum class Kind { Sync, Async };

struct Entry {
    std::string name;
    Kind kind;
    std::vector<std::string> arg_keys;  // in the order the arguments are read
    std::function<void(App&, const shell::Invocation&)> run;  // reads args, runs, answers
    // Reads the arguments as `run` does without running the body: the refusal, or nothing when
    // every argument reads (the argument-reading fuzz target drives every command through it).
    std::function<std::optional<std::string>(const Json& args, const std::string& command)> read_args;
};

class Registry {
public:
    // fn: Result<R>(App&, A...) with the arguments in the order given.
    template <class F, class... A>
    void sync(std::string name, F fn, Arg<A>... args) {
        add(std::move(name), Kind::Sync, {args.key...}, make_runner(std::move(fn), args...), make_reader(args...));
    }
    template <class F, class... A>
    void async(std::string name, F fn, Arg<A>... args) {
        add(std::move(name), Kind::Async, {args.key...}, make_runner(std::move(fn), args...), make_reader(args...));
    }

    // A synchronous command whose body is one store function run under the database lock, so a
    // command that is "take the lock, call the store" is one line:
    //     r.sync_db("get_budget_groups", db::budget::get_budget_groups);
    //     r.sync_db("delete_budget_group", db::budget::delete_budget_group, arg<std::int64_t>("id"));
    // fn: Result<R>(db::Connection&, P...), called as db::with_db(app, fn(conn, a...)) with the
    // arguments read by `args` (each A converts to its P: std::string to std::string_view,
    // std::vector<T> to std::span<const T>, std::optional<std::string> to
    // std::optional<std::string_view>). An overloaded store function is passed as a lambda.
    template <class F, class... A>
    void sync_db(std::string name, F fn, Arg<A>... args) {
        sync(
            std::move(name),
            [fn = std::move(fn)](App& app, A... values) {
                return db::with_db(app, [&](db::Connection& c) { return fn(c, values...); });
            },
            args...);
    }

    const Entry* find(std::string_view name) const;
    std::size_t size() const { return entries_.size(); }
    std::vector<std::string> names() const;

    // False when the name is unknown (the call is then not answered). Synchronous commands run on
    // the calling thread; asynchronous ones on the app's worker pool.
    bool dispatch(App& app, shell::Invocation inv) const;

private:
    // A name registered twice is a programming error: it stops the process in every build.
    void add(std::string name, Kind kind, std::vector<std::string> arg_keys,
             std::function<void(App&, const shell::Invocation&)> run,
             std::function<std::optional<std::string>(const Json&, const std::string&)> read_args);

    template <class... A>
    static std::function<std::optional<std::string>(const Json&, const std::string&)> make_reader(Arg<A>... args) {
        return [keys = std::array<const char*, sizeof...(A)>{args.key...}](const Json& json,
                                                                           const std::string& command) {
            std::tuple<std::optional<A>...> values;
            std::string refusal;
            read_all(json, command, keys, values, refusal, std::index_sequence_for<A...>{});
            return refusal.empty() ? std::nullopt : std::optional<std::string>(std::move(refusal));
        };
    }

    template <class F, class... A>
    static std::function<void(App&, const shell::Invocation&)> make_runner(F fn, Arg<A>... args) {
        return [fn = std::move(fn), keys = std::array<const char*, sizeof...(A)>{args.key...}](
                   App& app, const shell::Invocation& inv) {
            std::tuple<std::optional<A>...> values;
            std::string refusal;
            read_all(*inv.args, inv.name, keys, values, refusal, std::index_sequence_for<A...>{});
            if (!refusal.empty()) {
                inv.reply->reject_text(refusal);
                return;
            }
            auto result = std::apply([&](auto&... v) { return fn(app, std::move(*v)...); }, values);
            answer(*inv.reply, std::move(result));
        };
    }

    template <class Tuple, std::size_t N, std::size_t... I>
    static void read_all(const Json& args, const std::string& command, const std::array<const char*, N>& keys,
                         Tuple& values, std::string& refusal, std::index_sequence<I...>) {
        (read_one<I>(args, command, keys[I], values, refusal), ...);
    }
    template <std::size_t I, class Tuple>
    static void read_one(const Json& args, const std::string& command, const char* key, Tuple& values,
                         std::string& refusal) {
        if (!refusal.empty()) return;  // the first refusal ends the call
        using T = typename std::tuple_element_t<I, Tuple>::value_type;
        auto r = read_arg<T>(args, key, command);
        if (!r) refusal = r.error();
        else std::get<I>(values).emplace(std::move(*r));
    }

    std::map<std::string, Entry, std::less<>> entries_;
};

// The full command table of the application.
const Registry& registry();

}  // namespace tavio::commands
