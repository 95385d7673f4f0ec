/*
 * Carries the wallet settings into the scene and starts the client that uses them. Awake publishes
 * the component as Instance before calling Init, so the settings can be reached while the client
 * starts. Init registers the secrets for masking and then creates the client on a child object.
 */
#include "wallet/zinnets_init.h"

#include "platform/log.h"
#include "wallet/zinnets.h"
#include "wallet/zinnets_session.h"

namespace ZinnetsSDK {

ZinnetsInit* ZinnetsInit::Instance = nullptr;
Zinnets* ZinnetsInit::instance = nullptr;

ZinnetsInit::ZinnetsInit(const ZinnetsConfig& config)
    : APP_ID(config.APP_ID),
      APP_KEY(config.APP_KEY),
      SERVER_API_TOKEN(config.SERVER_API_TOKEN),
      ETHEREUM_ADDRESS(config.ETHEREUM_ADDRESS),
      environment(config.environment),
      useAutoapproval(config.useAutoapproval),
      addresses(config.addresses) {}

void ZinnetsInit::Awake() {
    gameObject().DontDestroyOnLoad();
    Instance = this;
    Init();
}

void ZinnetsInit::OnDestroy() {
    // A newer component may have taken over Instance; destroying the older one must not clear it.
    if (Instance != this) return;
    Instance = nullptr;
    instance = nullptr;
}

void ZinnetsInit::Init() {
    // Masked before anything can log a body or header that carries them.
    Engine::Logging::AddSecret(APP_KEY);
    Engine::Logging::AddSecret(SERVER_API_TOKEN);
    ZinnetsSession::ProtectKeys();
    if (APP_ID.empty()) Engine::Debug::LogError("Zinnets App Id is empty");
    if (APP_KEY.empty()) Engine::Debug::LogError("Zinnets App key is empty");
    if (SERVER_API_TOKEN.empty()) Engine::Debug::LogError("Zinnets Server Token key is empty");
    Engine::GameObject* object = Engine::CreateObject("Zinnets", &gameObject());
    object->DontDestroyOnLoad();
    Zinnets* client = object->AddComponent<Zinnets>();
    // Set before the client's own Init runs.
    instance = client;
    client->Init();
}

}  // namespace ZinnetsSDK
