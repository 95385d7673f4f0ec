#pragma once
// What the desktop web view makes of a page: its title, its text as lines and its links, with
// every link made absolute. Works on any bytes; never throws.
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Web {

struct PageLink {
    std::string text;  // what the link shows, whitespace collapsed
    std::string url;   // absolute
};

struct PageModel {
    std::string url;
    long status = 0;    // HTTP status of the page (0 before a reply, after a transport failure)
    std::string error;  // empty when the page loaded; otherwise why not (the page may still show)
    std::string title;
    std::vector<std::string> lines;
    std::vector<PageLink> links;
};

// Reads title, text lines and links out of HTML. Scripts and styles are skipped, entities decoded.
PageModel ParseHtmlPage(std::string_view html, const std::string& pageUrl);

// A reference (href, Location) made absolute against the address of the page it came from.
std::string ResolveUrl(const std::string& base, std::string_view reference);

// &amp; &lt; &gt; &quot; &apos; &#39; &#NN; &#xNN; and &nbsp;; anything else stays as written.
std::string DecodeEntities(std::string_view text);

}  // namespace Engine::Web
