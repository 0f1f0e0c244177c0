#pragma once

#include <tavik/platform/dialogs/Dialogs.h>

#include <deque>
#include <string>
#include <vector>

namespace TavikTest {

/// Installs itself as the dialog backend for its lifetime, records every box it
/// is shown and answers from scripted queues (empty queue: the dismissing answer).
class DialogRecorder : public Tavik::TDialogBackend {
public:
    struct Box {
        /// "ShowMessage", "MessageDlg", "InputQuery", "OpenFiles", "ShowException", "ShowLoadFailures"
        std::string Kind;
        std::string Text;
    };

    // Previous is declared last, so the boxes and queues are already constructed when
    // SetDialogBackend receives this.
    DialogRecorder() : Previous(Tavik::SetDialogBackend(this)) {}
    ~DialogRecorder() override { Tavik::SetDialogBackend(Previous); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    void ShowMessage(const std::string& text) override { Boxes.push_back({"ShowMessage", text}); }
    int MessageDlg(const std::string& text, Tavik::TMsgDlgType, Tavik::TMsgDlgButtons, int) override {
        Boxes.push_back({"MessageDlg", text});
        if (MessageAnswers.empty())
            return Tavik::mrNo;
        const int answer = MessageAnswers.front();
        MessageAnswers.pop_front();
        return answer;
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        Boxes.push_back({"InputQuery", caption + "|" + prompt + "|" + value});
        if (InputAnswers.empty())
            return false;
        auto answer = InputAnswers.front();
        InputAnswers.pop_front();
        if (answer.first)
            value = answer.second;
        return answer.first;
    }
    bool OpenFiles(const Tavik::TOpenDialogRequest& request, std::vector<std::string>& files) override {
        Boxes.push_back({"OpenFiles", request.InitialDir});
        LastOpenRequest = request;
        if (FileAnswers.empty())
            return false;
        files = FileAnswers.front();
        FileAnswers.pop_front();
        return true;
    }
    void ShowException(const std::string& message) override { Boxes.push_back({"ShowException", message}); }
    bool ShowLoadFailures(const Tavik::TLoadFailureSummary& summary) override {
        Boxes.push_back({"ShowLoadFailures", Tavik::LoadFailureText(summary)});
        Summaries.push_back(summary);
        return false;
    }

    /// Texts of the boxes of one kind, in the order shown.
    std::vector<std::string> Texts(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& b : Boxes)
            if (b.Kind == kind)
                out.push_back(b.Text);
        return out;
    }

    std::vector<Box> Boxes;
    std::deque<int> MessageAnswers;
    std::deque<std::pair<bool, std::string>> InputAnswers;
    std::deque<std::vector<std::string>> FileAnswers;
    Tavik::TOpenDialogRequest LastOpenRequest;
    /// The summaries of ShowLoadFailures, in the order shown.
    std::vector<Tavik::TLoadFailureSummary> Summaries;

private:
    Tavik::TDialogBackend* Previous;
};

} // namespace TavikTest
