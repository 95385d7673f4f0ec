/*
 * Checks names, login ids and store receipts, and names the error codes. The functions keep no
 * state: each looks at its arguments and returns either success or a Failure with a code, a short
 * title and a detail. The three text checks share PrintableLength, which decodes UTF-8 strictly,
 * and add their own limits on top. The receipt parser checks types first and then whether the
 * purchase can be used.
 */
#include "services/backend/backend_rules.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace Calvora::Services::BackendDetail {

using Engine::Fail;
using Engine::Backend::ErrorCode;

const char* CodeName(ErrorCode code) {
    // There is no default case, so a compiler can warn when a new code lacks a name. The return
    // after the switch covers a value outside the enum.
    switch (code) {
        case ErrorCode::Unknown:
            return "Unknown";
        case ErrorCode::ServiceUnavailable:
            return "ServiceUnavailable";
        case ErrorCode::TitleIdNotSet:
            return "TitleIdNotSet";
        case ErrorCode::NotLoggedIn:
            return "NotLoggedIn";
        case ErrorCode::InvalidParameter:
            return "InvalidParameter";
        case ErrorCode::AccountNotFound:
            return "AccountNotFound";
        case ErrorCode::PlayerNotFound:
            return "PlayerNotFound";
        case ErrorCode::InvalidDisplayName:
            return "InvalidDisplayName";
        case ErrorCode::CatalogUnavailable:
            return "CatalogUnavailable";
        case ErrorCode::CatalogVersionNotFound:
            return "CatalogVersionNotFound";
        case ErrorCode::ItemNotFound:
            return "ItemNotFound";
        case ErrorCode::ItemNotForSale:
            return "ItemNotForSale";
        case ErrorCode::WrongPrice:
            return "WrongPrice";
        case ErrorCode::InsufficientFunds:
            return "InsufficientFunds";
        case ErrorCode::ItemInstanceNotFound:
            return "ItemInstanceNotFound";
        case ErrorCode::ItemNotConsumable:
            return "ItemNotConsumable";
        case ErrorCode::NotEnoughUses:
            return "NotEnoughUses";
        case ErrorCode::ReceiptValidationUnavailable:
            return "ReceiptValidationUnavailable";
        case ErrorCode::InvalidReceipt:
            return "InvalidReceipt";
        case ErrorCode::ReceiptAlreadyRedeemed:
            return "ReceiptAlreadyRedeemed";
        case ErrorCode::InvalidReplay:
            return "InvalidReplay";
        case ErrorCode::ScoreNotVerified:
            return "ScoreNotVerified";
        case ErrorCode::VerificationUnavailable:
            return "VerificationUnavailable";
    }
    return "Unknown";
}

namespace {

// Counts UTF-8 code points; empty when the text is not UTF-8 or holds a control character.
std::optional<int> PrintableLength(const std::string& text) {
    int count = 0;
    // Each pass decodes one character and moves i past it. The bytes C3 A9 give extra 1 and point
    // 3, then (3 << 6) | 0x29 = 0xE9, so two bytes count as one character.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = lead;
        if (lead < 0x80) {
            // Tab, newline and the other ASCII controls end here, as does DEL.
            if (lead < 0x20 || lead == 0x7F) return std::nullopt;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, point = lead & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) with no lead before it ends here, as do the bytes
            // from 0xF8 up.
            return std::nullopt;
        }
        // A character cut off by the end of the text is refused before the loop below reads past
        // it. A lone C3 as the last byte has i + 1 equal to the size.
        if (i + extra >= text.size() && extra > 0) return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates, beyond Unicode and C1 controls are refused.
        static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // The number of extra bytes picks the smallest value that needs that length. C0 AF decodes
        // to 0x2F, below 0x80, so it is refused and a slash has only one accepted spelling.
        if (point < kMinimum[extra] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF ||
            (point >= 0x80 && point < 0xA0))
            return std::nullopt;
        i += extra + 1;
        ++count;
    }
    return count;
}

}  // namespace

// The encoding is checked first, because the length and the messages after it make sense only for
// valid text.
Outcome<> CheckDisplayName(const std::string& name) {
    const auto length = PrintableLength(name);
    if (!length)
        return Fail(Failure{ErrorCode::InvalidDisplayName, "Invalid display name",
                            "a display name must be UTF-8 text without control characters"});
    // The limits count code points, not bytes: five accented letters of two bytes each have length
    // 5.
    if (*length < kMinDisplayName || *length > kMaxDisplayName)
        return Fail(Failure{ErrorCode::InvalidDisplayName, "Invalid display name",
                            "a display name must be " + std::to_string(kMinDisplayName) + " to " +
                                std::to_string(kMaxDisplayName) + " characters long; '" + name + "' has " +
                                std::to_string(*length)});
    // front and back need a non-empty name. The minimum length above ensures that as long as
    // kMinDisplayName is at least 1.
    if (name.front() == ' ' || name.back() == ' ')
        return Fail(Failure{ErrorCode::InvalidDisplayName, "Invalid display name",
                            "a display name must not begin or end with a space"});
    return {};
}

Outcome<> CheckStatisticName(const std::string& name) {
    const auto length = PrintableLength(name);
    // The limit here is in bytes, unlike that of display names. An empty name has a valid length
    // of 0, so it needs its own test.
    if (name.empty() || !length || name.size() > kMaxStatisticName)
        return Fail(Failure{ErrorCode::InvalidParameter, "Invalid statistic name",
                            "a statistic name must be 1 to " + std::to_string(kMaxStatisticName) +
                                " bytes of printable text"});
    return {};
}

// The limit is in bytes, and the size is tested before the text is scanned. The word in what only
// names the id in the error.
Outcome<> CheckLoginId(const std::string& id, const char* what) {
    if (id.empty() || id.size() > kMaxLoginId || !PrintableLength(id))
        return Fail(Failure{ErrorCode::InvalidParameter, std::string("Invalid ") + what,
                            std::string("the ") + what + " must be 1 to " + std::to_string(kMaxLoginId) +
                                " bytes of printable text"});
    return {};
}

Outcome<StorePurchase> ParseStorePurchase(const std::string& receiptJson) {
    using nlohmann::json;
    const auto invalid = [](std::string detail) {
        return Fail(Failure{ErrorCode::InvalidReceipt, "Invalid receipt", std::move(detail)});
    };
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // line tests.
    const json root = json::parse(receiptJson, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return invalid("the purchase data is not a JSON object");
    StorePurchase purchase;
    // Returns false only for a wrong type. A missing or null member counts as fine and leaves the
    // field at its default; whether the field was needed is decided further down.
    const auto text = [&](const char* key, std::string& out) {
        auto it = root.find(key);
        if (it == root.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    if (!text("orderId", purchase.orderId) || !text("packageName", purchase.packageName) ||
        !text("productId", purchase.productId) || !text("purchaseToken", purchase.purchaseToken))
        return invalid("orderId, packageName, productId and purchaseToken must be strings");
    if (auto it = root.find("purchaseTime"); it != root.end() && !it->is_null()) {
        // Only JSON integers pass; 5.0 is a floating-point number and is refused.
        if (!it->is_number_integer()) return invalid("purchaseTime must be a whole number");
        purchase.purchaseTime = it->get<std::int64_t>();
    }
    if (auto it = root.find("purchaseState"); it != root.end() && !it->is_null()) {
        if (!it->is_number_integer()) return invalid("purchaseState must be a whole number");
        purchase.purchaseState = it->get<std::int32_t>();
    }
    // These tests come after all members are read, because a missing member passes the type checks
    // above without complaint.
    if (purchase.productId.empty()) return invalid("the purchase data names no productId");
    if (purchase.OrderKey().empty())
        return invalid("the purchase data has neither orderId nor purchaseToken");
    // State 0 is the only one accepted as completed; a receipt with state 1 is refused, and the
    // number appears in the reason.
    if (purchase.purchaseState != 0)
        return invalid("the purchase is not completed (purchaseState " +
                       std::to_string(purchase.purchaseState) + ")");
    return purchase;
}

}  // namespace Calvora::Services::BackendDetail
