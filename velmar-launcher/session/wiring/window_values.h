// The launcher's plain values as the window holds them: texts, lists of
// texts, and the library's grey pictures (a cover), shared with the window
// rather than copied.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "features/pictures.h"
#include "velmar_launcher/imgcache.h"

namespace velmar_launcher::ui::values {

inline QString text(const std::string& s) { return QString::fromStdString(s); }

inline QStringList texts(const std::vector<std::string>& lines) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines) out << text(line);
    return out;
}

// The library's pictures, shared with the window rather than copied.
inline QImage picture(const imgcache::Picture& grey) { return features::cover_picture(grey); }

}  // namespace velmar_launcher::ui::values
