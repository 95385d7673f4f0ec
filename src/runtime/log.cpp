// Log lines go to stderr and to the registered sinks, with every known secret masked first and
// control characters other than line breaks and tabs escaped.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/log.h"
#include "platform/text.h"

namespace Engine {

namespace {
// The one record behind all logging calls. mutex guards every field, and nextId only grows, so the
// id of a removed sink is not handed out again.
struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Logging::Sink>> sinks;
    std::vector<std::string> secrets;
    int nextId = 1;
    bool toStderr = true;
    LogLevel stderrLevel = LogLevel::Info;
};
// Built on first use, so code that runs during static initialisation can already log.
LogState& State() {
    static LogState state;
    return state;
}

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "";
        case LogLevel::Warning:
            return "warning: ";
        case LogLevel::Error:
            return "error: ";
    }
    return "";
}

// The caller must hold s.mutex, since the list of secrets is read here; std::mutex cannot be
// locked twice by one thread, so this function takes no lock itself.
std::string MaskLocked(LogState& s, std::string_view text) {
    std::string out(text);
    for (const std::string& secret : s.secrets) {
        // The search resumes behind the three asterisks just written. In "key=abc;abc" with the
        // secret "abc", the first hit is at 4, the next search starts at 7 and finds 8. A secret
        // made of asterisks would otherwise match its own mask forever.
        for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
            out.replace(at, secret.size(), "***");
    }
    return out;
}

// Masking runs before escaping, because a secret holding a control character would no longer match
// once escaped.
void Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    std::vector<Logging::Sink> sinks;
    std::string line;
    bool toStderr = false;
    {
        std::lock_guard lock(s.mutex);
        // Whatever a caller passes on, no escape sequence reaches a terminal.
        line = Text::EscapeControls(MaskLocked(s, message));
        // The sinks are copied so that they run after the lock is released; a sink may then add or
        // remove sinks without a deadlock.
        for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
        // The minimum level limits stderr alone; sinks get every line, with its level passed
        // separately and no prefix in the text.
        toStderr = s.toStderr && level >= s.stderrLevel;
    }
    if (toStderr) std::fprintf(stderr, "%s%s\n", Prefix(level), line.c_str());
    for (auto& sink : sinks) sink(level, line);
}
}  // namespace

namespace Debug {
void Log(std::string_view message) {
    Write(LogLevel::Info, message);
}
void LogWarning(std::string_view message) {
    Write(LogLevel::Warning, message);
}
void LogError(std::string_view message) {
    Write(LogLevel::Error, message);
}
}  // namespace Debug

namespace Logging {
int AddSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.sinks.emplace_back(s.nextId, std::move(sink));
    return s.nextId++;
}
void RemoveSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [&](const auto& p) { return p.first == id; });
}
void SetStderrLevel(LogLevel minimum) {
    std::lock_guard lock(State().mutex);
    State().stderrLevel = minimum;
}
void SetStderrEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().toStderr = enabled;
}
void AddSecret(std::string_view value) {
    // An empty secret would match at every position, and the loop in MaskLocked would never end.
    if (value.empty()) return;
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // A value is kept once however often it is added, so a single RemoveSecret ends its masking
    // for everyone who added it.
    if (std::find(s.secrets.begin(), s.secrets.end(), value) != s.secrets.end()) return;
    s.secrets.emplace_back(value);
    // Longest first, so a secret that contains another is masked whole.
    std::sort(s.secrets.begin(), s.secrets.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
}
void RemoveSecret(std::string_view value) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase(s.secrets, std::string(value));
}
std::string Mask(std::string_view text) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return MaskLocked(s, text);
}
}  // namespace Logging

LogCapture::LogCapture() {
    // The sink holds this, so the object must stay at its address until the destructor removes the
    // sink. Captured text is already masked and escaped, which is what the searches below compare
    // against.
    id_ = Logging::AddSink([this](LogLevel level, const std::string& text) {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, text});
    });
}
LogCapture::~LogCapture() {
    Logging::RemoveSink(id_);
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}
// An empty text matches any captured line, yet gives false when nothing was captured.
bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& l) { return l.text.find(text) != std::string::npos; });
}
bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) {
        return l.level == level && l.text.find(text) != std::string::npos;
    });
}
std::size_t LogCapture::Count(std::string_view exactText) const {
    std::lock_guard lock(mutex_);
    return std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text == exactText; });
}
void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace Engine
