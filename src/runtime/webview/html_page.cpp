#include "runtime/webview/html_page.h"

#include <cctype>
#include <cstdint>

namespace Engine::Web {

namespace {

constexpr std::size_t kMaxLines = 10000;
constexpr std::size_t kMaxLinks = 1000;

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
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
            space = !out.empty();
        } else {
            if (space) out.push_back(' ');
            space = false;
            out.push_back(c);
        }
    }
    return out;
}

struct Tag {
    std::string name;  // lower case
    bool closing = false;
    std::string href;  // for <a>
};

// Parses the tag starting at text[at] == '<'; returns the index after its '>' (quotes respected).
std::size_t ReadTag(std::string_view text, std::size_t at, Tag& tag) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-')) {
        tag.name.push_back(Lower(text[i]));
        ++i;
    }
    // Attributes, looking only for href.
    while (i < text.size() && text[i] != '>') {
        if (IsSpace(text[i]) || text[i] == '/') {
            ++i;
            continue;
        }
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
                const char quote = text[i++];
                while (i < text.size() && text[i] != quote) value.push_back(text[i++]);
                if (i < text.size()) ++i;
            } else {
                while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') value.push_back(text[i++]);
            }
        }
        if (attribute == "href") tag.href = DecodeEntities(value);
    }
    return i < text.size() ? i + 1 : text.size();
}

bool IsBlock(const std::string& name) {
    static const char* const kBlocks[] = {
        "p",       "div",    "br",   "li",    "ul",   "ol",    "h1",   "h2",        "h3",     "h4",
        "h5",      "h6",     "tr",   "table", "form", "label", "main", "section",   "header", "footer",
        "article", "button", "body", "head",  "html", "hr",    "pre",  "blockquote"};
    for (const char* block : kBlocks)
        if (name == block) return true;
    return false;
}

struct Builder {
    PageModel& page;
    std::string line;
    std::string title;
    bool inTitle = false;
    bool inLink = false;
    std::string linkHref;
    std::string linkText;

    void Flush() {
        std::string text = Collapse(line);
        line.clear();
        if (!text.empty() && page.lines.size() < kMaxLines) page.lines.push_back(std::move(text));
    }
    void Text(std::string_view raw) {
        const std::string text = DecodeEntities(raw);
        if (inTitle) {
            title += text;
            return;
        }
        line += text;
        if (inLink) linkText += text;
    }
};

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
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        trailingSlash = false;
        if (segment == "..") {
            if (!out.empty()) out.pop_back();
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
                if (d < 0 || cp > 0x10FFFF) {
                    known = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            if (known) AppendUtf8(out, cp);
        } else {
            known = false;
        }
        if (!known) {
            out.push_back('&');
            continue;
        }
        i = semi;
    }
    return out;
}

std::string ResolveUrl(const std::string& base, std::string_view reference) {
    std::string ref = Collapse(reference);
    if (ref.empty()) return base;
    if (SchemeLength(ref) > 0) return ref;
    const std::size_t schemeEnd = SchemeLength(base);
    if (schemeEnd == 0) return ref;
    if (ref.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + ref;
    // Origin: scheme "://" authority.
    std::size_t authorityEnd = base.size();
    if (base.compare(schemeEnd, 3, "://") == 0) {
        authorityEnd = base.find_first_of("/?#", schemeEnd + 3);
        if (authorityEnd == std::string::npos) authorityEnd = base.size();
    } else {
        authorityEnd = schemeEnd + 1;
    }
    const std::string origin = base.substr(0, authorityEnd);
    const std::size_t pathEnd = std::min(base.find_first_of("?#", authorityEnd), base.size());
    const std::string path = base.substr(authorityEnd, pathEnd - authorityEnd);
    if (ref[0] == '#') return base.substr(0, std::min(base.find('#'), base.size())) + ref;
    if (ref[0] == '?') return origin + path + ref;
    const std::size_t refPathEnd = std::min(ref.find_first_of("?#"), ref.size());
    const std::string rest = ref.substr(refPathEnd);
    std::string refPath = ref.substr(0, refPathEnd);
    if (refPath[0] != '/') {
        const std::size_t dir = path.rfind('/');
        refPath = (dir == std::string::npos ? "/" : path.substr(0, dir + 1)) + refPath;
    }
    return origin + RemoveDotSegments(refPath) + rest;
}

PageModel ParseHtmlPage(std::string_view html, const std::string& pageUrl) {
    PageModel page;
    page.url = pageUrl;
    Builder b{page, {}, {}, false, false, {}, {}};
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            const std::size_t next = std::min(html.find('<', i), html.size());
            b.Text(html.substr(i, next - i));
            i = next;
            continue;
        }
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
        if (!tag.closing && (tag.name == "script" || tag.name == "style")) {
            // Raw text until the matching end tag.
            const std::string end = "</" + tag.name;
            std::size_t at = i;
            for (;;) {
                at = html.find("</", at);
                if (at == std::string_view::npos) break;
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
            continue;
        }
        if (tag.name == "a") {
            if (!tag.closing) {
                b.inLink = true;
                b.linkHref = tag.href;
                b.linkText.clear();
            } else if (b.inLink) {
                b.inLink = false;
                if (!b.linkHref.empty() && page.links.size() < kMaxLinks)
                    page.links.push_back({Collapse(b.linkText), ResolveUrl(pageUrl, b.linkHref)});
            }
            continue;
        }
        if (IsBlock(tag.name)) b.Flush();
    }
    if (b.inLink && !b.linkHref.empty() && page.links.size() < kMaxLinks)
        page.links.push_back({Collapse(b.linkText), ResolveUrl(pageUrl, b.linkHref)});
    b.Flush();
    page.title = Collapse(b.title);
    return page;
}

}  // namespace Engine::Web
