#include "shell/config.hpp"

namespace tavio::shell {

AppContext build_context() { return AppContext{AppConfig{}}; }

}  // namespace tavio::shell
