// The projection input: one store read under the lock.
#include "commands/projection.hpp"

#include "commands/registry.hpp"
#include "db/projection.hpp"

namespace tavio::commands {

void register_projection_commands(Registry& r) {
    r.sync_db("get_projection_input", db::projection::get_projection_input);
}

}  // namespace tavio::commands
