#pragma once
// A live engine with a 1920x1080 view (one view pixel per reference pixel) and helpers that drive
// the UI through the injected input of real frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace UiTest {

// Writes what reaches its object into a shared journal, tagged with its name.
class Probe : public Engine::Component {
public:
    Probe(std::vector<std::string>& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
    void OnPointerDown(const Engine::PointerEventData&) override { journal_.push_back(tag_ + ":down"); }
    void OnPointerUp(const Engine::PointerEventData&) override { journal_.push_back(tag_ + ":up"); }

private:
    std::vector<std::string>& journal_;
    std::string tag_;
};

class UITest : public TestSupport::EngineTest {
protected:
    UITest() {
        Engine::Input::Reset();
        Engine::UI::SetViewSize(1920, 1080);
    }
    ~UITest() override { Engine::Input::Reset(); }

public:
    void Frame(int frames = 1) { runtime().StepFrames(frames); }
    void TapAt(float x, float y) {
        Engine::UI::InjectPointerDown(x, y);
        Engine::UI::InjectPointerUp(x, y);
        Frame();
    }
    void Tap(const Engine::GameObject& element) {
        Engine::UI::InjectTap(element);
        Frame();
    }
    // A button that writes "<name>:click" into the journal.
    Engine::UI::Button* JournalButton(Engine::GameObject* parent, const std::string& name,
                                      const Engine::UI::Placement& at) {
        Engine::UI::Button* b = Engine::UI::CreateButton(parent, name, name, at);
        b->onClick.AddListener([this, name] { journal.push_back(name + ":click"); });
        return b;
    }
    static Engine::UI::Placement At(float x, float y, float w, float h) {
        Engine::UI::Placement p;
        p.anchor = {0, 0};
        p.pivot = {0, 0};
        p.position = {x, y};
        p.size = {w, h};
        return p;
    }

    std::vector<std::string> journal;
};

}  // namespace UiTest
