/*
 * Reads the process's RLIMIT_NOFILE for two uses: a message for a load that ran out of
 * descriptors, and a call that lifts the soft limit. Both start from getrlimit, but a failed read
 * only shortens the message, while the raising call throws.
 */
#include <tavik/platform/base/DescriptorLimit_i.h>

#include <tavik/platform/base/SysUtils.h>

#include <sys/resource.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace Tavik {

namespace {

std::string LimitText(rlim_t value) {
    // RLIM_INFINITY is a special value that to_string would print as a huge number.
    return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(value);
}

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

} // namespace

std::string DescriptorShortageText() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return "the process has used up its descriptors (RLIMIT_NOFILE); each loaded package holds one "
               "descriptor open while it is loaded";
    return "the process has used up its descriptors: its limit of open files (RLIMIT_NOFILE) is " +
           LimitText(limit.rlim_cur) + " (soft), " + LimitText(limit.rlim_max) +
           " (hard), and each loaded package holds one descriptor open while it is loaded; raise the soft "
           "limit up to the hard one before the host starts (ulimit -n " +
           LimitText(limit.rlim_max) +
           " in its shell, LimitNOFILE= in a systemd unit) or let the host call "
           "TDynBPLServer::RaiseDescriptorLimit at its start";
}

unsigned long long RaiseDescriptorSoftLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        throw Exception("Cannot read the limit of open files (RLIMIT_NOFILE): " + ErrorText(errno));
    rlim_t target = limit.rlim_max;
    if (target == RLIM_INFINITY) {
        // The kernel refuses an unlimited number of descriptors: its ceiling is fs.nr_open.
        unsigned long long ceiling = 0;
        std::ifstream("/proc/sys/fs/nr_open") >> ceiling;
        // Zero means the file could not be opened or parsed; 1,048,576 then serves as the ceiling.
        if (ceiling == 0)
            ceiling = 1024ULL * 1024ULL;
        target = static_cast<rlim_t>(ceiling);
    }
    // An unlimited soft limit must not return here: it goes on to be set to the finite target. A
    // soft limit already at or above the target is never lowered.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= target)
        return limit.rlim_cur;
    // Only the soft value changes; the hard one goes back as it was read.
    limit.rlim_cur = target;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        throw Exception("Cannot raise the soft limit of open files (RLIMIT_NOFILE) to " + LimitText(target) +
                        ": " + ErrorText(errno));
    return limit.rlim_cur;
}

} // namespace Tavik
