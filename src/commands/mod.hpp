/*
 * Declares the call that registers the commands of the application's domains.
 */
#pragma once

#include "commands/registry.hpp"

namespace tavio::commands {

void register_all(Registry& r);

}  // namespace tavio::commands
