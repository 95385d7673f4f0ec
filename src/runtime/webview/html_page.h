#pragma once
// What the desktop web view makes of a page: its title, its text as lines, its links and its forms,
// with every address made absolute. Works on any bytes; never throws.
//
// Links and form controls are not part of the text lines (a view shows them as buttons and fields),
// nor is the text of a field's label.
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Web {

struct PageLink {
    std::string text;  // what the link shows, whitespace collapsed
    std::string url;   // absolute
};

// A field of a form: an <input> of a text-like kind (text, email, password, search, tel, url,
// number) or a hidden one.
struct FormField {
    std::string name;
    std::string type;  // lower case; "text" when absent or unknown
    std::string value;
    std::string label;  // the text of its <label>, whitespace collapsed
    std::string placeholder;
    bool Hidden() const { return type == "hidden"; }
    bool Secret() const { return type == "password"; }
};

// A submit control: <button> (type submit or none) or <input type="submit">.
struct FormButton {
    std::string text;
    std::string name;  // sent with its value when not empty, as a browser sends the submitter
    std::string value;
};

struct PageForm {
    std::string method = "get";  // "get" or "post"
    std::string action;          // absolute; the page's own address when the form names none
    std::vector<FormField> fields;
    std::vector<FormButton> buttons;
};

// A submitted form as a browser sends it: GET puts the fields into the action's query (replacing
// it), POST sends them as an application/x-www-form-urlencoded body.
struct FormSubmission {
    std::string method;  // "GET" or "POST"
    std::string url;
    std::string body;  // POST only
};
FormSubmission SubmitForm(const PageForm& form, const FormButton* submitter);

// name=value&... with application/x-www-form-urlencoded escaping (space as "+").
std::string EncodeFormFields(const std::vector<std::pair<std::string, std::string>>& fields);

struct PageModel {
    std::string url;
    long status = 0;    // HTTP status of the page (0 before a reply, after a transport failure)
    std::string error;  // empty when the page loaded; otherwise why not (the page may still show)
    std::string title;
    std::vector<std::string> lines;
    // The lines of elements marked role="alert" (also among `lines`): what the page reports as
    // wrong, such as a refused sign-in.
    std::vector<std::string> alerts;
    std::vector<PageLink> links;
    std::vector<PageForm> forms;
};

// Reads title, text lines and links out of HTML. Scripts and styles are skipped, entities decoded.
PageModel ParseHtmlPage(std::string_view html, const std::string& pageUrl);

// A reference (href, Location) made absolute against the address of the page it came from.
std::string ResolveUrl(const std::string& base, std::string_view reference);

// &amp; &lt; &gt; &quot; &apos; &#39; &#NN; &#xNN; and &nbsp;; anything else stays as written.
std::string DecodeEntities(std::string_view text);

}  // namespace Engine::Web
