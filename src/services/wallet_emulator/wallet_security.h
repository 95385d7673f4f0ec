#pragma once
// Small security helpers shared by the wallet emulator's ledger, API and pages.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Calvora::Services::WalletDetail {

// Lower-case hex of `bytes` bytes from the OpenSSL generator. Hex keeps every token safe inside a
// deep-link query, which the client splits on "?", "&" and "=" after unescaping.
std::string RandomHex(std::size_t bytes);

// Lower-case hex SHA-256. Tokens are stored only as their digest, so a copied database file does not
// hand out working credentials.
std::string Sha256Hex(std::string_view text);

// Constant-time equality of two secrets of any length (their digests are compared).
bool SecretsEqual(std::string_view a, std::string_view b);

std::string HtmlEscape(std::string_view text);

// Percent-encodes everything but unreserved characters (RFC 3986).
std::string UrlEncode(std::string_view text);

// "0x" followed by 40 hex digits, compared in lower case.
bool IsAccountAddress(std::string_view text);
std::string LowerAscii(std::string_view text);

// ISO 8601 UTC, e.g. "2024-05-01T12:00:00Z".
std::string IsoTime(std::int64_t unixSeconds);

// Grouped thousands: 1234567 -> "1,234,567".
std::string FormatAmount(std::int64_t amount);

}  // namespace Calvora::Services::WalletDetail
