/*
 * Turns HTML into a flat page model of title, lines, links, forms and alerts, and turns a
 * filled-in form back into a request. ParseHtmlPage goes through the text once and hands text and
 * tags to a Builder, whose flags decide where text is collected; block tags end the current line.
 * No element tree is built, so missing or crossed end tags never stop the parse. Entities are
 * decoded and addresses made absolute on the way in, so SubmitForm needs only the stored form and
 * the button pressed.
 */
#include "runtime/webview/html_page.h"

#include <cctype>
#include <cstdint>
#include <optional>

namespace Engine::Web {

namespace {

// These limits bound the size of the model. What goes beyond them is dropped without an error and
// the parse goes on.
constexpr std::size_t kMaxLines = 10000;
constexpr std::size_t kMaxLinks = 1000;

char Lower(char c) {
    // tolower is undefined for negative values, which bytes of UTF-8 text can be where char is
    // signed.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// A fixed list, so the locale has no influence and bytes of UTF-8 characters are not taken for
// spaces.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    // Zero, surrogates and values past the Unicode range become U+FFFD, the replacement character,
    // so the output stays valid UTF-8.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For example U+20AC becomes E2 82 AC: the top 4 bits give 2, the next 6 give 02 and the
        // last 6 give 2C.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Collapses runs of whitespace to one space and trims the ends.
std::string Collapse(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (IsSpace(c)) {
            // The space is only remembered here and written before the next visible character. One
            // at the start is never remembered and one at the end never written, so " a \n b "
            // gives "a b".
            space = !out.empty();
        } else {
            if (space) out.push_back(' ');
            space = false;
            out.push_back(c);
        }
    }
    return out;
}

constexpr std::size_t kMaxForms = 100;
constexpr std::size_t kMaxControls = 200;  // fields and buttons of one form
constexpr std::size_t kMaxAttributes = 32;

struct Tag {
    std::string name;  // lower case
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;  // names lower case, values decoded

    // The value of an attribute; empty when absent.
    std::string Attribute(std::string_view attribute) const {
        // If an attribute is repeated the first one counts. An absent and an empty attribute look
        // alike here; Has tells them apart.
        for (const auto& [key, value] : attributes)
            if (key == attribute) return value;
        return {};
    }
    bool Has(std::string_view attribute) const {
        for (const auto& entry : attributes)
            if (entry.first == attribute) return true;
        return false;
    }
};

// Parses the tag starting at text[at] == '<'; returns the index after its '>' (quotes respected).
std::size_t ReadTag(std::string_view text, std::size_t at, Tag& tag) {
    // Each loop below checks the end of the text before it reads, so a tag cut off at any point is
    // still returned with what was read.
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-')) {
        tag.name.push_back(Lower(text[i]));
        ++i;
    }
    while (i < text.size() && text[i] != '>') {
        // Skipping slashes here lets "<br/>" end like "<br>".
        if (IsSpace(text[i]) || text[i] == '/') {
            ++i;
            continue;
        }
        // A stray "=" leaves this name empty. Its value is still read, so that the loop moves on,
        // and the pair is then dropped.
        std::string attribute;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>') {
            attribute.push_back(Lower(text[i]));
            ++i;
        }
        while (i < text.size() && IsSpace(text[i])) ++i;
        std::string value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && IsSpace(text[i])) ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                // A ">" between quotes belongs to the value and does not end the tag. A quote that
                // is never closed takes the rest of the text.
                const char quote = text[i++];
                while (i < text.size() && text[i] != quote) value.push_back(text[i++]);
                if (i < text.size()) ++i;
            } else {
                while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') value.push_back(text[i++]);
            }
        }
        // Attributes over the limit are read past but not stored, so the end of the tag is still
        // found. Decoding waits until the value is complete, so an encoded quote cannot end it
        // early.
        if (!attribute.empty() && tag.attributes.size() < kMaxAttributes)
            tag.attributes.emplace_back(std::move(attribute), DecodeEntities(value));
    }
    return i < text.size() ? i + 1 : text.size();
}

// Input kinds a person types into; hidden ones travel with the form unseen.
bool IsFieldType(const std::string& type) {
    static const char* const kTypes[] = {"text", "email", "password", "search",
                                         "tel",  "url",   "number",   "hidden"};
    for (const char* known : kTypes)
        if (type == known) return true;
    return false;
}

// Tags at which the current line ends, both when they open and when they close. Others, such as
// "b" or "span", leave the line running.
bool IsBlock(const std::string& name) {
    static const char* const kBlocks[] = {
        "p",       "div",    "br",   "li",    "ul",   "ol",    "h1",   "h2",        "h3",     "h4",
        "h5",      "h6",     "tr",   "table", "form", "label", "main", "section",   "header", "footer",
        "article", "button", "body", "head",  "html", "hr",    "pre",  "blockquote"};
    for (const char* block : kBlocks)
        if (name == block) return true;
    return false;
}

// What must be remembered from one tag to the next. The page is held by reference and has to
// outlive the builder.
struct Builder {
    explicit Builder(PageModel& model) : page(model) {}
    PageModel& page;
    std::string line;
    std::string title;
    bool inTitle = false;
    bool inLink = false;
    std::string linkHref;
    std::string linkText;
    // The open form (an index into page.forms), if any; nested forms are ignored as browsers do.
    std::optional<std::size_t> form;
    // An open <label>: its text, its "for" and the fields made inside it.
    bool inLabel = false;
    std::string labelText;
    std::string labelFor;
    std::size_t labelFirstField = 0;
    // An open submit <button>.
    bool inButton = false;
    FormButton button;
    // Field ids, for <label for=...>: form, field index, id.
    struct FieldId {
        // Indexes and not pointers, because the vectors may move their elements as they grow.
        std::size_t form;
        std::size_t field;
        std::string id;
    };
    std::vector<FieldId> ids;
    // Labels whose field comes later: id, text.
    std::vector<std::pair<std::string, std::string>> laterLabels;
    // An open <button> that submits nothing: its text is shown by no one.
    bool keepButton = false;
    // An open element with role="alert": its tag and the first of its lines.
    std::string alertTag;
    std::size_t alertFirstLine = 0;

    void AlertTag(const Tag& tag) {
        if (!tag.closing && alertTag.empty() && Builder::LowerText(tag.Attribute("role")) == "alert") {
            // Ends the line before the alert, so that text in front of it is not counted as part
            // of it.
            Flush();
            alertTag = tag.name;
            alertFirstLine = page.lines.size();
        } else if (tag.closing && !alertTag.empty() && tag.name == alertTag) {
            // The last line of the alert is still being collected and has to be stored before the
            // copy. The lines are copied, so they stay in page.lines as well.
            Flush();
            for (std::size_t i = alertFirstLine; i < page.lines.size() && page.alerts.size() < kMaxLines; ++i)
                page.alerts.push_back(page.lines[i]);
            alertTag.clear();
        }
    }

    void Flush() {
        std::string text = Collapse(line);
        line.clear();
        // Lines with only whitespace are not stored.
        if (!text.empty() && page.lines.size() < kMaxLines) page.lines.push_back(std::move(text));
    }
    void Text(std::string_view raw) {
        const std::string text = DecodeEntities(raw);
        // Text goes to one place, and the first open one in this order takes it. So the text of
        // titles, buttons, labels and links does not appear in page.lines.
        if (inTitle) {
            title += text;
        } else if (inButton) {
            button.text += text;
        } else if (inLabel) {
            labelText += text;
        } else if (inLink) {
            linkText += text;
        } else {
            line += text;
        }
    }
    PageForm* OpenForm() { return form ? &page.forms[*form] : nullptr; }
    // Fields and buttons share one limit per form.
    bool Room(const PageForm& f) const { return f.fields.size() + f.buttons.size() < kMaxControls; }

    void FormTag(const Tag& tag, const std::string& pageUrl) {
        if (tag.closing) {
            form.reset();
            return;
        }
        if (form || page.forms.size() >= kMaxForms) return;
        PageForm f;
        // A method other than post, or none, counts as get. The lower-case form kept here is what
        // SubmitForm compares with.
        f.method = LowerText(tag.Attribute("method")) == "post" ? "post" : "get";
        const std::string action = tag.Attribute("action");
        // A form without an action submits to the page's own address.
        f.action = action.empty() ? pageUrl : ResolveUrl(pageUrl, action);
        page.forms.push_back(std::move(f));
        form = page.forms.size() - 1;
    }
    void InputTag(const Tag& tag) {
        PageForm* f = OpenForm();
        // Inputs outside an open form are ignored, since nothing could submit them.
        if (!f || tag.closing || !Room(*f)) return;
        std::string type = LowerText(tag.Attribute("type"));
        if (type == "submit") {
            const std::string value = tag.Attribute("value");
            // Without a value attribute the button reads "Submit" but sends an empty value. With
            // one, the shown text is collapsed and the value is sent as written.
            f->buttons.push_back(
                {tag.Has("value") ? Collapse(value) : "Submit", tag.Attribute("name"), value});
            return;
        }
        if (type.empty() || !IsFieldType(type)) {
            // Unknown kinds are text fields to a browser; choices and files are not ours to show.
            if (type == "checkbox" || type == "radio" || type == "file" || type == "image" ||
                type == "reset" || type == "button")
                return;
            type = "text";
        }
        f->fields.push_back(
            {tag.Attribute("name"), type, tag.Attribute("value"), "", tag.Attribute("placeholder")});
        // A label may come before or after its field. The id is noted for labels that follow, and
        // labels already read are tried at once; a label once set is not replaced.
        if (const std::string id = tag.Attribute("id"); !id.empty()) {
            ids.push_back({*form, f->fields.size() - 1, id});
            for (const auto& [labelled, text] : laterLabels)
                if (labelled == id && f->fields.back().label.empty()) f->fields.back().label = text;
        }
    }
    void LabelTag(const Tag& tag) {
        if (!tag.closing) {
            inLabel = true;
            labelText.clear();
            labelFor = tag.Attribute("for");
            // Fields from this index on are made inside the label. It is 0 with no open form, so a
            // form opened within the label counts from its first field.
            labelFirstField = OpenForm() ? OpenForm()->fields.size() : 0;
            return;
        }
        if (!inLabel) return;
        inLabel = false;
        const std::string text = Collapse(labelText);
        // A "for" decides alone: fields inside such a label are not labelled by nesting.
        if (!labelFor.empty()) {
            bool found = false;
            for (const FieldId& id : ids)
                if (id.id == labelFor && page.forms[id.form].fields[id.field].label.empty()) {
                    page.forms[id.form].fields[id.field].label = text;
                    found = true;
                }
            // No unlabelled field with this id has been seen yet, so the text waits for InputTag.
            if (!found && laterLabels.size() < kMaxControls) laterLabels.emplace_back(labelFor, text);
            return;
        }
        // If the form had two fields when the label opened, those at index 2 and later get its
        // text, unless they have a label already.
        if (PageForm* f = OpenForm())
            for (std::size_t i = labelFirstField; i < f->fields.size(); ++i)
                if (f->fields[i].label.empty()) f->fields[i].label = text;
    }
    void ButtonTag(const Tag& tag) {
        if (!tag.closing) {
            const std::string type = LowerText(tag.Attribute("type"));
            inButton = true;
            // A button without a type submits, as in browsers. Outside a form, or with another
            // type, its text is collected but dropped at the end tag.
            keepButton = OpenForm() && (type.empty() || type == "submit");
            button = FormButton{"", tag.Attribute("name"), tag.Attribute("value")};
            return;
        }
        if (!inButton) return;
        inButton = false;
        if (!keepButton) return;
        button.text = Collapse(button.text);
        // The form is looked up again because it may have been closed since the button opened.
        if (PageForm* f = OpenForm(); f && Room(*f)) f->buttons.push_back(std::move(button));
    }

    static std::string LowerText(std::string text) {
        for (char& c : text) c = Lower(c);
        // Collapsing also trims, so " POST " compares equal to "post".
        return Collapse(text);
    }
};

// The index of the colon after a scheme, or 0 if there is none. "https:" gives 5; "/a:b" gives 0
// because it starts with no letter, and "a/b:c" because a slash cannot be part of a scheme.
std::size_t SchemeLength(std::string_view url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return i;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// Removes "." and ".." steps of a path (RFC 3986, 5.2.4).
std::string RemoveDotSegments(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    bool trailingSlash = false;
    // The "<=" lets a path that ends in a slash produce one last empty segment. It is kept, so
    // "/a/b/" holds a, b and an empty part and gets its final slash back when joined.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        trailingSlash = false;
        if (segment == "..") {
            // A ".." with nothing left to remove is ignored, so the path cannot climb above the
            // root.
            if (!out.empty()) out.pop_back();
            // A path that ends in a dot step names a directory: "/a/b/.." becomes "/a/", while in
            // "/a/b/../c" the c clears this again and gives "/a/c".
            trailingSlash = true;
        } else if (segment == ".") {
            trailingSlash = true;
        } else if (!segment.empty() || slash == std::string_view::npos) {
            out.emplace_back(segment);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i) result += "/";
        result += out[i];
    }
    if (trailingSlash && (result.empty() || result.back() != '/')) result += "/";
    return result;
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        const std::size_t semi = text.find(';', i);
        // With no semicolon within ten characters this is an ordinary "&", as in "a & b".
        if (semi == std::string_view::npos || semi - i > 10) {
            out.push_back('&');
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        bool known = true;
        if (name == "amp")
            out.push_back('&');
        else if (name == "lt")
            out.push_back('<');
        else if (name == "gt")
            out.push_back('>');
        else if (name == "quot")
            out.push_back('"');
        else if (name == "apos")
            out.push_back('\'');
        else if (name == "nbsp")
            out.push_back(' ');
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            known = !digits.empty();
            for (char c : digits) {
                const int d = std::isdigit(static_cast<unsigned char>(c))           ? c - '0'
                              : hex && std::isxdigit(static_cast<unsigned char>(c)) ? Lower(c) - 'a' + 10
                                                                                    : -1;
                // The range is checked before each further digit, so cp cannot overflow: at most
                // 0x10FFFF times 16 plus 15 fits in 32 bits. A last digit may still go past the
                // range, which AppendUtf8 replaces.
                if (d < 0 || cp > 0x10FFFF) {
                    known = false;
                    break;
                }
                // For "&#x41;" the digits give 4, then 4 * 16 + 1 = 65, the letter A.
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            if (known) AppendUtf8(out, cp);
        } else {
            known = false;
        }
        if (!known) {
            // Only the "&" is written and i stays, so the rest follows as ordinary text and an
            // unknown entity comes out unchanged.
            out.push_back('&');
            continue;
        }
        // The loop's own step then passes the semicolon. Output is not looked at again, so
        // "&amp;lt;" becomes "&lt;" and not "<".
        i = semi;
    }
    return out;
}

std::string ResolveUrl(const std::string& base, std::string_view reference) {
    std::string ref = Collapse(reference);
    if (ref.empty()) return base;
    // A reference with its own scheme is already complete, and this includes schemes other than
    // http.
    if (SchemeLength(ref) > 0) return ref;
    const std::size_t schemeEnd = SchemeLength(base);
    // A base without a scheme offers nothing to resolve against, so the reference is returned as
    // it is.
    if (schemeEnd == 0) return ref;
    // Keeps the scheme and its colon, six characters for https, and takes the host from the
    // reference.
    if (ref.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + ref;
    // Origin: scheme "://" authority.
    std::size_t authorityEnd = base.size();
    if (base.compare(schemeEnd, 3, "://") == 0) {
        authorityEnd = base.find_first_of("/?#", schemeEnd + 3);
        if (authorityEnd == std::string::npos) authorityEnd = base.size();
    } else {
        // A base without "//" has no authority, so only the scheme and colon count as its origin.
        authorityEnd = schemeEnd + 1;
    }
    const std::string origin = base.substr(0, authorityEnd);
    // A search that finds nothing returns the largest possible value, so std::min turns it into
    // the end of the string. The same trick is used further down.
    const std::size_t pathEnd = std::min(base.find_first_of("?#", authorityEnd), base.size());
    const std::string path = base.substr(authorityEnd, pathEnd - authorityEnd);
    // A fragment replaces only the base's fragment and keeps its query; a query, on the next line,
    // keeps only the path.
    if (ref[0] == '#') return base.substr(0, std::min(base.find('#'), base.size())) + ref;
    if (ref[0] == '?') return origin + path + ref;
    const std::size_t refPathEnd = std::min(ref.find_first_of("?#"), ref.size());
    // The query and fragment are set aside so that dots and slashes in them are not treated as
    // path steps.
    const std::string rest = ref.substr(refPathEnd);
    std::string refPath = ref.substr(0, refPathEnd);
    // refPath cannot be empty here, because references starting with "?" or "#" have already
    // returned. With the base path "/a/b" and the reference "c?x=1", "/a/" and "c" are joined and
    // "?x=1" is added back.
    if (refPath[0] != '/') {
        const std::size_t dir = path.rfind('/');
        refPath = (dir == std::string::npos ? "/" : path.substr(0, dir + 1)) + refPath;
    }
    return origin + RemoveDotSegments(refPath) + rest;
}

PageModel ParseHtmlPage(std::string_view html, const std::string& pageUrl) {
    PageModel page;
    page.url = pageUrl;
    Builder b(page);
    std::size_t i = 0;
    // Every branch moves i forward, so the loop ends on any input.
    while (i < html.size()) {
        if (html[i] != '<') {
            const std::size_t next = std::min(html.find('<', i), html.size());
            b.Text(html.substr(i, next - i));
            i = next;
            continue;
        }
        // Must be tested before the general "<!" case, as a comment may contain ">". An unclosed
        // comment takes the rest of the page.
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (i + 1 < html.size() && (html[i + 1] == '!' || html[i + 1] == '?')) {
            const std::size_t end = html.find('>', i);
            i = end == std::string_view::npos ? html.size() : end + 1;
            continue;
        }
        if (i + 1 >= html.size() ||
            !(std::isalpha(static_cast<unsigned char>(html[i + 1])) || html[i + 1] == '/')) {
            b.Text(html.substr(i, 1));  // a lone "<" is text
            ++i;
            continue;
        }
        Tag tag;
        i = ReadTag(html, i, tag);
        // Scripts and styles may contain "<" freely, so the tag reader must not see their
        // contents, and none of it becomes text.
        if (!tag.closing && (tag.name == "script" || tag.name == "style")) {
            // Raw text until the matching end tag.
            const std::string end = "</" + tag.name;
            std::size_t at = i;
            for (;;) {
                at = html.find("</", at);
                if (at == std::string_view::npos) break;
                // The length is checked before any character is compared, so the search does not
                // read past the end.
                bool same = at + end.size() <= html.size();
                for (std::size_t k = 0; same && k < end.size(); ++k) same = Lower(html[at + k]) == end[k];
                if (same) break;
                at += 2;
            }
            if (at == std::string_view::npos) {
                i = html.size();
            } else {
                Tag closing;
                i = ReadTag(html, at, closing);
            }
            continue;
        }
        if (tag.name == "title") {
            b.inTitle = !tag.closing;
            // Leaves before the line handling, so a title does not break the current line.
            continue;
        }
        // Called for the tags that get this far, whatever their name, since the role can stand on
        // different elements.
        b.AlertTag(tag);
        // These branches do not leave the loop: form, label and button are block tags too and must
        // reach the Flush at the end.
        if (tag.name == "form") {
            b.FormTag(tag, pageUrl);
        } else if (tag.name == "input") {
            b.InputTag(tag);
        } else if (tag.name == "label") {
            b.LabelTag(tag);
        } else if (tag.name == "button") {
            b.ButtonTag(tag);
        }
        if (tag.name == "a") {
            if (!tag.closing) {
                b.inLink = true;
                b.linkHref = tag.Attribute("href");
                b.linkText.clear();
            } else if (b.inLink) {
                b.inLink = false;
                // An anchor without an address is not a link and is not kept.
                if (!b.linkHref.empty() && page.links.size() < kMaxLinks)
                    page.links.push_back({Collapse(b.linkText), ResolveUrl(pageUrl, b.linkHref)});
            }
            continue;
        }
        if (IsBlock(tag.name)) b.Flush();
    }
    // A page that ends inside a link still yields that link, and the Flush below saves text not
    // followed by a block tag.
    if (b.inLink && !b.linkHref.empty() && page.links.size() < kMaxLinks)
        page.links.push_back({Collapse(b.linkText), ResolveUrl(pageUrl, b.linkHref)});
    b.Flush();
    page.title = Collapse(b.title);
    return page;
}

std::string EncodeFormFields(const std::vector<std::pair<std::string, std::string>>& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    auto encode = [&out](std::string_view text) {
        for (const char ch : text) {
            // Unsigned, because a negative value would give a wrong index into kHex.
            const auto c = static_cast<unsigned char>(ch);
            if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
                out.push_back(ch);
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                // Works byte by byte: "&" (0x26) becomes %26 and "é" becomes %C3%A9.
                out.push_back('%');
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0x0F]);
            }
        }
    };
    for (const auto& [name, value] : fields) {
        // Every pair writes at least its "=", so `out` is empty only before the first one.
        if (!out.empty()) out.push_back('&');
        encode(name);
        out.push_back('=');
        encode(value);
    }
    return out;
}

FormSubmission SubmitForm(const PageForm& form, const FormButton* submitter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Fields without a name are not sent, while hidden ones are, in page order.
    for (const FormField& field : form.fields)
        if (!field.name.empty()) pairs.emplace_back(field.name, field.value);
    // Only the button that was pressed is sent, after the fields, and only if it has a name.
    if (submitter && !submitter->name.empty()) pairs.emplace_back(submitter->name, submitter->value);
    FormSubmission out;
    if (form.method == "post") {
        out.method = "POST";
        // A POST keeps the query of its action, unlike the GET below.
        out.url = form.action;
        out.body = EncodeFormFields(pairs);
        return out;
    }
    out.method = "GET";
    // The fields replace any query or fragment of the action: "/s?x=1" with q set to a becomes
    // "/s?q=a".
    const std::size_t end = std::min(form.action.find_first_of("?#"), form.action.size());
    out.url = form.action.substr(0, end) + "?" + EncodeFormFields(pairs);
    return out;
}

}  // namespace Engine::Web
