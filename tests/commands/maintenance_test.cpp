// The catalogue commands through the dispatcher, with a fake vPIC peer on 127.0.0.1: the answers'
// exact JSON, the argument refusals and input checks, models fetched once then served from the
// cache, and answers that do not depend on an open dataset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.hpp"
#include "fakes/vpic.hpp"
#include "rules/maintenance/catalog.hpp"
#include "support/dataset.hpp"

namespace fs = std::filesystem;
namespace catalog = tavio::maintenance::catalog;
namespace vpic = tavio::test::vpic;
using nlohmann::json;

namespace {

class CatalogCommands : public tavio::test::Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();
        app_.manage(std::make_shared<catalog::VpicSource>(vpic::source_for(peer_)));
    }
    void put(const std::string& file, const std::string& text) {
        fs::create_directories(folder());
        std::ofstream(folder() / file, std::ios::binary) << text;
    }
    fs::path folder() const { return catalog::catalog_dir(root()); }

    tavio::test::FakeServer peer_;
};

}  // namespace

TEST_F(CatalogCommands, StatusAndMakesAnswerFromTheFilesAlone) {
    EXPECT_EQ(ok("get_vehicle_catalog_status"), R"({"available":false,"cachedAt":null,"stale":true})");
    EXPECT_EQ(ok("get_vehicle_makes"), "[]");

    put("makes.json", R"({"makes": [{"name": "Toyota"}, {"name": "Audi", "id": 4}]})");
    put("meta.json", R"({"cached_at": "2001-01-01T00:00:00Z", "ttl_days": 180, "schema_version": 1})");
    EXPECT_EQ(ok("get_vehicle_catalog_status"), R"({"available":true,"cachedAt":"2001-01-01T00:00:00Z","stale":true})");
    // Every make in its stored order, name only.
    EXPECT_EQ(ok("get_vehicle_makes"), R"([{"name":"Toyota"},{"name":"Audi"}])");

    // One cache for every dataset: no open dataset is needed, nor a healthy database lock.
    close_dataset();
    EXPECT_EQ(ok("get_vehicle_makes"), R"([{"name":"Toyota"},{"name":"Audi"}])");
    poison();
    EXPECT_EQ(ok("get_vehicle_catalog_status"), R"({"available":true,"cachedAt":"2001-01-01T00:00:00Z","stale":true})");
    EXPECT_EQ(peer_.request_count(), 0u);
}

TEST_F(CatalogCommands, ModelsRefusalsAndInputChecks) {
    const struct {
        json args;
        std::string answer;  // the rejection as the interface receives it
    } cases[] = {
        {{{"make", "Honda"}},
         R"("invalid args `year` for command `get_vehicle_models`: command get_vehicle_models missing required key year")"},
        {{{"make", "Honda"}, {"year", "2020"}},
         R"("invalid args `year` for command `get_vehicle_models`: invalid type: string \"2020\", expected i32")"},
        {{{"make", nullptr}, {"year", 2020}},
         R"("invalid args `make` for command `get_vehicle_models`: invalid type: null, expected a string")"},
        {{{"make", "  "}, {"year", 1899}}, R"({"field":"make","message":"Make is required","type":"validation"})"},
        {{{"make", "Honda"}, {"year", 2101}},
         R"({"field":"year","message":"Year must be between 1900 and 2100","type":"validation"})"},
        {{{"make", "Honda"}, {"year", 1899}},
         R"({"field":"year","message":"Year must be between 1900 and 2100","type":"validation"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("get_vehicle_models", c.args), c.answer) << c.args.dump();
    EXPECT_EQ(peer_.request_count(), 0u);
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(CatalogCommands, ModelsAreFetchedOnceThenServedFromTheCache) {
    peer_.on("GET", vpic::models_path("Subaru", 2100), {.body = vpic::models_body({"Outback", "Forester"})});
    for (const char* make : {"Subaru", " subaru "})
        EXPECT_EQ(ok("get_vehicle_models", {{"make", make}, {"year", 2100}}),
                  R"([{"name":"Forester"},{"name":"Outback"}])");
    ASSERT_EQ(peer_.request_count(), 1u);
    EXPECT_EQ(peer_.requests()[0].target, "/api/vehicles/GetModelsForMakeYear/make/Subaru/modelyear/2100?format=json");

    // A failed fetch is an empty answer, never an error.
    peer_.on("GET", vpic::models_path("Kia", 2020), {.status = 500});
    EXPECT_EQ(ok("get_vehicle_models", {{"make", "Kia"}, {"year", 2020}}), "[]");
}
