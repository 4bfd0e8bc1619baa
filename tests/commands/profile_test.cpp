// The user profile, avatar and country commands through the dispatcher: the signed-in subject
// decides first; every check of a save in its order; stored documents of another version or
// account ignored, unparsable ones set aside; the country and region lists; the picture's round
// trip and refusals; the TFSA room read from the saved profile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "secrets/credentials.hpp"
#include "net/codec.hpp"
#include "services/image.hpp"
#include "services/picked_files.hpp"
#include "secrets/session_store.hpp"
#include "support/base64url.hpp"
#include "support/dataset.hpp"
#include "support/images.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using namespace std::chrono;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// One string serves three places: the sub claim of the token, the stem of the document's filename
// and the cognito_sub member. A document is accepted only when the last two agree, so the tests
// build each of them from this constant.
const std::string kSub = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Refusals are compared as whole text, so the member order message, recoverable, type is part of
// what is checked.
const std::string kNotSignedIn =
    R"({"message":"You need to be signed in to view your profile.","recoverable":true,"type":"auth"})";

// ordered_json keeps the order in which members are listed, so the text comes out as field,
// message, type with no spaces, ready for a string comparison.
std::string validation(const std::string& field, const std::string& message) {
    return ordered_json{{"field", field}, {"message", message}, {"type", "validation"}}.dump();
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string instead of an exception, so a missing document shows up as a mismatch in the comparison
// that follows.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The profiles folder does not exist until something is saved, so it is made first. The stream is
// a temporary that closes at the end of its statement, which puts the text on disk before the next
// command reads it; an existing file is replaced.
void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Each test starts signed out, with an empty in-memory credential store and a fixed clock. A test
// that needs an account calls sign_in first, and may call it again to change accounts over the
// same dataset.
class Profile : public test::Dataset {
protected:
    // The base class comes first because it prepares the application that the next lines change.
    // Timestamps expected further down read 12:00:00, the time of day pin_utc gives to a date.
    void SetUp() override {
        Dataset::SetUp();
        // The application and the fixture share this store, so a session that sign_in puts there
        // later is the one the commands find.
        app_.set_credentials(store_);
        app_.session_cache().forget();
        // Saturday 14 March 2026, local and UTC.
        pin_utc(sys_days{March / 14 / 2026});
    }
    // Builds a token of three parts joined by dots, of which just the middle one carries data: the
    // base64url form of {"sub": ...}. The subject in it decides which document and picture the
    // following commands use.
    void sign_in(const std::string& sub) {
        const std::string id_token = "h." + test::b64url(json{{"sub", sub}}.dump()) + ".s";
        // A session already read is held in the cache. Without dropping it, a second sign_in in
        // the same test could go on answering for the previous account.
        app_.session_cache().forget();
        store_->put("tavio-auth", "cognito-session",
                    credentials::session_json({"at", id_token, "rt", std::int64_t{4'000'000'000}}));
    }
    fs::path folder() const { return root() / "profiles"; }
    fs::path document(const std::string& sub = kSub) const { return folder() / (sub + ".json"); }
    // Writes the file outside the dataset and, unless told otherwise, records it the way a choice
    // in the open dialog would. With picked set to false the file exists and is readable but has
    // not been chosen, which isolates that rule from a missing file.
    fs::path picture(const std::string& name, const test::Bytes& bytes, bool picked = true) {
        const auto p = outside() / name;
        test::write_bytes(p, bytes);
        if (picked) services::picked_files::remember(app_, p);
        return p;
    }
    // Held here as well as in the application, because sign_in writes to it after SetUp has handed
    // it over.
    std::shared_ptr<credentials::MemoryStore> store_ = std::make_shared<credentials::MemoryStore>();
};

}  // namespace

// The inputs are chosen so that a different order of checks would give a different answer: one is
// a malformed birth date, another a picture that would be accepted.
TEST_F(Profile, EveryAccountCommandNeedsTheSignedInSubjectFirst) {
    // A small, valid and picked file, so that nothing but the missing sign-in can explain the
    // refusal of set_user_avatar.
    const auto png = picture("me.png", test::png_bytes(40, 40));
    EXPECT_EQ(err("get_user_profile"), kNotSignedIn);
    // Even an invalid input is not looked at.
    EXPECT_EQ(err("save_user_profile", {{"birth_date", "yesterday"}}), kNotSignedIn);
    EXPECT_EQ(err("get_user_avatar"), kNotSignedIn);
    EXPECT_EQ(err("set_user_avatar", {{"file_path", png.string()}}), kNotSignedIn);
    // The refused calls, the two writing ones among them, must not even create the folder.
    EXPECT_FALSE(fs::exists(folder()));
    // The lists need no account.
    EXPECT_TRUE(call("get_countries").ok);
}

// Each row is one save on an empty folder. Blank text counts as absent, so a country of one space
// still leads to the request to select a country. The currency is put in upper case before it is
// checked, so "ca" is reported as CA, while a country code is taken as typed and "ca" is refused.
TEST_F(Profile, EveryCheckOfASaveInItsOrder) {
    sign_in(kSub);
    // Ages are counted in completed years on 2026-03-14. Born 2008-03-15 is 17 until tomorrow and
    // refused; born 1905-03-15 is still 120 and accepted; born 1905-03-14 turned 121 today and is
    // refused. A birth date of today is not in the future, so it gets the answer about age.
    const struct {
        json args;
        std::string error;  // empty: accepted
    } cases[] = {
        // Date of birth, by the local date 2026-03-14.
        {{{"birth_date", "2008-03-14"}}, ""},  // exactly 18
        {{{"birth_date", "2008-03-15"}}, validation("birth_date", "You must be at least 18 years old")},
        {{{"birth_date", "2026-03-14"}}, validation("birth_date", "You must be at least 18 years old")},
        {{{"birth_date", "2026-03-15"}}, validation("birth_date", "Date of birth cannot be in the future")},
        {{{"birth_date", "1905-03-15"}}, ""},  // 120
        {{{"birth_date", "1905-03-14"}}, validation("birth_date", "Date of birth is too far in the past")},
        {{{"birth_date", "1990-3-01"}}, validation("birth_date", "Date of birth must be in YYYY-MM-DD format")},
        {{{"birth_date", "1990-02-30"}}, validation("birth_date", "Date of birth must be in YYYY-MM-DD format")},
        {{{"birth_date", "1990-01-02T00:00"}}, validation("birth_date", "Date of birth must be in YYYY-MM-DD format")},
        {{{"birth_date", " \t"}}, ""},
        // Country and region.
        {{{"country_code", "ca"}}, validation("country_code", "Invalid country code: ca")},
        {{{"country_code", "ZZ"}}, validation("country_code", "Invalid country code: ZZ")},
        {{{"country_code", "CA"}, {"subdivision_code", "CA-QC"}}, ""},
        {{{"country_code", "CA"}, {"subdivision_code", "QC"}},
         validation("subdivision_code", "Invalid state, province, or region code: QC")},
        {{{"country_code", "FR"}, {"subdivision_code", "CA-QC"}},
         validation("subdivision_code", "Invalid state, province, or region code: CA-QC")},
        {{{"subdivision_code", "CA-QC"}},
         validation("subdivision_code", "Select a country before selecting a state, province, or region")},
        {{{"country_code", " "}, {"subdivision_code", "CA-QC"}},
         validation("subdivision_code", "Select a country before selecting a state, province, or region")},
        {{{"country_code", "AQ"}, {"subdivision_code", "AQ-01"}},
         validation("subdivision_code", "No state, province, or region is available for the selected country: AQ")},
        {{{"country_code", "AQ"}, {"subdivision_code", ""}}, ""},
        // Income bracket and currency.
        {{{"income_bracket", "under_50k"}}, validation("income_bracket_currency", "Select the currency your income bracket is in")},
        {{{"income_bracket", "under_50k"}, {"income_bracket_currency", "  "}},
         validation("income_bracket_currency", "Select the currency your income bracket is in")},
        {{{"income_bracket", "UNDER_50K"}, {"income_bracket_currency", "CAD"}},
         validation("income_bracket", "Invalid income bracket: UNDER_50K")},
        {{{"income_bracket_currency", "ca"}}, validation("income_bracket_currency", "Invalid income bracket currency: CA")},
        {{{"income_bracket", "250k_plus"}, {"income_bracket_currency", "xyz"}},
         validation("income_bracket_currency", "Invalid income bracket currency: XYZ")},
        {{{"income_bracket_currency", "usd"}}, ""},
        // Several faults: the first in check order is answered.
        {{{"birth_date", "2030-01-01"}, {"country_code", "ca"}, {"income_bracket", "x"}},
         validation("birth_date", "Date of birth cannot be in the future")},
        {{{"country_code", "ca"}, {"income_bracket", "x"}}, validation("country_code", "Invalid country code: ca")},
        {{{"subdivision_code", "CA-QC"}, {"income_bracket", "x"}},
         validation("subdivision_code", "Select a country before selecting a state, province, or region")},
    };
    for (const auto& c : cases) {
        // The document of an earlier accepted row would make the existence checks below
        // meaningless, so every row starts without the folder.
        fs::remove_all(folder());
        // call is used here because the table mixes accepted and refused rows; it gives both the
        // outcome and the text.
        const auto a = call("save_user_profile", c.args);
        if (c.error.empty()) {
            EXPECT_TRUE(a.ok) << c.args.dump() << ": " << a.text;
            EXPECT_TRUE(fs::exists(document())) << c.args.dump();
        } else {
            EXPECT_EQ(a.text, c.error) << c.args.dump();
            // A refusal has to come before the write, so no document may appear, not even one
            // holding the valid fields.
            EXPECT_FALSE(fs::exists(document())) << c.args.dump();
        }
    }

    // A refused save leaves the stored document as it was.
    fs::remove_all(folder());
    // The starting document for the comparison below; the loop's last row was a refusal and left
    // none.
    ok("save_user_profile", {{"first_name", "Ada"}});
    const std::string before = read_text(document());
    // The new first name is valid by itself. If fields were stored as they passed their checks,
    // Grace would reach the file before the country is refused.
    EXPECT_EQ(err("save_user_profile", {{"first_name", "Grace"}, {"country_code", "XX"}}),
              validation("country_code", "Invalid country code: XX"));
    // Comparing the whole text also covers updated_at, which must not move on a refused save.
    EXPECT_EQ(read_text(document()), before);
}

// 2026 has no 29 February, so the birthday has to fall on one side of the gap. On 28 February the
// person is still 17, and on 1 March 18.
TEST_F(Profile, BornOnTheTwentyNinthOfFebruaryIsEighteenOnTheFirstOfMarch) {
    sign_in(kSub);
    pin_utc(sys_days{February / 28 / 2026});
    EXPECT_EQ(err("save_user_profile", {{"birth_date", "2008-02-29"}}),
              validation("birth_date", "You must be at least 18 years old"));
    // Pinning again moves the application's date within the test; the same input that was just
    // refused is now accepted.
    pin_utc(sys_days{March / 1 / 2026});
    EXPECT_TRUE(call("save_user_profile", {{"birth_date", "2008-02-29"}}).ok);
}

// Three saves in a row share one document: an empty one, a full one a day later and a sparse one.
// Together they show which values come from the arguments and which from the stored document,
// where created_at is carried over.
TEST_F(Profile, ASaveReplacesTheWholeProfileAndKeepsItsCreationTime) {
    sign_in(kSub);
    // No document yet is a normal state, answered with null and not with an error.
    EXPECT_EQ(ok("get_user_profile"), "null");

    // The 250 milliseconds make the fraction visible in the timestamp, as .250. The clock takes
    // the instant and the local date separately, so both are given.
    pin_clock(std::make_shared<FixedClock>(sys_days{March / 14 / 2026} + hours(9) + milliseconds(250),
                                           year_month_day{March / 14 / 2026}));
    const auto empty = ok_json("save_user_profile");
    std::vector<std::string> keys;
    for (const auto& [k, v] : empty.items()) keys.push_back(k);
    // The order is compared too, since the same order is written to the document.
    EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "cognito_sub", "first_name", "last_name", "birth_date",
                                              "income_bracket", "income_bracket_currency", "country_code",
                                              "subdivision_code", "created_at", "updated_at"}));
    EXPECT_EQ(empty["schema_version"], 1);
    EXPECT_EQ(empty["cognito_sub"], kSub);
    for (const char* k : {"first_name", "last_name", "birth_date", "income_bracket", "income_bracket_currency",
                          "country_code", "subdivision_code"})
        EXPECT_TRUE(empty[k].is_null()) << k;
    EXPECT_EQ(empty["created_at"], "2026-03-14T09:00:00.250+00:00");
    // On a first save both times come from one instant; two separate readings of a running clock
    // could differ.
    EXPECT_EQ(empty["updated_at"], empty["created_at"]);

    // A day later, so that the kept creation time and the new update time cannot be confused.
    pin_utc(sys_days{March / 15 / 2026});
    const auto full = ok_json("save_user_profile", {{"first_name", "  Ada \u3000"},
                                                    {"last_name", " "},
                                                    {"birth_date", " 1990-05-02 "},
                                                    {"income_bracket", "100k_149k"},
                                                    {"income_bracket_currency", " cad "},
                                                    {"country_code", " CA "},
                                                    {"subdivision_code", "CA-QC"}});
    EXPECT_EQ(full["first_name"], "Ada");
    EXPECT_TRUE(full["last_name"].is_null());
    EXPECT_EQ(full["birth_date"], "1990-05-02");
    EXPECT_EQ(full["income_bracket_currency"], "CAD");
    EXPECT_EQ(full["country_code"], "CA");
    EXPECT_EQ(full["subdivision_code"], "CA-QC");
    EXPECT_EQ(full["created_at"], "2026-03-14T09:00:00.250+00:00");
    // A time on a whole second is written without a fraction, unlike the .250 of the first save.
    EXPECT_EQ(full["updated_at"], "2026-03-15T12:00:00+00:00");
    // The answer of a save and a later read of the file must agree member for member.
    EXPECT_EQ(ok_json("get_user_profile"), full);

    // The document: two-space indentation, nothing left beside it.
    EXPECT_EQ(read_text(document()), full.dump(2));
    // Listing the folder would reveal a temporary file left over from the write.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{kSub + ".json"});

    // Fields sent as null or left out are cleared.
    const auto cleared = ok_json("save_user_profile", {{"first_name", nullptr}, {"country_code", "CA"}});
    EXPECT_TRUE(cleared["first_name"].is_null());
    EXPECT_TRUE(cleared["birth_date"].is_null());
    EXPECT_TRUE(cleared["subdivision_code"].is_null());
    EXPECT_EQ(cleared["created_at"], full["created_at"]);

    // Another account has its own document; a non-text argument is refused before the body.
    sign_in("other_account");
    EXPECT_EQ(ok("get_user_profile"), "null");
    // Errors about arguments are plain JSON strings, not objects with a type. json(...) around the
    // text makes such a string, and dump adds the quotes.
    EXPECT_EQ(err("save_user_profile", {{"first_name", 5}}),
              json("invalid args `first_name` for command `save_user_profile`: invalid type: integer `5`, expected a string")
                  .dump());
}

// Two outcomes are kept apart. A readable document with the wrong version or owner stays where it
// is until a save overwrites it; one that cannot be parsed is moved to *.json.corrupt. In both
// cases the read answers null and the next save starts with a new creation time.
TEST_F(Profile, StoredDocumentsOfAnotherVersionOrAccountAreIgnoredAndUnparsableOnesSetAside) {
    sign_in(kSub);
    // Has to exist before the first read, because the warnings of the whole test are counted at
    // the end.
    test::LogCapture logs;
    ordered_json stored = {{"schema_version", 1},         {"cognito_sub", kSub},
                           {"first_name", "Old"},         {"created_at", "2020-01-01T00:00:00+00:00"},
                           {"updated_at", "2020-01-01T00:00:00+00:00"}};
    // A readable document with members missing and unknown ones is read.
    stored["extra"] = true;
    write_text(document(), stored.dump());
    const auto read = ok_json("get_user_profile");
    EXPECT_EQ(read["first_name"], "Old");
    EXPECT_TRUE(read["country_code"].is_null());
    EXPECT_EQ(read["created_at"], "2020-01-01T00:00:00+00:00");

    // One member is changed per pass, so each reason for ignoring a document is tested alone.
    for (const auto& [key, value] : {std::pair<std::string, json>{"schema_version", 2}, {"cognito_sub", "someone_else"}}) {
        // A fresh copy restores the version to 1 before the account is changed; otherwise the
        // second pass would still fail on the version.
        ordered_json doc = stored;
        doc[key] = value;
        write_text(document(), doc.dump());
        EXPECT_EQ(ok("get_user_profile"), "null") << key;
        // Reading must not rewrite or move a document it ignores.
        EXPECT_EQ(read_text(document()), doc.dump()) << "left in place";
        const auto fresh = ok_json("save_user_profile");
        // The time is today's and not the 2020 one, so nothing of the ignored document is carried
        // into the new one.
        EXPECT_EQ(fresh["created_at"], "2026-03-14T12:00:00+00:00") << key;
    }
    EXPECT_FALSE(fs::exists(folder() / (kSub + ".json.corrupt")));

    // Unparsable: not JSON, a key twice, a member of the wrong type, a missing required member.
    const std::string bad[] = {
        "{not json",
        R"({"schema_version":1,"cognito_sub":")" + kSub +
            R"(","first_name":"A","first_name":"B","created_at":"x","updated_at":"x"})",
        R"({"schema_version":"1","cognito_sub":")" + kSub + R"(","created_at":"x","updated_at":"x"})",
        R"({"schema_version":1,"cognito_sub":")" + kSub + R"(","birth_date":19900101,"created_at":"x","updated_at":"x"})",
        R"({"schema_version":1,"cognito_sub":")" + kSub + R"(","created_at":"x"})",
    };
    // A file already set aside must be replaced by the next one. Without this line the first pass
    // would not meet an occupied name.
    write_text(folder() / (kSub + ".json.corrupt"), "an older one");
    for (const auto& text : bad) {
        write_text(document(), text);
        EXPECT_EQ(ok("get_user_profile"), "null") << text;
        EXPECT_FALSE(fs::exists(document())) << text;
        // The text is kept byte for byte, so whatever the user had is still there to look at.
        EXPECT_EQ(read_text(folder() / (kSub + ".json.corrupt")), text);
    }
    // The next save writes a fresh document.
    write_text(document(), "{");
    // Here the save itself meets the broken document, with no read before it. It must set the file
    // aside and still succeed.
    EXPECT_EQ(ok_json("save_user_profile", {{"first_name", "New"}})["created_at"], "2026-03-14T12:00:00+00:00");
    EXPECT_EQ(ok_json("get_user_profile")["first_name"], "New");

    // Taken after the last command, so that each warning is in the list.
    const auto lines = logs.lines();
    auto logged = [&](const std::string& text) {
        // Whole lines are compared, with level and target, so a change of wording or of log level
        // changes the count.
        return std::count(lines.begin(), lines.end(), "WARN tavio_lib::profile_store: " + text);
    };
    // Each said twice: by the read, and by the save that replaced the document.
    EXPECT_EQ(logged("Profile document has unrecognized schema_version 2; ignoring it"), 2);
    EXPECT_EQ(logged("Profile document cognito_sub does not match its filename; ignoring it"), 2);
    // Five from the loop, one per text, and one from the save that met the lone brace. The read
    // after that save finds a good document and adds none.
    EXPECT_EQ(logged("Profile document could not be parsed; quarantined as *.json.corrupt"), 6);
}

// A failure to read is not the same as a document that cannot be parsed: it is reported, and
// nothing is set aside.
TEST_F(Profile, AProfileThatCannotBeReadIsAFileError) {
    sign_in(kSub);
    fs::create_directories(document());  // a folder where the document should be
    EXPECT_EQ(err("get_user_profile"), R"({"message":"Failed to read profile: Is a directory","type":"file"})");
    // A save reads the old document first, to keep its creation time, so it fails with the same
    // read error before it writes.
    EXPECT_EQ(err("save_user_profile"), R"({"message":"Failed to read profile: Is a directory","type":"file"})");
    EXPECT_TRUE(fs::is_directory(document()));
}

// The country list and the region list are read without a sign-in. Codes are matched in upper case
// after trimming, and a code without regions gives an empty list.
TEST_F(Profile, CountriesAndRegionsInBothLanguages) {
    const auto countries = ok_json("get_countries");
    // An assertion that stops the test, because the next lines index into the list.
    ASSERT_EQ(countries.size(), 249u);
    EXPECT_EQ(countries[0].dump(), R"({"code":"AD","name_en":"Andorra","name_fr":"Andorre"})");
    // Strictly less than the one before proves two things at once: the list is sorted by code and
    // holds no code twice.
    for (std::size_t i = 1; i < countries.size(); ++i)
        EXPECT_LT(countries[i - 1]["code"].get<std::string>(), countries[i]["code"].get<std::string>());
    // A code that is not found gives a null value, whose members read as null too, so the
    // comparison fails with a message instead of throwing.
    auto country = [&](const std::string& code) {
        for (const auto& c : countries)
            if (c["code"] == code) return c;
        return ordered_json();
    };
    EXPECT_EQ(country("CA").dump(), R"({"code":"CA","name_en":"Canada","name_fr":"Canada"})");
    EXPECT_EQ(country("DE")["name_fr"], "Allemagne");
    EXPECT_EQ(country("BO")["name_en"], "Bolivia, Plurinational State of");

    const auto canada = ok_json("get_subdivisions", {{"country_code", "CA"}});
    ASSERT_EQ(canada.size(), 13u);
    EXPECT_EQ(canada.front()["code"], "CA-AB");
    // With the size and both ends fixed, a shifted or unsorted list would be noticed.
    EXPECT_EQ(canada.back()["code"], "CA-YT");
    for (const auto& s : canada) {
        if (s["code"] == "CA-QC") {
            // dump leaves non-ASCII letters as UTF-8, so the accent is compared as it stands and
            // not as an escape.
            EXPECT_EQ(s.dump(), R"({"code":"CA-QC","name_en":"Quebec","name_fr":"Québec"})");
        } else if (s["code"] == "CA-BC") {
            EXPECT_EQ(s["name_fr"], "Colombie-Britannique");
        }
    }
    EXPECT_EQ(ok_json("get_subdivisions", {{"country_code", " CA\t"}}), canada);

    const auto france = ok_json("get_subdivisions", {{"country_code", "FR"}});
    EXPECT_GT(france.size(), 13u);
    // rfind with start position 0 can match only at the beginning, which makes it a test for the
    // prefix.
    for (const auto& s : france) EXPECT_EQ(s["code"].get<std::string>().rfind("FR-", 0), 0u);

    // A save refuses "ca" and "ZZ" as invalid countries, but this lookup does not judge the code
    // and answers with an empty list. An empty string is an ordinary value here, unlike the absent
    // key below.
    for (const char* none : {"ca", "", "ZZ", "AI", "AQ"})
        EXPECT_EQ(ok("get_subdivisions", {{"country_code", none}}), "[]") << none;
    EXPECT_EQ(err("get_subdivisions"), json("invalid args `country_code` for command `get_subdivisions`: command "
                                            "get_subdivisions missing required key country_code")
                                           .dump());
}

// The four pictures cover both output formats and both reasons to change one: too many pixels, or
// too many bytes.
TEST_F(Profile, APictureIsStoredSmallAndAnsweredTheSameWayBothTimes) {
    sign_in(kSub);
    EXPECT_EQ(ok("get_user_avatar"), "null");
    EXPECT_FALSE(fs::exists(folder() / "avatars.db")) << "reading creates nothing";

    // A photo larger than the box comes back fitted within 256 x 256.
    const auto photo = picture("photo.jpg", test::jpeg_bytes(800, 400));
    const auto set = ok_json("set_user_avatar", {{"file_path", photo.string()}});
    std::vector<std::string> keys;
    for (const auto& [k, v] : set.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"mime_type", "image_base64", "uploaded_at"}));
    EXPECT_EQ(set["mime_type"], "image/jpeg");
    const std::string b64 = set["image_base64"];
    // Padded base64 comes in groups of four characters.
    EXPECT_EQ(b64.size() % 4, 0u);
    const auto bytes = net::base64_decode(b64);
    // Stops the test on text that does not decode, since the result is dereferenced from here on.
    ASSERT_TRUE(bytes);
    EXPECT_LE(bytes->size(), 65536u);
    // The view does not own the bytes; it stays valid because the decoded value lives to the end
    // of the test.
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    EXPECT_EQ(image::jpeg_dimensions(view).value(), (image::Dimensions{256, 128}));
    // Room for a date, one separator and a time to the second, 10 + 1 + 8 characters, with no
    // fraction and no offset. The value itself is not compared.
    EXPECT_EQ(set["uploaded_at"].get<std::string>().size(), 19u);
    EXPECT_EQ(ok_json("get_user_avatar"), set);

    // A noisy PNG whose small PNG would pass 64 KiB is stored as a JPEG; a second set replaces the first.
    const auto noisy = picture("noise.png", test::png_bytes(300, 300, 3, true));
    const auto replaced = ok_json("set_user_avatar", {{"file_path", noisy.string()}});
    EXPECT_EQ(replaced["mime_type"], "image/jpeg");
    EXPECT_NE(replaced["image_base64"], set["image_base64"]);
    EXPECT_EQ(ok_json("get_user_avatar"), replaced);

    // Already within the box and small in bytes, so there is no reason to leave PNG.
    const auto small = picture("small.png", test::png_bytes(64, 48));
    const auto png = ok_json("set_user_avatar", {{"file_path", small.string()}});
    EXPECT_EQ(png["mime_type"], "image/png");

    // Another account keeps its own picture in the same file.
    sign_in("second_account");
    EXPECT_EQ(ok("get_user_avatar"), "null");
    // The photo was used once before, by the other account. A remembered file is not used up by a
    // set and stays usable after the change of account.
    ok("set_user_avatar", {{"file_path", photo.string()}});
    sign_in(kSub);
    EXPECT_EQ(ok_json("get_user_avatar"), png);
}

// Each file breaks one rule and satisfies those checked before it, so the code in the answer
// identifies the check that refused it.
TEST_F(Profile, PicturesThatCannotBeUsedAreRefusedAndTheStoredOneStays) {
    sign_in(kSub);
    // A usable picture goes in first, so that the last line can show that none of the refusals
    // replaced or removed it.
    const auto good = picture("good.png", test::png_bytes(32, 32));
    const auto stored = ok_json("set_user_avatar", {{"file_path", good.string()}});

    test::Bytes too_large = test::png_bytes(16, 16);
    // Begins as a valid PNG and is padded with zeros to one byte above the limit, the smallest
    // size that must be refused.
    too_large.resize(image::kMaxFileBytes + 1, 0);
    // The GIF name holds PNG bytes, so the extension alone is refused there. The giant file is a
    // header claiming 5000 x 5000 = 25 million pixels with no picture behind it, so its dimensions
    // must be checked before decoding. An unpicked file and a missing one get the same code, so
    // the answer does not tell them apart.
    const struct {
        fs::path path;
        std::string field;
    } refusals[] = {
        {picture("anim.gif", test::png_bytes(8, 8)), "project_image_unsupported_type"},
        {picture("empty.png", {}), "project_image_empty"},
        {picture("huge.png", too_large), "project_image_too_large"},
        {picture("photo.png", test::jpeg_bytes(8, 8)), "project_image_content_mismatch"},
        {picture("giant.png", test::png_header_only(5000, 5000)), "project_image_dimensions"},
        // Only a file the open dialog answered is read.
        {picture("elsewhere.png", test::png_bytes(8, 8), false), "project_image_unreadable"},
        {outside() / "missing.png", "project_image_unreadable"},
    };
    for (const auto& r : refusals) {
        const auto text = err("set_user_avatar", {{"file_path", r.path.string()}});
        // The code and the type are compared, while the wording of the message is left free.
        EXPECT_EQ(json::parse(text)["field"], r.field) << r.path;
        EXPECT_EQ(json::parse(text)["type"], "validation") << r.path;
    }
    EXPECT_EQ(ok_json("get_user_avatar"), stored);
}

// Three states in turn: no profile, a profile outside Canada, and the same birth date in Canada.
// Only the last gives a figure, so both the document and its country are read at the time of the
// call.
TEST_F(Profile, TheTfsaRoomReadsTheSavedProfile) {
    sign_in(kSub);
    EXPECT_EQ(ok("get_tfsa_accumulated_limit"), "null");
    ok("save_user_profile", {{"birth_date", "1990-05-02"}, {"country_code", "FR"}});
    EXPECT_EQ(ok("get_tfsa_accumulated_limit"), "null");
    ok("save_user_profile", {{"birth_date", "1990-05-02"}, {"country_code", "CA"}});
    const auto limit = ok_json("get_tfsa_accumulated_limit");
    // Born in 1990, the person turned 18 in 2008, but the account type began in 2009, so the later
    // year counts.
    EXPECT_EQ(limit["eligible_from_year"], 2009);
    // Only the sign is checked, because the total is a sum of yearly limits.
    EXPECT_GT(limit["total_cents"].get<std::int64_t>(), 0);
}
