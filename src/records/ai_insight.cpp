/*
 * Turns the two AI text records into JSON objects. They share their first three keys and differ in
 * the last: project_name for advice, window_label for trends.
 */
#include "records/ai_insight.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const ProjectAdviceResponse& v) {
    j = nlohmann::ordered_json{
        {"headline", v.headline}, {"body", v.body}, {"tone", v.tone}, {"project_name", v.project_name}};
}

void to_json(nlohmann::ordered_json& j, const TrendsInsightResponse& v) {
    j = nlohmann::ordered_json{
        {"headline", v.headline}, {"body", v.body}, {"tone", v.tone}, {"window_label", v.window_label}};
}

}  // namespace tavio::records
