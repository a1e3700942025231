#pragma once
#include <string>
#include <string_view>

namespace velloscape::gate {

// Adds a session token that the proxy then accepts. The empty text is never
// added: a request that carries no token would pass with it.
void add_session_token(std::string token);
// True when the token is in the set (exact byte equality); never for the empty
// text.
bool is_session_token_valid(std::string_view token);
// The `invalidate_token` command: removes the token; an absent token is no error.
void invalidate_token(std::string_view token);

}  // namespace velloscape::gate
