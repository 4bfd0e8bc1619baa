// get_tfsa_accumulated_limit through the dispatcher: the session decides first; a signed-in user
// without a saved profile gets null, with or without an open dataset.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "secrets/credentials.hpp"
#include "secrets/session_store.hpp"
#include "support/base64url.hpp"
#include "support/dataset.hpp"

using namespace tavio;

namespace {

class Tfsa : public test::Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();
        app_.set_credentials(store_);
        app_.session_cache().forget();
    }
    void sign_in(const std::string& sub) {
        const std::string id_token = "h." + test::b64url(nlohmann::json{{"sub", sub}}.dump()) + ".s";
        app_.session_cache().forget();
        store_->put("tavio-auth", "cognito-session",
                    credentials::session_json({"at", id_token, "rt", std::int64_t{4'000'000'000}}));
    }
    std::shared_ptr<credentials::MemoryStore> store_ = std::make_shared<credentials::MemoryStore>();
};

}  // namespace

TEST_F(Tfsa, NotSignedInIsTheAuthError) {
    const std::string kNotSignedIn =
        R"({"message":"You need to be signed in to view your profile.","recoverable":true,"type":"auth"})";
    EXPECT_EQ(err("get_tfsa_accumulated_limit"), kNotSignedIn);
    close_dataset();
    EXPECT_EQ(err("get_tfsa_accumulated_limit"), kNotSignedIn);
}

TEST_F(Tfsa, SignedInWithoutASavedProfileIsNull) {
    sign_in("0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(ok("get_tfsa_accumulated_limit"), "null");
    close_dataset();
    EXPECT_EQ(ok("get_tfsa_accumulated_limit"), "null");
}

// The year comes from the App's clock; past the table the answer is the room through its last year.
TEST_F(Tfsa, PastTheTableTheRoomThroughItsLastYear) {
    using namespace std::chrono;
    sign_in("0f8fad5b-d9cb-469f-a165-70867728950e");
    pin_utc(sys_days{December / 17 / 2026});
    ok("save_user_profile", {{"country_code", "CA"}, {"birth_date", "1980-06-01"}});
    for (const auto day : {sys_days{December / 31 / 2026}, sys_days{January / 1 / 2027}, sys_days{June / 1 / 2030}}) {
        pin_utc(day);
        EXPECT_EQ(ok("get_tfsa_accumulated_limit"),
                  R"({"total_cents":10900000,"eligible_from_year":2009,"known_through_year":2026})")
            << static_cast<int>(year_month_day{day}.year());
    }
}
