/*
 * Runs the panel that takes a pasted refresh token and passes it to the wallet client. Resource
 * builds the template, whose callback lays out the canvas and connects the buttons and the input
 * field to AuthorizeTapped and CancelTapped. Both of those destroy the panel's object, so each
 * panel serves one attempt.
 */
#include "wallet/zinnets_editor.h"

#include "platform/log.h"
#include "wallet/zinnets.h"

namespace ZinnetsSDK {

namespace {
Engine::UI::Placement At(float anchorX, float anchorY, float width, float height) {
    Engine::UI::Placement placement;
    placement.anchor = {anchorX, anchorY};
    placement.size = {width, height};
    return placement;
}

// For "  abc\n" the first kept index is 2 and the last is 4, giving length 3. All-blank text
// returns early, because substr would throw on npos.
std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}
}  // namespace

void ZinnetsEditor::AuthorizeTapped() {
    const std::string token = codeInput ? Trimmed(codeInput->text) : std::string();
    // Registered as a secret before the client receives it, so that logging done while it is used
    // can mask it.
    Engine::Logging::AddSecret(token);
    if (Zinnets::Instance)
        Zinnets::Instance->RefreshTokenReceived(token);
    else
        Engine::Debug::LogError("Zinnets client is missing; the refresh token was not used");
    Engine::Destroy(&gameObject());
}

void ZinnetsEditor::CancelTapped() {
    Engine::Destroy(&gameObject());
}

void ZinnetsEditor::Start() {
    // The field is assigned by the template after the component is added, so a panel made another
    // way may have none.
    if (codeInput) codeInput->ActivateInputField();
}

void ZinnetsEditor::Update() {
    if (Engine::UI::BackKeyDown()) CancelTapped();
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const Engine::Prefab& ZinnetsEditor::Resource() {
    static const Engine::Prefab resource{
        "ZinnetsEditor", [](Engine::GameObject& root) {
            namespace UI = Engine::UI;
            root.AddComponent<UI::Canvas>()->sortingOrder = 100;
            UI::Placement full;
            full.stretch = true;
            UI::Place(root, full);
            auto* panel = root.AddComponent<ZinnetsEditor>();
            UI::CreateText(&root, "Title", "Paste the refresh token from the wallet's access-token page",
                           At(0.5f, 0.3f, 1600, 80), 44);
            panel->codeInput =
                UI::CreateInputField(&root, "CodeInput", "Refresh token", At(0.5f, 0.45f, 1400, 100));
            UI::Button* authorize =
                UI::CreateButton(&root, "AuthorizeButton", "Authorize", At(0.4f, 0.6f, 360, 110));
            UI::Button* cancel = UI::CreateButton(&root, "CancelButton", "Cancel", At(0.6f, 0.6f, 360, 110));
            // Captured by value because these locals are gone when a tap arrives. Each listener
            // checks Get for null before calling the panel.
            const Engine::Ref<ZinnetsEditor> ref(panel);
            authorize->onClick.AddPersistentListener([ref] {
                if (ZinnetsEditor* p = ref.Get()) p->AuthorizeTapped();
            });
            cancel->onClick.AddPersistentListener([ref] {
                if (ZinnetsEditor* p = ref.Get()) p->CancelTapped();
            });
            // The submitted text is ignored, since AuthorizeTapped reads the field itself.
            panel->codeInput->onSubmit.AddPersistentListener([ref](const std::string&) {
                if (ZinnetsEditor* p = ref.Get()) p->AuthorizeTapped();
            });
        }};
    return resource;
}

}  // namespace ZinnetsSDK
