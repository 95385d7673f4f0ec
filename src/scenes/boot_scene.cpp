#include "scenes/boot_scene.h"

#include "ads_store/ad_manager.h"
#include "bridge/keld_bridge.h"
#include "platform/engine.h"
#include "scenes/main_menu.h"
#include "screens/settings_popup.h"
#include "screens/soundtrack.h"
#include "services/ads/local_ads.h"
#include "wallet/zinnets_init.h"

namespace Calvora::Scenes {

namespace {
// The store's Zinnet packs: product id "<namespace>.<name>" credits that many Zinnets.
constexpr const char* kStoreNamespace = "com.calvora.trundlo";
const std::vector<std::string> kPackNames{"smallzinnets", "mediumzinnets", "largezinnets"};
const std::vector<std::int32_t> kPackZinnets{100, 550, 1200};
}  // namespace

void RegisterBootScene(const BootOptions& options) {
    Engine::SceneManager::Register("Boot", [options] {
        Engine::CreateObject("ZinnetsInit")->AddComponent<ZinnetsSDK::ZinnetsInit>(options.wallet);

        Engine::GameObject* bridgeObject = Engine::CreateObject("KeldBridge");
        bridgeObject->SetActive(false);
        auto* bridge = bridgeObject->AddComponent<KeldBridge>();
        bridge->vantaroTitleId = options.titleId;
        bridge->deauthorizeByDefault = options.deauthorizeByDefault;
        bridge->storeNamespace = kStoreNamespace;
        bridge->itemNames = kPackNames;
        bridge->itemPrices = kPackZinnets;
        bridgeObject->SetActive(true);

        // The ads client first: the ad manager asks for its ads as it wakes.
        Engine::GameObject* adsObject = Engine::CreateObject("LocalAds");
        adsObject->DontDestroyOnLoad();
        adsObject->AddComponent<Services::LocalAds>();
        Engine::GameObject* adManagerObject = Engine::CreateObject("AdManager");
        adManagerObject->DontDestroyOnLoad();
        adManagerObject->AddComponent<AdManager>();

        BuildMainMenu();
        // The music and the settings keys, for the life of the process.
        Engine::GameObject* soundtrack = Engine::CreateObject("Soundtrack");
        soundtrack->DontDestroyOnLoad();
        soundtrack->AddComponent<Trundlo::Soundtrack>();
        soundtrack->AddComponent<Trundlo::SettingsKeys>();
        Engine::SceneManager::LoadScene("Empty");
    });
}

}  // namespace Calvora::Scenes
