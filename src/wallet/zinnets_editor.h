#pragma once
// The code-entry panel of development runs: the developer pastes a refresh token shown by the
// wallet's access-token page and confirms it (the button or Enter), or cancels (the button, or the
// back key once the field is left). The field has focus when the panel opens. Created from the
// resource template "ZinnetsEditor".
#include <string>

#include "platform/object.h"
#include "platform/ui.h"

namespace ZinnetsSDK {

class ZinnetsEditor : public Engine::Component {
public:
    // Where the developer pastes the refresh token.
    Engine::UI::InputField* codeInput = nullptr;

    // Hands the pasted token (surrounding whitespace dropped) to the client and closes the panel.
    void AuthorizeTapped();
    // Closes the panel.
    void CancelTapped();

    void Start() override;
    void Update() override;

    // The resource template "ZinnetsEditor": a canvas with the code input and the two buttons.
    static const Engine::Prefab& Resource();
};

}  // namespace ZinnetsSDK
