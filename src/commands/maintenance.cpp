// The vehicle catalogue commands. The catalogue lives under the data root, not in a dataset:
// none of them takes the database lock. Status and makes read local files only; the models
// command may wait on the web API, so it runs on the worker pool.
#include "commands/maintenance.hpp"

#include "data_root/datasets.hpp"
#include "rules/maintenance/catalog.hpp"

namespace tavio::commands {

namespace {

namespace catalog = maintenance::catalog;
using records::VehicleCatalogStatus;
using records::VehicleMake;
using records::VehicleModel;

Result<VehicleCatalogStatus> get_vehicle_catalog_status(App& app) {
    const auto root = TRY(::tavio::datasets::global_root(app));
    return catalog::get_catalog_status(root, app.clock());
}

// Never fetches: an absent or unreadable list answers an empty array.
Result<std::vector<VehicleMake>> get_vehicle_makes(App& app) {
    const auto root = TRY(::tavio::datasets::global_root(app));
    auto makes = catalog::read_makes(catalog::catalog_dir(root));
    if (!makes) return std::vector<VehicleMake>{};
    return std::move(makes->makes);
}

// Refuses a blank make, then a year outside 1900-2100; a failed fetch answers an empty array.
Result<std::vector<VehicleModel>> get_vehicle_models(App& app, std::string make, std::int32_t year) {
    TRY_VOID(catalog::validate_catalog_make(make));
    TRY_VOID(catalog::validate_catalog_year(year));
    const auto root = TRY(::tavio::datasets::global_root(app));
    const auto source = app.try_state<catalog::VpicSource>();
    return catalog::get_or_fetch_models(root, make, year, source ? *source : catalog::VpicSource::standard());
}

}  // namespace

void register_maintenance_commands(Registry& r) {
    r.sync("get_vehicle_catalog_status", get_vehicle_catalog_status);
    r.sync("get_vehicle_makes", get_vehicle_makes);
    r.async("get_vehicle_models", get_vehicle_models, arg<std::string>("make"), arg<std::int32_t>("year"));
}

}  // namespace tavio::commands
