// The AI provider settings commands: read the choice, save and check OpenAI or AWS credentials,
// test the connection, clear the credentials.
#pragma once

namespace tavio::commands {

class Registry;

void register_settings_commands(Registry& r);

}  // namespace tavio::commands
