#include "gate/login.hpp"

#include "gate/json_reader.hpp"
#include "gate/session_tokens.hpp"
#include "platform/http/client.hpp"
#include "platform/url/percent_encoding.hpp"
#include "platform/url/url.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace velloscape::gate {

namespace {

namespace http = platform::http;
namespace url = platform::url;

// The token of every demo login.
constexpr std::string_view DEMO_SESSION_TOKEN = "demo-session-1";
constexpr std::string_view DEMO_EMAIL = "demo@velloscape.invalid";

// A server that accepts the connection and never answers must not keep the
// login (and the page's spinner) waiting for ever.
constexpr std::chrono::seconds LOGIN_TIME_LIMIT{30};

// An answer is a small JSON document: one that goes on past this is no answer,
// and reading on would let a server fill the memory within the time limit.
constexpr std::uint64_t LOGIN_ANSWER_LIMIT = 1024 * 1024;

const std::string offline_prefix = "Authentication server offline: ";

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    text += alphabet[(n >> 18) & 63];
    text += alphabet[(n >> 12) & 63];
    text += alphabet[(n >> 6) & 63];
    text += alphabet[n & 63];
  }
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += alphabet[(n >> 18) & 63];
    text += alphabet[(n >> 12) & 63];
    text += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

platform::CommandAnswer demo_login() {
  nlohmann::json answer = {
      {"token", DEMO_SESSION_TOKEN},
      {"profile", {{"name", "Demo User"}, {"email", DEMO_EMAIL}, {"ip", "127.0.0.1"}}},
  };
  add_session_token(std::string(DEMO_SESSION_TOKEN));
  return answer;
}

// Reads the rest of the body; the client's error when it breaks off.
boost::asio::awaitable<std::expected<std::string, http::Error>> read_body(http::BodyStream& stream) {
  std::string body;
  while (true) {
    auto piece = co_await stream.next_piece();
    if (!piece) co_return std::unexpected(piece.error());
    if (!*piece) co_return body;
    body += **piece;
  }
}

std::optional<nlohmann::json> parse_json(const std::string& body) {
  auto document = read_json(body);
  if (!document) return std::nullopt;
  return std::move(*document);
}

boost::asio::awaitable<platform::CommandAnswer> server_login(const std::string& auth_server_url) {
  auto parsed = url::parse(auth_server_url);
  if (!parsed) co_return std::unexpected(offline_prefix + "builder error");
  if ((parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty()) {
    co_return std::unexpected(
        offline_prefix +
        http::error_text(http::ErrorKind::builder, parsed->href_without_credentials()));
  }

  http::Request request;
  request.url = parsed->href_without_credentials();
  request.timeout = LOGIN_TIME_LIMIT;
  request.body_limit = LOGIN_ANSWER_LIMIT;
  if (parsed->has_credentials()) {
    // Credentials travel only in the header: never in the request line, a log
    // or an error text.
    std::string user_pass = url::percent_decode(parsed->username) + ":" + url::percent_decode(parsed->password);
    request.headers.push_back({"authorization", "Basic " + base64(user_pass)});
  }

  // A fresh client: no connection is reused from, or left for, anything else.
  http::Client client(http::Client::Options{.pooled = false});
  auto opened = co_await client.open(std::move(request));
  if (!opened) co_return std::unexpected(offline_prefix + opened.error().text);
  auto& stream = **opened;
  int status = stream.head().status;
  auto body = co_await read_body(stream);

  if (status >= 200 && status < 300) {
    if (!body) co_return std::unexpected("Invalid JSON response: " + body.error().text);
    auto document = parse_json(*body);
    if (!document) {
      // The head's URL is the final one, already without user information.
      co_return std::unexpected("Invalid JSON response: " +
                                http::error_text(http::ErrorKind::decode, stream.head().url));
    }
    if (!document->is_object()) co_return std::unexpected(std::string("Authentication server did not return a valid session token."));
    auto token = document->find("token");
    // An empty token would let every request without one through the proxy.
    if (token == document->end() || !token->is_string() ||
        token->get_ref<const std::string&>().empty()) {
      co_return std::unexpected(std::string("Authentication server did not return a valid session token."));
    }
    add_session_token(token->get<std::string>());
    co_return std::move(*document);
  }

  std::optional<nlohmann::json> document;
  if (body) document = parse_json(*body);
  if (!document) document = nlohmann::json{{"message", "Verification failed"}};
  if (document->is_object()) {
    auto message = document->find("message");
    if (message != document->end() && message->is_string()) co_return std::unexpected(message->get<std::string>());
  }
  co_return std::unexpected(std::string("Access denied"));
}

}  // namespace

boost::asio::awaitable<platform::CommandAnswer> login_via_netbird(std::string auth_server_url) {
  // Only the exact word: "Demo" or " demo" is taken as a URL.
  if (auth_server_url == "demo") co_return demo_login();
  co_return co_await server_login(auth_server_url);
}

}  // namespace velloscape::gate
