// The list properties of the reader window: one model per property, holding
// the rows of the shown page.
//
// Each publish hands a newly built list to the model. The model keeps the
// delegates the screens made for its rows: rows that stayed equal announce
// nothing, rows that differ announce themselves (dataChanged), and rows
// beyond the new count are removed or added at the end. So a publish that
// changes one key of the keyboard repaints that key, not the grid.
//
// In QML a delegate reads the row's fields as roles (`required property
// string title`), and `count` follows the number of rows.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "window/rows.h"

namespace velmar_reader::readerui {

class RowList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the reader window's lists are made by the window")
    Q_PROPERTY(int count READ count NOTIFY count_changed)
public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return row_count(); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : row_count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return role_names(); }

    // The fields of one row by name; empty when the row does not exist.
    Q_INVOKABLE QVariantMap row(int index) const;

signals:
    void count_changed();

protected:
    virtual int row_count() const = 0;
    virtual QVariant field(int row, int role) const = 0;
    virtual QHash<int, QByteArray> role_names() const = 0;

    // Announces the rows [first, last] that changed in place, and a change
    // of the number of rows.
    void announce(int first, int last) { emit dataChanged(index(first), index(last)); }
};

// The roles of a row record: Qt::UserRole + 1 onwards, in field order.
template <class R>
struct RowFields {
    static QHash<int, QByteArray> roles();
    static QVariant get(const R& row, int role);
};

#define VELMAR_ROW_FIELDS_DECLARE(Name)                    \
    template <>                                              \
    QHash<int, QByteArray> RowFields<Name>::roles();         \
    template <>                                              \
    QVariant RowFields<Name>::get(const Name& row, int role);
VELMAR_ROW_FIELDS_DECLARE(ListRow)
VELMAR_ROW_FIELDS_DECLARE(MenuRow)
VELMAR_ROW_FIELDS_DECLARE(PopupRow)
VELMAR_ROW_FIELDS_DECLARE(AnnotRow)
VELMAR_ROW_FIELDS_DECLARE(SenseRow)
VELMAR_ROW_FIELDS_DECLARE(FontRow)
VELMAR_ROW_FIELDS_DECLARE(KeyCap)
VELMAR_ROW_FIELDS_DECLARE(SetRow)
#undef VELMAR_ROW_FIELDS_DECLARE

template <class R>
class RowListOf final : public RowList {
public:
    using RowList::RowList;

    const std::vector<R>& rows() const noexcept { return rows_; }

    // Takes a newly built list: see the header's comment.
    void assign(std::vector<R> rows) {
        const int old_count = static_cast<int>(rows_.size());
        const int new_count = static_cast<int>(rows.size());
        if (new_count < old_count) {
            beginRemoveRows({}, new_count, old_count - 1);
            rows_.resize(static_cast<std::size_t>(new_count));
            endRemoveRows();
        }
        int first = -1;
        const int common = std::min(old_count, new_count);
        for (int i = 0; i < common; ++i) {
            auto& mine = rows_[static_cast<std::size_t>(i)];
            auto& theirs = rows[static_cast<std::size_t>(i)];
            if (mine == theirs) {
                if (first >= 0) announce(first, i - 1);
                first = -1;
                continue;
            }
            mine = std::move(theirs);
            if (first < 0) first = i;
        }
        if (first >= 0) announce(first, common - 1);
        if (new_count > old_count) {
            beginInsertRows({}, old_count, new_count - 1);
            for (int i = old_count; i < new_count; ++i) rows_.push_back(std::move(rows[static_cast<std::size_t>(i)]));
            endInsertRows();
        }
        if (new_count != old_count) emit count_changed();
    }

protected:
    int row_count() const override { return static_cast<int>(rows_.size()); }
    QVariant field(int row, int role) const override { return RowFields<R>::get(rows_[static_cast<std::size_t>(row)], role); }
    QHash<int, QByteArray> role_names() const override { return RowFields<R>::roles(); }

private:
    std::vector<R> rows_;
};

}  // namespace velmar_reader::readerui
