// Where Bedrock's AWS credentials come from when the profile keeps none of its own: the standard
// environment variables, then the shared credentials and configuration files of the active
// profile. Nothing else is consulted: no credential process, no instance-metadata or container
// endpoint, no single sign-on cache.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/sigv4.hpp"

namespace tavio::ai::aws {

// Reads an environment variable (replaceable in tests); nullopt when unset.
using Env = std::function<std::optional<std::string>(const char* name)>;
Env process_env();

// AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY (with AWS_SESSION_TOKEN when set); else the
// profile AWS_PROFILE ("default" when unset) of AWS_SHARED_CREDENTIALS_FILE (~/.aws/credentials),
// then of AWS_CONFIG_FILE (~/.aws/config, where it is "[profile NAME]" or "[default]").
// nullopt when none of them holds both keys.
std::optional<net::sigv4::Credentials> default_chain(const Env& env);

// The keys of one profile of an INI-style AWS file; nullopt when the section or a key is missing.
std::optional<net::sigv4::Credentials> profile_keys(std::string_view file_text, std::string_view section);

}  // namespace tavio::ai::aws
