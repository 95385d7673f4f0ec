/*
 * Builds the HUD of the playing scene and wires it up. BuildGameHud makes the elements from back
 * to front, hands them to the menu manager, hides those that must wait for their moment and
 * returns the handles the scene needs. Small components beside it react on their own: one shows
 * the totals when the game state becomes GameOver, one turns keys and lost focus into pausing, and
 * one keeps the resume digit in step with its countdown.
 */
#include "scenes/game_hud.h"

#include "flow/game_controller.h"
#include "platform/input.h"
#include "platform/popups.h"
#include "scenes/count_down_timer.h"
#include "scenes/hud_cues.h"
#include "scenes/icons.h"
#include "screens/result_totals.h"

namespace Calvora::Scenes {

namespace {
using Engine::Vector2;

constexpr Engine::Color kWhite{1, 1, 1, 1};
constexpr Engine::Color kInk{0.12f, 0.12f, 0.12f, 1};
constexpr Engine::Color kDim{0, 0, 0, 0.5f};
constexpr Engine::Color kCaption{1, 1, 1, 0.7f};
constexpr int kPauseSortingOrder = 9500;

// Shows its object's children only once the run is over: the totals panel.
class ShowOnGameOver : public Engine::Component {
public:
    // A child of this object, never the object itself: hiding that would run OnDisable and end the
    // listening.
    Engine::GameObject* panel = nullptr;
    void OnEnable() override {
        // Runs at each state change, so leaving GameOver hides the panel again.
        listening_ += Trundlo::GameController::OnGameStateChanged.Subscribe([this](Trundlo::GameState s) {
            if (panel) panel->SetActive(s == Trundlo::GameState::GameOver);
        });
    }
    void OnDisable() override { listening_.Release(); }

private:
    Engine::Subscriptions listening_;
};

// The pause button's other ways in: P, the back key while playing, and the window losing focus or
// being minimised while playing. On the pause panel P and the back key resume, as its button does.
class PauseBindings : public Engine::Component {
public:
    // Clicked instead of resuming directly, so a key does just what the button's listeners do.
    // When null, the keys only pause.
    Engine::UI::Button* resume = nullptr;

    void Update() override {
        const bool key = Engine::Input::GetKeyDown(Engine::Input::Key::P) || Engine::UI::BackKeyDown();
        if (!key || !Trundlo::GameController::_instance) return;
        // Read once, and after the test for a controller, so that one key press cannot pause and
        // resume in the same frame.
        const Trundlo::GameState state = Trundlo::GameController::CurrentGameState();
        if (state == Trundlo::GameState::InGame)
            Trundlo::GameController::PauseGame();
        else if (state == Trundlo::GameState::Paused && resume)
            resume->Click();
    }
    void OnApplicationFocus(bool focused) override {
        // Only losing focus acts: coming back does not resume, so the player returns to the pause
        // panel. Outside InGame nothing happens.
        if (!focused && Playing()) Trundlo::GameController::PauseGame();
    }
    void OnApplicationPause(bool paused) override {
        if (paused && Playing()) Trundlo::GameController::PauseGame();
    }

private:
    static bool Playing() {
        return Trundlo::GameController::_instance &&
               Trundlo::GameController::CurrentGameState() == Trundlo::GameState::InGame;
    }
};

// The digit of the resume countdown's image: 3, 2, 1, then the go image.
class ResumeCountDownDigit : public Engine::Component {
public:
    const Trundlo::ResumeCountDown* countDown = nullptr;
    Engine::UI::Text* label = nullptr;

    // Also shown on enabling, so the panel does not open with the digit of the last countdown.
    void OnEnable() override { Show(); }
    void Update() override { Show(); }

private:
    void Show() {
        // Writes the text only when the image has changed. `shown` starts at -1, so image 0 is
        // written the first time.
        if (!countDown || !label || shown == countDown->spriteIndex) return;
        static constexpr const char* kDigits[] = {"3", "2", "1", "GO"};
        shown = countDown->spriteIndex;
        // Image 3 gives "GO"; an index outside the four gives an empty label instead of reading
        // past the array.
        label->text = shown >= 0 && shown < 4 ? kDigits[shown] : "";
    }
    int shown = -1;
};

// Counts per resume countdown image: 4 a frame, so each of 3, 2 and 1 stays 236 / 4 + 1 = 60
// frames, a second at 60 frames per second; the game plays again in frame 181.
constexpr float kResumeCountPerImage = 236;

// A HUD badge whose first child is its text, as the menu manager reads it.
Engine::GameObject* Badge(Engine::GameObject* canvas, const char* name, Vector2 position, const char* icon) {
    // Anchored to the top left corner, with `position` as the offset from it. A null `icon` leaves
    // the picture out and starts the text at 30 instead of 110.
    Engine::UI::Image* badge = Engine::UI::CreateImage(
        canvas, name, Engine::UI::PlaceAt({0, 0}, position, {300, 96}, {0, 0}), "HudBadge");
    // Must stay ahead of the icon and of what callers add, such as the "km" unit, to remain the
    // first child.
    Engine::UI::CreateText(&badge->gameObject(), "Value", "0",
                           Engine::UI::PlaceAt({0, 0.5f}, {icon ? 110.0f : 30.0f, 0}, {180, 80}, {0, 0.5f}),
                           56, kWhite, Engine::TextAnchor::MiddleLeft);
    if (icon)
        Engine::UI::CreateImage(&badge->gameObject(), "Icon",
                                Engine::UI::PlaceAt({0, 0.5f}, {52, 0}, {64, 64}), icon);
    return &badge->gameObject();
}
}  // namespace

// The order of creation matters here: within a canvas, later elements lie above earlier ones, both
// for drawing and for taps.
GameHud BuildGameHud() {
    using namespace Engine::UI;
    GameHud hud;
    Engine::GameObject* canvas = CreateCanvas("GameHud", 0);
    canvas->AddComponent<Engine::Navigation::Screen>("Game");

    // The input area is made first so every other element lies above it.
    Button* inputArea = CreateInputArea(canvas, "InputArea");
    hud.input = inputArea->gameObject().AddComponent<Trundlo::InputHandler>();
    // A plain pointer for the listener to copy: `hud` is a local, so capturing it by reference
    // would leave the listener with a dead variable.
    Trundlo::InputHandler* input = hud.input;
    inputArea->onClick.AddPersistentListener([input] { input->OnTap(); });

    // Over the world, under everything else of the HUD.
    Image* flash = CreateImage(canvas, "PickupFlash", Engine::UI::Stretched(), "", kWhite);
    // It covers the whole canvas and lies above the input area, so it would otherwise take the
    // taps meant for the auto.
    flash->raycastTarget = false;
    flash->gameObject().SetActive(false);
    // On the canvas and not on the flash, which is inactive between flashes and would stop the
    // component with it.
    canvas->AddComponent<PickupFlash>()->flash = flash;

    Engine::GameObject* kms = Badge(canvas, "Kms", {40, 30}, nullptr);
    CreateText(kms, "Unit", "km", Engine::UI::PlaceAt({1, 0.5f}, {-24, 0}, {80, 60}, {1, 0.5f}), 40, kWhite,
               Engine::TextAnchor::MiddleRight);
    Engine::GameObject* coins = Badge(canvas, "Coins", {370, 30}, "CoinIcon");

    Button* pauseButton = CreateButton(
        canvas, "PauseButton", "II", Engine::UI::PlaceAt({1, 0}, {-40, 30}, {110, 110}, {1, 0}), "PauseIcon");

    Image* banner = CreateImage(canvas, "PowerUpBanner",
                                Engine::UI::PlaceAt({0.5f, 0}, {0, 200}, {700, 140}, {0.5f, 0}), "Button");
    CreateText(&banner->gameObject(), "Text", "", Engine::UI::Stretched(), 72, kInk);

    // The pause panel lies on a dimming backdrop in a canvas of its own, drawn over the ad banner
    // (9000) and under the popups (10000), so the whole scene behind it is dimmed.
    Engine::GameObject* pauseCanvas = CreateCanvas("PauseOverlay", kPauseSortingOrder);
    Image* pauseDim = CreateImage(pauseCanvas, "PauseDim", Engine::UI::Stretched(), "", kDim);
    Text* faster = CreateText(canvas, "SpeedBanner", "Faster!",
                              Engine::UI::PlaceAt({0.5f, 0}, {0, 330}, {900, 150}, {0.5f, 0.5f}), 110,
                              {1, 0.84f, 0.2f, 1});
    faster->bold = true;
    faster->gameObject().SetActive(false);
    // On the canvas because the banner itself starts inactive.
    canvas->AddComponent<SpeedStepBanner>()->banner = &faster->gameObject();

    // A child of the dimming backdrop, so switching the backdrop shows or hides both.
    Image* pausePanel = CreateImage(&pauseDim->gameObject(), "PausePanel",
                                    Engine::UI::PlaceAt({0.5f, 0.5f}, {0, 0}, {900, 700}), "Panel");
    CreateText(&pausePanel->gameObject(), "Title", "Paused",
               Engine::UI::PlaceAt({0.5f, 0}, {0, 80}, {800, 120}, {0.5f, 0}), 80, kInk);
    Button* resume = CreateButton(&pausePanel->gameObject(), "Resume", "Resume",
                                  Engine::UI::PlaceAt({0.5f, 0}, {0, 300}, {520, 130}), "Button");
    // Home and Exit share a row under Resume: their places are 280 apart and each is 240 wide,
    // which leaves a gap of 40 and spans 520, the width of Resume.
    Button* home = CreateButton(&pausePanel->gameObject(), "Home", "Home",
                                Engine::UI::PlaceAt({0.5f, 0}, {-140, 480}, {240, 120}), "ButtonBlue");
    Button* exit = CreateButton(&pausePanel->gameObject(), "Exit", "Exit",
                                Engine::UI::PlaceAt({0.5f, 0}, {140, 480}, {240, 120}), "ButtonRed");
    Button* settings = CreateButton(&pausePanel->gameObject(), "Settings", "Settings",
                                    Engine::UI::PlaceAt({0.5f, 0}, {0, 615}, {520, 100}), "ButtonBlue");

    Image* countImage = CreateImage(canvas, "ResumeCountDown",
                                    Engine::UI::PlaceAt({0.5f, 0.5f}, {0, 0}, {260, 260}), "CountThree");
    hud.resumeCountDown = countImage->gameObject().AddComponent<Trundlo::ResumeCountDown>();
    // In the same order as the digits in ResumeCountDownDigit, since both are picked by
    // spriteIndex.
    hud.resumeCountDown->sprites = {"CountThree", "CountTwo", "CountOne", "CountGo"};
    hud.resumeCountDown->image = countImage;
    hud.resumeCountDown->maxCountDownTimer = kResumeCountPerImage;
    // Made before the digit so that the digit is drawn over it.
    Image* backdrop = CreateImage(&countImage->gameObject(), "Backdrop",
                                  Engine::UI::PlaceAt({0.5f, 0.5f}, {0, 0}, {220, 220}), "CountBackdrop");
    backdrop->raycastTarget = false;
    Text* digit = CreateText(&countImage->gameObject(), "Digit", "3", Engine::UI::Stretched(), 150, kWhite);
    // Sits on the image that is switched on and off, so it runs only during a resume countdown.
    auto* digitShown = countImage->gameObject().AddComponent<ResumeCountDownDigit>();
    digitShown->countDown = hud.resumeCountDown;
    digitShown->label = digit;

    // Draws nothing, as its colour has no alpha; it is there for the menu manager, which is handed
    // it as its panel for the main menu.
    Image* mainMenuPanel = CreateImage(canvas, "MainMenuPanel", Engine::UI::Stretched(), "", {0, 0, 0, 0});
    Image* countDownPanel = CreateImage(canvas, "CountDownPanel",
                                        Engine::UI::PlaceAt({0.5f, 0.5f}, {0, 0}, {320, 320}), "CountTwo");
    countDownPanel->raycastTarget = false;
    Text* countLabel =
        CreateText(&countDownPanel->gameObject(), "Count", "3", Engine::UI::Stretched(), 160, kWhite);
    hud.countDown = countDownPanel->gameObject().AddComponent<Trundlo::CountDown>();
    // Belongs on the panel itself, because it hides its own object when the count ends.
    auto* timer = countDownPanel->gameObject().AddComponent<CountDownTimer>();
    timer->countDown = hud.countDown;
    timer->label = countLabel;

    // The totals of the run, shown after the crash above the game-over choices.
    Engine::GameObject* result = CreateElement(canvas, "Result", Engine::UI::Stretched());
    // On the full-screen parent, which stays active; its `panel` is set further down, once the
    // card is complete.
    result->AddComponent<ShowOnGameOver>();
    Image* resultPanel = CreateImage(
        result, "ResultPanel", Engine::UI::PlaceAt({0.5f, 0}, {0, 30}, {1400, 210}, {0.5f, 0}), "ResultCard");
    resultPanel->raycastTarget = false;
    Engine::GameObject* card = &resultPanel->gameObject();
    // Adds one column to the card and returns its value text. With a null `sprite` the picture is
    // drawn from `icon`; with a sprite, `icon` is ignored, as for COINS.
    const auto column = [&](int index, const char* caption, Icon icon, const char* sprite) {
        // Centres four columns on the card: indexes 0 to 3 give -525, -175, 175 and 525, and 4
        // times 350 is the card's width of 1400. A fifth column would need other numbers.
        const float x = -525.0f + 350.0f * static_cast<float>(index);
        // The picture sits 105 left of the column's centre and the texts 45 right of it, with the
        // caption above the value.
        Image* picture = CreateImage(
            card, caption, Engine::UI::PlaceAt({0.5f, 0.5f}, {x - 105, -8}, {96, 96}), sprite ? sprite : "");
        picture->raycastTarget = false;
        if (!sprite) DrawIcon(*picture, icon);
        CreateText(card, "Caption", caption, Engine::UI::PlaceAt({0.5f, 0.5f}, {x + 45, -50}, {210, 40}), 28,
                   kCaption);
        return CreateText(card, "Value", "0", Engine::UI::PlaceAt({0.5f, 0.5f}, {x + 45, 18}, {210, 84}), 64,
                          kWhite);
    };
    Text* totalKms = column(0, "KM", Icon::Distance, nullptr);
    // Each column names its text "Value"; this one and the coins' get names of their own so they
    // can be told apart.
    totalKms->gameObject().SetName("TotalKms");
    Text* totalCoins = column(1, "COINS", Icon::Distance, "CoinIcon");
    totalCoins->gameObject().SetName("TotalCoins");
    // On the always active parent: the card itself wakes only with the crash it reports.
    auto* totals = result->AddComponent<Trundlo::ResultTotals>();
    totals->scoreText = column(2, "SCORE", Icon::Score, nullptr);
    totals->bestText = column(3, "BEST", Icon::Best, nullptr);
    Image* newBest =
        CreateImage(card, "NewBest", Engine::UI::PlaceAt({0.5f, 1}, {0, 0}, {340, 66}), "NewBest");
    newBest->raycastTarget = false;
    CreateText(&newBest->gameObject(), "Text", "New best!", Engine::UI::Stretched(), 44, kInk);
    // Hidden until the totals, which are given this object, have a new best to show.
    newBest->gameObject().SetActive(false);
    totals->newBest = &newBest->gameObject();
    // The finish flag beside the card, hidden by a notification that hands over a callback.
    Image* gameOverImage =
        CreateImage(card, "GameOverImage", Engine::UI::PlaceAt({0, 0.5f}, {-75, 0}, {110, 110}));
    gameOverImage->raycastTarget = false;
    DrawIcon(*gameOverImage, Icon::FinishFlag);
    result->GetComponent<ShowOnGameOver>()->panel = card;
    // Hidden only after its contents are made; from then on ShowOnGameOver switches it with the
    // game state.
    resultPanel->gameObject().SetActive(false);

    Image* notice =
        CreateImage(canvas, "Notification", Engine::UI::PlaceAt({0.5f, 0.5f}, {0, 0}, {1000, 420}), "Panel");
    hud.notification = notice->gameObject().AddComponent<Calvora::Notification>();
    hud.notification->_message =
        CreateText(&notice->gameObject(), "Message", "",
                   Engine::UI::PlaceAt({0.5f, 0}, {0, 60}, {900, 200}, {0.5f, 0}), 44, kInk);
    // The two buttons are placed 340 apart and are 280 wide, which leaves a gap of 60 between
    // them.
    hud.notification->confirmButton = CreateButton(
        &notice->gameObject(), "Ok", "OK", Engine::UI::PlaceAt({0.5f, 1}, {-170, -90}, {280, 110}), "Button");
    hud.notification->quitButton =
        CreateButton(&notice->gameObject(), "Close", "Close",
                     Engine::UI::PlaceAt({0.5f, 1}, {170, -90}, {280, 110}), "ButtonRed");
    // Starts hidden; the scene reaches it through `hud.notification`, and the menu manager has the
    // same pointer.
    notice->gameObject().SetActive(false);

    // On the canvas, so its keys are heard even while the pause button is hidden.
    canvas->AddComponent<PauseBindings>()->resume = resume;
    Engine::GameObject* menuObject = Engine::CreateObject("MenuManager", canvas);
    auto* menu = menuObject->AddComponent<Trundlo::MenuManager>();
    // The badge is handed over, not its text: the menu manager looks for the text as the first
    // child.
    menu->kms = kms;
    menu->coins = coins;
    menu->inputHandler = inputArea;
    menu->pauseButton = pauseButton;
    // The backdrop, not the panel inside it; otherwise the dimming would stay when the panel goes.
    menu->pausePanel = &pauseDim->gameObject();
    menu->resumeButton = resume;
    menu->exitButton = exit;
    menu->homeButton = home;
    menu->settingsButton = settings;
    menu->resumeCountDown = &countImage->gameObject();
    menu->powerupNotificationPanel = &banner->gameObject();
    menu->totalKMS = totalKms;
    menu->totalCoins = totalCoins;
    menu->mainMenuPanel = mainMenuPanel;
    menu->countDownPanel = countDownPanel;
    // The same card that ShowOnGameOver switches, so both act on one object.
    menu->gameOverPanel = resultPanel;
    menu->gameOverImage = &gameOverImage->gameObject();
    menu->notificationScript = hud.notification;
    hud.menu = menu;
    hud.resultPanel = &resultPanel->gameObject();

    // The playing HUD waits for InGame: a fresh scene is already in StartMenu, so no state change
    // hides it before the start countdown.
    kms->SetActive(false);
    coins->SetActive(false);
    pauseButton->gameObject().SetActive(false);
    inputArea->gameObject().SetActive(false);
    // These three wait for their moment; the menu manager holds a pointer to each of them.
    pauseDim->gameObject().SetActive(false);
    countImage->gameObject().SetActive(false);
    countDownPanel->gameObject().SetActive(false);
    // The pointers in the result belong to objects of the scene, so they are good only while those
    // objects live.
    return hud;
}

}  // namespace Calvora::Scenes
