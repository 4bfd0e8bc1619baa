// The application's command table, in registration order by domain.
#include "commands/mod.hpp"

namespace tavio::commands {

const Registry& registry() {
    static const Registry table = [] {
        Registry r;
        register_all(r);
        return r;
    }();
    return table;
}

void register_all(Registry& r) {
    // Each domain adds its commands here as it lands.
    (void)r;
}

}  // namespace tavio::commands
