// The list properties of a generated window: one model per property, holding
// the rows of what is shown.
//
// Each publish hands a newly built list to the model. The model keeps the
// delegates the screens made for its rows: rows that stayed equal announce
// nothing, rows that differ announce themselves (dataChanged), and rows
// beyond the new count are removed or added at the end. So a publish that
// changes one key of a keyboard repaints that key, not the grid, and one
// that changes no row announces nothing at all: the window announces the
// list's property only when the model says a row changed.
//
// A row record is a plain value whose fields are listed once by an X-macro:
//
//     #define MY_ROW_FIELDS(F) F(QString, title) F(int, level) F(bool, current)
//     VELMAR_UI_ROW_RECORD(ListRow, MY_ROW_FIELDS)
//
// gives `struct ListRow { QString title{}; int level{}; bool current{}; }`
// with ==, and the roles the screens read (`required property string
// title`), in field order from Qt::UserRole + 1. In QML `count` follows the
// number of rows and `row(i)` gives one row's fields by name.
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

namespace velmar_ui::toolkit {

class RowList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a window's lists are made by the window")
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

    // Announces the rows [first, last] that changed in place.
    void announce(int first, int last) { emit dataChanged(index(first), index(last)); }
};

// R is a record made by VELMAR_UI_ROW_RECORD (its roles and fields are found
// next to it).
template <class R>
class RowListOf final : public RowList {
public:
    using RowList::RowList;

    const std::vector<R>& rows() const noexcept { return rows_; }

    // Takes a newly built list (see the header's comment); whether a row
    // was added, removed or changed.
    bool assign(std::vector<R> rows) {
        const int old_count = static_cast<int>(rows_.size());
        const int new_count = static_cast<int>(rows.size());
        if (new_count < old_count) {
            beginRemoveRows({}, new_count, old_count - 1);
            rows_.resize(static_cast<std::size_t>(new_count));
            endRemoveRows();
        }
        int first = -1;
        bool changed = new_count != old_count;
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
            changed = true;
            if (first < 0) first = i;
        }
        if (first >= 0) announce(first, common - 1);
        if (new_count > old_count) {
            beginInsertRows({}, old_count, new_count - 1);
            for (int i = old_count; i < new_count; ++i) rows_.push_back(std::move(rows[static_cast<std::size_t>(i)]));
            endInsertRows();
        }
        if (new_count != old_count) emit count_changed();
        return changed;
    }

protected:
    int row_count() const override { return static_cast<int>(rows_.size()); }
    QVariant field(int row, int role) const override { return row_field(rows_[static_cast<std::size_t>(row)], role); }
    QHash<int, QByteArray> role_names() const override { return row_roles(static_cast<const R*>(nullptr)); }

private:
    std::vector<R> rows_;
};

}  // namespace velmar_ui::toolkit

#define VELMAR_UI_ROW_FIELD_DECL(type, field) type field{};
#define VELMAR_UI_ROW_ROLE_NAME(type, field) out.insert(++role, QByteArrayLiteral(#field));
#define VELMAR_UI_ROW_ROLE_GET(type, field) \
    if (role == ++at) return QVariant::fromValue(row.field);

// A row record and its roles (found by argument-dependent lookup).
#define VELMAR_UI_ROW_RECORD(Name, FIELDS)                     \
    struct Name {                                              \
        FIELDS(VELMAR_UI_ROW_FIELD_DECL)                       \
        bool operator==(const Name&) const = default;          \
        friend QHash<int, QByteArray> row_roles(const Name*) { \
            QHash<int, QByteArray> out;                        \
            int role = Qt::UserRole;                           \
            FIELDS(VELMAR_UI_ROW_ROLE_NAME)                    \
            return out;                                        \
        }                                                      \
        friend QVariant row_field(const Name& row, int role) { \
            int at = Qt::UserRole;                             \
            FIELDS(VELMAR_UI_ROW_ROLE_GET)                     \
            return {};                                         \
        }                                                      \
    };
