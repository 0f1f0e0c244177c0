/*
 * Writes trace lines for package operations to standard error and remembers, per thread, which
 * package is being worked on. The switch is read from the environment once and then kept; the
 * scope class keeps a stack of packages through the pointers saved in its objects.
 */
#include <tavik/platform/packagefiles/PackageTrace_i.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Tavik {

namespace {

// Text after the number turns tracing off, as in 1x, and so does a number out of range, which
// strtol reports only through errno; hence the reset before the call.
bool ReadTracingVariable() noexcept {
    const char* value = std::getenv("TAVIK_DEBUG_PACKAGES");
    if (value == nullptr || *value == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value, &end, 10);
    return errno == 0 && *end == '\0' && number > 0;
}

// Points at the caller's string without owning it.
thread_local const std::string* TracedPackage = nullptr;

} // namespace

bool PackageTracing() noexcept {
    static const bool on = ReadTracingVariable();
    return on;
}

void TracePackageStep(std::string_view fileName, std::string_view step) noexcept {
    if (!PackageTracing())
        return;
    try {
        const std::size_t cut = fileName.rfind('/');
        const std::string_view name = cut == std::string_view::npos ? fileName : fileName.substr(cut + 1);
        std::string line;
        line.reserve(9 + name.size() + step.size());
        line += "tavik: ";
        line += name;
        line += ": ";
        line += step;
        line += '\n';
        // A write may take only part of the line, so the loop goes on from the first byte not yet
        // written; an interrupted call is repeated.
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    } catch (...) {
        // Tracing must never change what the operation does.
    }
}

TTracedPackageScope::TTracedPackageScope(const std::string& fileName) noexcept : FPrevious(TracedPackage) {
    TracedPackage = &fileName;
}

// Scopes must end in the reverse order of their construction on the same thread, or a stale
// pointer is put back.
TTracedPackageScope::~TTracedPackageScope() {
    TracedPackage = FPrevious;
}

std::string_view TTracedPackageScope::Current() noexcept {
    return TracedPackage != nullptr ? std::string_view(*TracedPackage) : std::string_view();
}

std::string TraceMilliseconds(double milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", milliseconds);
    return text;
}

} // namespace Tavik
