// Painting the laid-out UI through the render system's screen-space calls.
#include <string>
#include <string_view>
#include <vector>

#include "runtime/render/render_system.h"
#include "runtime/ui/text_fit.h"
#include "runtime/ui/ui_system.h"

namespace Engine::UI {

namespace {

// Draws each visible laid-out element, in layout order, as flat rectangles, sprites and text. For
// one element, Paint picks the selectable that sets its tint, paints its enabled images and
// labels, then the input field's text on top. Labels are fitted once and the result is kept on the
// component, so an unchanged label is only drawn again. Painting also writes back where text ended
// up: the fitted bounds of labels and the drawn bounds of fields. Paint must start with Layout,
// which also fills the parts read beside the elements.
Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Horizontal and vertical place of an alignment: 0 start, 1 middle, 2 end.
int Column(TextAnchor a) {
    // Relies on the enum counting row by row, three anchors to a row: value 5 is column 2 here and
    // row 1 below.
    return static_cast<int>(a) % 3;
}
int Row(TextAnchor a) {
    return static_cast<int>(a) / 3;
}

Vector2 AnchorPoint(const Rect& r, TextAnchor a) {
    // Half the size times 0, 1 or 2 gives the start, middle or end: with x 100, width 200 and
    // column 2, the point lies at 300, the right edge.
    return {r.x + r.width * 0.5f * static_cast<float>(Column(a)),
            r.y + r.height * 0.5f * static_cast<float>(Row(a))};
}

// A run of a line: text, or an inline sprite.
struct Run {
    // The sprite's name when `sprite` is set. It is a view into the line being split, so that
    // string must outlive the run.
    std::string_view text;
    bool sprite = false;
};

// Splits <sprite name="X"> (quotes optional) out of a line.
void SplitRuns(std::string_view line, std::vector<Run>& out) {
    out.clear();
    while (!line.empty()) {
        const auto open = line.find("<sprite");
        if (open == std::string_view::npos) {
            out.push_back({line});
            return;
        }
        const auto close = line.find('>', open);
        // A tag that is never closed stays in the line and is drawn as plain text.
        if (close == std::string_view::npos) {
            out.push_back({line});
            return;
        }
        if (open > 0) out.push_back({line.substr(0, open)});
        std::string_view tag = line.substr(open, close - open);
        std::string_view name;
        if (const auto eq = tag.find("name="); eq != std::string_view::npos) {
            name = tag.substr(eq + 5);
            if (!name.empty() && name.front() == '"') name.remove_prefix(1);
            // A quoted name ends at its closing quote. An unquoted one runs to the end of the tag,
            // so spaces before the '>' have to be trimmed.
            if (const auto q = name.find('"'); q != std::string_view::npos) name = name.substr(0, q);
            while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        }
        // A tag without a name leaves the line but adds no run, so it takes up no width.
        if (!name.empty()) out.push_back({name, true});
        line.remove_prefix(close + 1);
    }
}

// Lines with inline sprites, each placed by the alignment; `spacing` apart.
void PaintMarkedText(RenderSystem& rs, std::string_view text, const Rect& r, float px, float spacing,
                     Color color, TextAnchor alignment, bool bold) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const auto nl = text.find('\n', start);
        lines.push_back(
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        // Tested after the push, so text ending in a line break still gets a last, empty line that
        // counts in the block's height.
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    const float blockHeight = spacing * static_cast<float>(lines.size());
    float y = r.y + (r.height - blockHeight) * 0.5f * static_cast<float>(Row(alignment));
    std::vector<Run> runs;
    for (std::string_view line : lines) {
        SplitRuns(line, runs);
        float width = 0;
        // The whole line is measured before drawing because its start depends on its width. A
        // sprite counts as a square of the font size, matching the advance below.
        for (const Run& run : runs) width += run.sprite ? px : rs.LineWidth(run.text, px, bold);
        float x = r.x + (r.width - width) * 0.5f * static_cast<float>(Column(alignment));
        for (const Run& run : runs) {
            if (run.sprite) {
                // Sprites are placed by their centre, hence the half steps. The white tint keeps
                // their own colours while the label's alpha still fades them.
                rs.DrawSprite(Sprites::Get(run.text), {x + px / 2, y + spacing / 2}, {px, px},
                              {1, 1, 1, color.a});
                x += px;
            } else {
                // x and y already include the alignment, so each run is drawn from its upper left
                // corner.
                rs.DrawText(run.text, {x, y}, px, color, TextAnchor::UpperLeft, bold);
                x += rs.LineWidth(run.text, px, bold);
            }
        }
        y += spacing;
    }
}

bool HasSprite(std::string_view text) {
    return text.find("<sprite") != std::string_view::npos;
}

// Lays the label out again when its text, size or rect changed since the last frame.
const Text::Fitted& Fit(RenderSystem& rs, const Text& label, const Rect& r, float px) {
    Text::Fitted& f = label.fitted;
    // The rect's position, the colour and the alignment are not compared: they are applied while
    // painting, so moving or fading a label needs no new fit.
    if (f.source == label.text && f.width == r.width && f.height == r.height && f.px == px &&
        f.bold == label.bold)
        return f;
    const bool bold = label.bold;
    const TextMetrics metrics{
        [&rs, bold](std::string_view line, float size) { return rs.LineWidth(line, size, bold); },
        [&rs, bold](float size) { return rs.LineSpacing(size, bold); }};
    // The minimum is scaled like the font size. With fontSize 40, no minimum set and px 20, it is
    // 40 * 0.6 * 20 / 40 = 12. PaintLabel has already ruled out a fontSize of zero, which would
    // divide by zero here.
    const float minPx =
        (label.minFontSize > 0 ? label.minFontSize : label.fontSize * 0.6f) * (px / label.fontSize);
    FittedText fitted = FitText(metrics, label.text, r.width, r.height, px, minPx);
    f.source = label.text;
    f.width = r.width;
    f.height = r.height;
    f.px = px;
    f.bold = bold;
    f.lines = std::move(fitted.lines);
    f.linesPx = fitted.px;
    // A plain text is one texture: its own size is what the frame shows.
    f.size =
        HasSprite(f.lines) ? Vector2{fitted.width, fitted.height} : rs.MeasureText(f.lines, f.linesPx, bold);
    return f;
}

void PaintLabel(RenderSystem& rs, const Text& label, const Rect& r, float px, Color color) {
    if (label.text.empty() || px < 1 || label.fontSize <= 0) {
        // Cleared so that a label with nothing to draw doesn't keep the bounds of its earlier
        // text.
        label.fitted.bounds = {};
        return;
    }
    const Text::Fitted& f = Fit(rs, label, r, px);
    const Vector2 anchor = AnchorPoint(r, label.alignment);
    // Steps back from the anchor by the aligned share of the size: with the anchor at 300, a width
    // of 80 and column 2, the box starts at 220 and ends at the anchor.
    label.fitted.bounds = {anchor.x - f.size.x * 0.5f * static_cast<float>(Column(label.alignment)),
                           anchor.y - f.size.y * 0.5f * static_cast<float>(Row(label.alignment)), f.size.x,
                           f.size.y};
    // Tested only after the fit, so a label with a transparent colour still has current bounds.
    if (color.a <= 0) return;
    if (HasSprite(f.lines))
        PaintMarkedText(rs, f.lines, r, f.linesPx, rs.LineSpacing(f.linesPx, label.bold), color,
                        label.alignment, label.bold);
    else
        rs.DrawText(f.lines, anchor, f.linesPx, color, label.alignment, label.bold);
}

// An input field's one line, as typed.
void PaintText(RenderSystem& rs, std::string_view text, const Rect& r, float px, Color color,
               TextAnchor alignment, bool bold) {
    if (text.empty() || px < 1 || color.a <= 0) return;
    rs.DrawText(text, AnchorPoint(r, alignment), px, color, alignment, bold);
}

void PaintImage(RenderSystem& rs, const Image& image, Rect r, Color tint) {
    if (image.fillAmount <= 0 || tint.a <= 0 || r.width <= 0 || r.height <= 0) return;
    // A partial fill draws the sprite into the filled part of the rect.
    if (image.fillAmount < 1) {
        if (image.fillMethod == Image::FillMethod::Horizontal) {
            r.width *= image.fillAmount;
        } else {
            // The other fill keeps the bottom edge: at 0.25 of a height of 100, h is 25 and the
            // top moves down by 75.
            const float h = r.height * image.fillAmount;
            r.y += r.height - h;
            r.height = h;
        }
    }
    if (image.sprite.empty())
        rs.FillRect({r.x, r.y}, {r.width, r.height}, tint);
    else
        rs.DrawSprite(Sprites::Get(image.sprite), r.Center(), {r.width, r.height}, tint, image.rotation);
}

// What a field shows: a dot per character of a password.
std::string Shown(const InputField& field, std::string_view text) {
    if (field.contentType != InputField::ContentType::Password) return std::string(text);
    std::string dots;
    // Skips UTF-8 continuation bytes, so a two-byte character gives one dot. A dot itself takes
    // three bytes, so offsets into the field's text don't hold in the result.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) dots += "\xE2\x80\xA2";  // U+2022
    return dots;
}

}  // namespace

// The text (or placeholder), an input method's composition at the caret, underlined, and the
// blinking caret.
void UISystem::PaintField(RenderSystem& rs, const InputField& field, const Element& e) {
    const float pad = 16 * e.scale;
    const Rect inner{e.rect.x + pad, e.rect.y, e.rect.width - 2 * pad, e.rect.height};
    const float px = field.fontSize * e.scale;
    const bool focused = field.IsFocused();
    if (field.text.empty() && !focused) {
        Color c = field.placeholderColor;
        c.a *= e.alpha;
        PaintText(rs, field.placeholder, inner, px, c, TextAnchor::MiddleLeft, false);
        field.drawnBounds = {inner.x, inner.y, rs.LineWidth(field.placeholder, px), inner.height};
        return;
    }
    Color c = field.textColor;
    c.a *= e.alpha;
    // The stored caret may lie past the end of the text, and substr would throw on such a start.
    const std::size_t caret = std::min(field.caretPosition, field.text.size());
    // Split at the caret before masking, since the caret is a byte offset into the real text, not
    // into the dots.
    const std::string before = Shown(field, std::string_view(field.text).substr(0, caret));
    const std::string after = Shown(field, std::string_view(field.text).substr(caret));
    const std::string& composing = focused ? composition_ : std::string();
    const TextMetrics metrics{[&rs](std::string_view line, float size) { return rs.LineWidth(line, size); },
                              [&rs](float size) { return rs.LineSpacing(size); }};
    // A text wider than the field: a focused one scrolls to keep the caret in view, another is
    // shortened in the middle (a long e-mail keeps both ends).
    std::size_t caretAt = before.size() + composing.size();
    const std::string full = before + composing + after;
    const std::string shown = focused ? FitFieldLine(metrics, full, caretAt, inner.width, px)
                                      : ShortenMiddle(metrics, full, inner.width, px);
    PaintText(rs, shown, inner, px, c, TextAnchor::MiddleLeft, false);
    field.drawnBounds = {inner.x, inner.y, rs.LineWidth(shown, px), inner.height};
    if (!focused) return;
    // Takes the composition off the caret's offset to find where it begins: caret 7 with 3
    // composed bytes leaves 4. The inner min stops the unsigned subtraction from wrapping when
    // scrolling has left less than the composition before the caret.
    const std::string_view shownBefore = std::string_view(shown).substr(
        0, std::min(shown.size(), caretAt - std::min(caretAt, composing.size())));
    const float top = inner.y + (inner.height - px) / 2;
    const float caretX = inner.x + (shownBefore.empty() ? 0 : rs.MeasureText(shownBefore, px, false).x);
    float end = caretX;
    if (!composing.empty()) {
        end += rs.MeasureText(composing, px, false).x;
        // At least one pixel thick, so small text keeps its underline.
        rs.FillRect({caretX, top + px * 0.95f}, {end - caretX, std::max(1.0f, px / 18)}, c);
    }
    // Drawn at `end`, after any composition, and at `caretX` when there is none.
    if (CaretVisible()) rs.FillRect({end, top + px * 0.1f}, {std::max(1.0f, px / 16), px * 0.8f}, c);
}

void UISystem::Paint(RenderSystem& rs) {
    const std::vector<Element>& elements = Layout();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        if (e.alpha <= 0) continue;
        const std::vector<Part>& parts = parts_[i].Parts();
        const Selectable* selectable = nullptr;
        const InputField* field = nullptr;
        // The first enabled selectable decides both the tint and the field; a field behind another
        // selectable on the same object is not painted.
        for (const Part& p : parts)
            if (p.kind == Part::Kind::Selectable && p.component->Enabled() && !selectable) {
                selectable = static_cast<const Selectable*>(p.component);
                field = p.field ? static_cast<const InputField*>(selectable) : nullptr;
            }
        // White leaves colours unchanged in Multiply. Being disabled is tested before being
        // pressed, so it wins when both hold.
        Color stateTint{1, 1, 1, 1};
        // Its own flag and the CanvasGroups from it up, as Selectable::IsInteractable reads them.
        if (selectable && !(selectable->interactable && e.groupsAllowInput))
            stateTint = selectable->disabledTint;
        else if (selectable && selectable->IsPressed())
            stateTint = selectable->pressedTint;

        for (const Part& p : parts) {
            if (p.kind != Part::Kind::Graphic || !p.component->Enabled()) continue;
            const auto* g = static_cast<const Graphic*>(p.component);
            Color tint = g->color;
            tint.a *= e.alpha;
            // Only images take the state tint; labels keep their own colour, faded by the
            // element's alpha.
            if (p.image) {
                PaintImage(rs, *static_cast<const Image*>(g), e.rect, Multiply(tint, stateTint));
            } else if (p.text) {
                const auto* text = static_cast<const Text*>(g);
                PaintLabel(rs, *text, e.rect, text->fontSize * e.scale, tint);
            }
        }
        if (field) PaintField(rs, *field, e);
    }
}

}  // namespace Engine::UI
