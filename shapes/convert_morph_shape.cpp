/*
 * Converts one morph shape tag body into m_pMorphs[m_nMorphCount], growing that list when it is
 * too short, then copies each message line into m_strMessages and the log, returning the
 * conversion's result.
 */
#include "app/ConverterDlg.h"
#include "shapes/morph_shape.h"

namespace tarq {

uint8_t CConverterDlg::ConvertMorphShape(uint8_t* body, size_t length) {
    if (m_pMorphs.size() <= m_nMorphCount) m_pMorphs.resize(static_cast<size_t>(m_nMorphCount) + 1);
    const MorphConversion converted = ConvertMorphBody(body, length, m_pMorphs[m_nMorphCount]);
    for (const auto& line : converted.messages) {
        m_strMessages += line;
        m_strMessages += '\n';
        AppendLogLine(line);
    }
    return converted.result;
}

}  // namespace tarq
