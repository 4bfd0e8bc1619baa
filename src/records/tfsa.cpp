/*
 * Writes the TFSA room record as a flat JSON object of three numbers, in the record's field order.
 */
#include "records/tfsa.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const TfsaAccumulatedLimit& v) {
    j = nlohmann::ordered_json{{"total_cents", v.total_cents},
                               {"eligible_from_year", v.eligible_from_year},
                               {"known_through_year", v.known_through_year}};
}

}  // namespace tavio::records
