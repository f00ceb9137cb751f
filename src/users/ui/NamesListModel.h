#pragma once

#include "users/GlobalUsers.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace users {

// The Global Users window's names list: one line per user shown, column 0 the UserID, column 1
// the name, column 2 the PIN; the name and PIN of a user with a card are tinted.
class NamesListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit NamesListModel(QObject* parent = nullptr);

    void setRows(QVector<NameRow> rows, const QStringList& headings);
    void appendRow(const NameRow& row);
    const QVector<NameRow>& rows() const { return m_rows; }
    // The UserID in column 0 of row (0-based), 0 when there is no such row.
    int userIdAt(int row) const;
    // The first row whose column 0 holds userId, or -1.
    int rowOfUser(int userId) const;
    void setName(int row, const QString& name);
    void setCode(int row, const QString& code);
    void setTint(int row, bool tinted);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVector<NameRow> m_rows;
    QStringList m_headings;
};

} // namespace users
