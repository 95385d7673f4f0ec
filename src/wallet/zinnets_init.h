#pragma once
// The wallet's settings component. When created it keeps its object across scene loads, publishes
// itself as ZinnetsInit::Instance and creates the client: a child object "Zinnets" with the Zinnets
// component. Its settings are given at construction (see ZinnetsConfig for where they come from).
#include <array>
#include <string>

#include "platform/object.h"
#include "wallet/environment.h"
#include "wallet/zinnets_config.h"

namespace ZinnetsSDK {

class Zinnets;

class ZinnetsInit : public Engine::Component {
public:
    ZinnetsInit() = default;
    explicit ZinnetsInit(const ZinnetsConfig& config);

    std::string APP_ID;            // sent as "client_id" and "app_id"
    std::string APP_KEY;           // sent as "client_secret" and "app_key"
    std::string SERVER_API_TOKEN;  // the game's server-side token: guest creation, auto-approval, awards
    std::string ETHEREUM_ADDRESS;  // the game's own funded account, the source of awards
    Environment environment = Environment::production;
    bool useAutoapproval = false;
    // The six base addresses, by environment.
    std::array<WalletAddresses, kEnvironmentCount> addresses;

    // The live settings, read by every wallet call.
    static ZinnetsInit* Instance;

    void Awake() override;
    void OnDestroy() override;
    // Reports empty credentials, then creates the client; creation always goes ahead.
    void Init();

private:
    // The client this component created.
    static Zinnets* instance;
};

}  // namespace ZinnetsSDK
