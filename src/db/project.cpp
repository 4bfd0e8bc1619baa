#include "db/project.hpp"

namespace tavio::db::project {

Result<std::vector<std::string>> get_project_names_funded_by_account(Connection& conn, std::int64_t account_id) {
    auto st = TRY(conn.prepare(
        "SELECT DISTINCT p.name FROM project_contributions c JOIN projects p ON p.id = c.project_id "
        "WHERE c.account_id = ?1 ORDER BY p.name"));
    st.bind(1, account_id);
    return st.all([](const Row& r) { return r.get<std::string>(0); });
}

}  // namespace tavio::db::project
