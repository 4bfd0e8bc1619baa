#pragma once

namespace tavio::commands {

class Registry;

// The assistant: conversations and their messages, the attachment check, the chat turn, and
// the confirmed or cancelled actions.
void register_chat_commands(Registry& r);

}  // namespace tavio::commands
