// Wallet pages are read by the desktop web view's model: any bytes must give a page model.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/webview/html_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const Engine::Web::PageModel page = Engine::Web::ParseHtmlPage(html, "http://127.0.0.1:8787/a/b?c=d");
    for (const auto& link : page.links) (void)Engine::Web::ResolveUrl(link.url, html.substr(0, 64));
    // Every form can be sent, by each of its buttons or by Enter.
    for (const auto& form : page.forms) {
        (void)Engine::Web::SubmitForm(form, nullptr);
        for (const auto& button : form.buttons) (void)Engine::Web::SubmitForm(form, &button);
    }
    return 0;
}
