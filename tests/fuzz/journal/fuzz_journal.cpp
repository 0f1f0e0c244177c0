// Reads any bytes as a start-up journal, then checks what must hold for every text: what is
// read is written back as a text that reads as the same, padding changes nothing, and any
// names, the input's own bytes among them, survive a write and a read.

#include "fuzz/FuzzCheck.h"
#include <tavik/server/StartupJournal_i.h>

#include <cstdint>
#include <string>
#include <string_view>

using namespace Tavik;

namespace {

using TavikFuzz::Check;

bool Same(const TJournalContent& a, const TJournalContent& b) {
    return a.Skipped == b.Skipped && a.Loading == b.Loading;
}

void CheckWrittenReadsBack(const TJournalContent& content) {
    const std::string text = JournalText(content);
    TJournalContent back;
    Check(ParseJournalText(text, back), "a written journal reads");
    Check(Same(back, content), "a written journal reads as what was written");
    // An entry rewritten in place over a longer one is padded with line feeds.
    Check(ParseJournalText(text + std::string(text.size() % 7 + 1, '\n'), back) && Same(back, content),
          "padding changes nothing");
    Check(!ParseJournalText(std::string_view(text).substr(0, text.size() - 1), back),
          "a journal cut short in its last line is refused");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TJournalContent content;
    if (ParseJournalText(text, content)) {
        for (const std::string& name : content.Skipped)
            Check(!name.empty(), "a skipped package has a name");
        CheckWrittenReadsBack(content);
    } else {
        Check(content.Skipped.empty() && content.Loading.empty(), "a refused text gives nothing");
    }

    // Names made of the input's bytes, cut at its zero bytes: the last one loads.
    TJournalContent made;
    std::size_t from = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != '\0')
            continue;
        if (at > from)
            made.Skipped.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
    if (!made.Skipped.empty()) {
        made.Loading = made.Skipped.back();
        made.Skipped.pop_back();
    }
    CheckWrittenReadsBack(made);
    return 0;
}
