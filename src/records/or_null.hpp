#pragma once
// An optional field of an answer: its value, or JSON null when it has none.

#include <optional>

#include <nlohmann/json.hpp>

namespace tavio::records {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace tavio::records
