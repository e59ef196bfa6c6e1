/*
 * Serves a list's fields to Qt by row and role, or a whole row keyed by role name.
 */
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_ui::toolkit {

QVariant RowList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= row_count()) return {};
    return field(index.row(), role);
}

QVariantMap RowList::row(int index) const {
    QVariantMap out;
    // An index outside the rows, such as 3 of 3, gives an empty map.
    if (index < 0 || index >= row_count()) return out;
    const auto names = role_names();
    for (auto it = names.begin(); it != names.end(); ++it)
        out.insert(QString::fromUtf8(it.value()), field(index, it.key()));
    return out;
}

}  // namespace velmar_ui::toolkit
