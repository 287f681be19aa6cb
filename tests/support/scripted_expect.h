// The scripted platform for GoogleTest: every box and dialog a test does not expect fails the
// current test, and so does an expected one that never came.
#pragma once

#include <optional>
#include <string>

#include "platform/scripted/ScriptedPlatform.h"

namespace tarq {

class ExpectingPlatform : public ScriptedPlatform {
public:
    ExpectingPlatform();
    // Checks that every expectation was used.
    ~ExpectingPlatform() override;

    // The next box must carry this title and text; it is answered with `answer`.
    void ExpectBox(const std::string& title, const std::string& text, BoxAnswer answer);
    // The next open (save) dialog answers with the path, or cancels with nullopt.
    void ExpectOpenDialog(std::optional<std::string> path);
    void ExpectSaveDialog(std::optional<std::string> path);
    // Fails the test for each expectation not yet used, and forgets them.
    void VerifyAllUsed();
};

}  // namespace tarq
