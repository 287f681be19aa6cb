// A timeline written as a page of its own, the way the converter writes one: the page opening,
// the timeline through the page's own record writer, then the page tail.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "app/ConverterDlg.h"

namespace tarq::test {

struct WrittenTimelinePage {
    std::string bytes;
    TagStatus status;
    ElementClassRefs refs;
};

inline WrittenTimelinePage WriteTimelinePage(
    CConverterDlg& dlg, TimelineTable& table, uint16_t frames,
    const CConverterDlg::TimelinePart& part = CConverterDlg::TimelinePart::Whole()) {
    WrittenTimelinePage out;
    std::FILE* fp = std::tmpfile();
    if (fp == nullptr) {
        out.status = TagStatus::Fail("no temporary file for the page");
        return out;
    }
    PageRecordWriter page = dlg.PageWriter(fp);
    page.WriteTimelinePageOpening(fp);
    std::array<uint16_t, 2> range{};
    out.status = dlg.WriteTimeline(page, table, table.LastRow(), 0, frames, out.refs, part, range);
    page.WritePageTail(fp, 3);
    std::fseek(fp, 0, SEEK_END);
    out.bytes.resize(static_cast<size_t>(std::ftell(fp)));
    std::rewind(fp);
    if (std::fread(out.bytes.data(), 1, out.bytes.size(), fp) != out.bytes.size()) out.bytes.clear();
    std::fclose(fp);
    return out;
}

}  // namespace tarq::test
