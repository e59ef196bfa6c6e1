/*
 * Turns the field lists of the row records into list roles and answers reads of a row by role or
 * by name. data() and row() check the index themselves, because field() in RowListOf indexes its
 * vector unchecked. Names and values both come from RowFields, generated here from the same field
 * list, so a role's name and its value stay matched.
 */
#include "window/row_list.h"

namespace velmar_reader::readerui {

QVariant RowList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= row_count()) return {};
    return field(index.row(), role);
}

QVariantMap RowList::row(int index) const {
    QVariantMap out;
    if (index < 0 || index >= row_count()) return out;
    const auto names = role_names();
    for (auto it = names.begin(); it != names.end(); ++it) out.insert(QString::fromUtf8(it.value()), field(index, it.key()));
    return out;
}

// Both counters step before use: for ListRow, title is Qt::UserRole + 1, level + 2 and current +
// 3. A field inserted in the middle renumbers those behind it.
#define VELMAR_ROLE_NAME(type, name) out.insert(++role, QByteArrayLiteral(#name));
#define VELMAR_ROLE_GET(type, name) \
    if (role == ++at) return QVariant::fromValue(row.name);

// A role that matches no field, such as Qt::DisplayRole, falls past the expanded tests to an
// invalid QVariant.
#define VELMAR_ROW_FIELDS_IMPL(Name, FIELDS)                              \
    template <>                                                            \
    QHash<int, QByteArray> RowFields<Name>::roles() {                      \
        QHash<int, QByteArray> out;                                        \
        int role = Qt::UserRole;                                           \
        FIELDS(VELMAR_ROLE_NAME)                                           \
        return out;                                                        \
    }                                                                      \
    template <>                                                            \
    QVariant RowFields<Name>::get(const Name& row, int role) {             \
        int at = Qt::UserRole;                                             \
        FIELDS(VELMAR_ROLE_GET)                                            \
        return {};                                                         \
    }

VELMAR_ROW_FIELDS_IMPL(ListRow, VELMAR_LIST_ROW_FIELDS)
VELMAR_ROW_FIELDS_IMPL(MenuRow, VELMAR_MENU_ROW_FIELDS)
VELMAR_ROW_FIELDS_IMPL(PopupRow, VELMAR_POPUP_ROW_FIELDS)
VELMAR_ROW_FIELDS_IMPL(AnnotRow, VELMAR_ANNOT_ROW_FIELDS)
VELMAR_ROW_FIELDS_IMPL(SenseRow, VELMAR_SENSE_ROW_FIELDS)
VELMAR_ROW_FIELDS_IMPL(FontRow, VELMAR_FONT_ROW_FIELDS)
VELMAR_ROW_FIELDS_IMPL(KeyCap, VELMAR_KEY_CAP_FIELDS)
VELMAR_ROW_FIELDS_IMPL(SetRow, VELMAR_SET_ROW_FIELDS)

}  // namespace velmar_reader::readerui
