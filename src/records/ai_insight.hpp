// The AI-written texts the interface shows: the advice on one savings project and the insight on
// the spending trends (field order is the JSON order).
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct ProjectAdviceResponse {
    std::string headline;
    std::string body;
    std::string tone;  // "calm", "caution" or "positive"
    std::string project_name;
    bool operator==(const ProjectAdviceResponse&) const = default;
};

struct TrendsInsightResponse {
    std::string headline;
    std::string body;
    std::string tone;  // "calm", "caution" or "positive"
    std::string window_label;
    bool operator==(const TrendsInsightResponse&) const = default;
};

void to_json(nlohmann::ordered_json& j, const ProjectAdviceResponse& v);
void to_json(nlohmann::ordered_json& j, const TrendsInsightResponse& v);

}  // namespace tavio::records
