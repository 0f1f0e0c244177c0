#pragma once

// The demo's convention for service calls: the Subject is a TStringList of "Name=Value"
// lines, which carries the arguments in and the answer ("Result") back. Host and
// plug-ins agree on it; the framework passes the Subject through untouched.

#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/containers/StringList.h>

#include <string>
#include <string_view>

namespace Tavik::Demo {

/// The Subject of a call as the demo's argument list, or nullptr when it is none.
inline Tavik::TStringList* ArgsOf(Tavik::TObject* subject) {
    return dynamic_cast<Tavik::TStringList*>(subject);
}

/// Position of the line "name=..." (name compared without regard to case), or -1.
inline int IndexOfArg(const Tavik::TStringList& args, std::string_view name) {
    for (int i = 0; i < args.Count(); ++i) {
        const std::string& line = args[i];
        const auto equals = line.find('=');
        if (equals != std::string::npos &&
            Tavik::AnsiSameText(std::string_view(line).substr(0, equals), name))
            return i;
    }
    return -1;
}

/// The value of `name`, or `fallback` when there is no such line.
inline std::string ArgValue(const Tavik::TStringList& args, std::string_view name,
                            std::string fallback = {}) {
    const int i = IndexOfArg(args, name);
    return i < 0 ? fallback : args[i].substr(args[i].find('=') + 1);
}

/// Sets `name` to `value`, replacing the line of that name or appending one.
inline void SetArg(Tavik::TStringList& args, std::string_view name, const std::string& value) {
    const std::string line = std::string(name) + "=" + value;
    const int i = IndexOfArg(args, name);
    if (i < 0)
        args.Add(line);
    else
        args.Put(i, line);
}

} // namespace Tavik::Demo
