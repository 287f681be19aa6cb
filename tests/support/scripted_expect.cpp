/*
 * Binds the scripted platform's answer queues to GoogleTest. Each Expect call queues one scripted
 * answer; a box or dialog with no queued answer reaches the unexpected handler and is recorded as
 * a non-fatal failure. The destructor reports every queued answer left unused.
 */
#include "scripted_expect.h"

#include <gtest/gtest.h>

namespace tarq {

ExpectingPlatform::ExpectingPlatform() {
    SetUnexpectedHandler([](const std::string& what) { ADD_FAILURE() << "unexpected " << what; });
}

ExpectingPlatform::~ExpectingPlatform() { VerifyAllUsed(); }

void ExpectingPlatform::ExpectBox(const std::string& title, const std::string& text, BoxAnswer answer) {
    QueueBox(ScriptedBox{answer, title, text});
}

void ExpectingPlatform::ExpectOpenDialog(std::optional<std::string> path) { QueueOpenAnswer(std::move(path)); }

void ExpectingPlatform::ExpectSaveDialog(std::optional<std::string> path) { QueueSaveAnswer(std::move(path)); }

void ExpectingPlatform::VerifyAllUsed() {
    if (PendingBoxAnswers() != 0) ADD_FAILURE() << PendingBoxAnswers() << " expected message box(es) never shown";
    if (PendingOpenAnswers() != 0) ADD_FAILURE() << PendingOpenAnswers() << " expected open dialog(s) never shown";
    if (PendingSaveAnswers() != 0) ADD_FAILURE() << PendingSaveAnswers() << " expected save dialog(s) never shown";
    // The queues are emptied after being reported, so a later call, such as the destructor's own,
    // does not report the same leftovers again.
    ClearScripts();
}

}  // namespace tarq
